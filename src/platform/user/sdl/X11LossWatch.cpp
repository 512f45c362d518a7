// X11LossWatch: Xlib's error handlers for the SDL window's connection, and the window's
// DestroyNotify.
#include "X11LossWatch.h"

#include <SDL_syswm.h>

#include <cstdio>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TROVENA_PRESENTER_X11)
#include <X11/Xlib.h>
#define TROVENA_WATCH_X11 1
#endif

#ifdef TROVENA_WATCH_X11
namespace {

// Set while a window is watched. Xlib calls the handlers on the thread whose call failed: the SDL
// thread, which also starts and stops the watch.
std::atomic<X11LossWatch*> g_watch{nullptr};
XErrorHandler g_previousErrorHandler = nullptr;
XIOErrorHandler g_previousIoErrorHandler = nullptr;

// A protocol error never ends the process: one that names the window says it is gone; any other
// is reported and the failed request ignored.
int OnError(Display*, XErrorEvent* error) {
  X11LossWatch* watch = g_watch.load();
  if (watch && error->resourceid == watch->Window()) {
    watch->Lose(false);
  } else if (!watch || !watch->WindowLost()) {
    std::fprintf(stderr, "presenter: X error %d on request %d.%d ignored\n", error->error_code,
                 error->request_code, error->minor_code);
  }
  return 0;
}

// The connection is gone. Returning from both handlers leaves the process alive: Xlib marks the
// connection dead and every later call on it returns at once. Before it calls the handler Xlib
// takes the display's user lock for the exit it expects (its atexit work waits for that lock);
// the lock is given back here, since this thread goes on and the exit handlers of other libraries
// (GLX's) take it at the end of the program.
int OnIoError(Display* display) {
  if (X11LossWatch* watch = g_watch.load()) watch->Lose(true);
  XUnlockDisplay(display);
  return 0;
}

void OnIoErrorExit(Display*, void*) {}

}  // namespace
#endif

bool X11LossWatch::Start(SDL_Window* window, LostCallback lost, void* context) {
#ifdef TROVENA_WATCH_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (watching_ || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  lost_ = lost;
  context_ = context;
  window_ = info.info.x11.window;
  connectionFd_ = ConnectionNumber(info.info.x11.display);
  g_watch.store(this);
  g_previousErrorHandler = XSetErrorHandler(&OnError);
  g_previousIoErrorHandler = XSetIOErrorHandler(&OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, &OnIoErrorExit, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  watching_ = true;
  return true;
#else
  (void)window;
  (void)lost;
  (void)context;
  return false;
#endif
}

void X11LossWatch::Stop() {
#ifdef TROVENA_WATCH_X11
  if (!watching_) return;
  // SDL puts back the handler it found at its start before it closes the connection; that one
  // stays (SDL's own handler chains to it).
  if (XIOErrorHandler current = XSetIOErrorHandler(g_previousIoErrorHandler); current != &OnIoError)
    XSetIOErrorHandler(current);
  if (XErrorHandler current = XSetErrorHandler(g_previousErrorHandler); current != &OnError)
    XSetErrorHandler(current);
  g_watch.store(nullptr);
  connectionFd_ = -1;
  watching_ = false;
#endif
}

void X11LossWatch::Check(const SDL_Event& e) {
#ifdef TROVENA_WATCH_X11
  if (!watching_ || e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = e.syswm.msg->msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == window_) Lose(false);
#else
  (void)e;
#endif
}

void X11LossWatch::Lose(bool display) {
  windowLost_.store(true);
  if (display) displayLost_.store(true);
  if (!reported_.exchange(true) && lost_) lost_(context_);
}
