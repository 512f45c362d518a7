// The presenter choice and the SDL2 presenter: the device screen in a window scaled to fit (the
// window turns with the screen), the mouse as taps and a few host keys as the device keys.
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/kernel.h>
#include <ce/screen.h>
#include <ce/user.h>

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "X11LossWatch.h"

namespace {

// The SDL window lives on its own thread: every SDL call is made there. The UI thread only copies
// pixels into `pixels` (under `lock`) from the present hook and pushes a frame event (and the stop
// and size questions), each followed by a Wake.
class SdlPresenter {
 public:
  ~SdlPresenter() {
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  bool Start(DWORD uiThread) {
    uiThread_ = uiThread;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    try {
      thread_ = std::thread([this, &started] { Run(started); });
    } catch (const std::exception&) {
      std::fprintf(stderr, "presenter: no thread for the SDL window; staying headless\n");
      return false;
    }
    if (!ready.get()) {
      thread_.join();
      return false;
    }
    // The first frame, from this thread as every later one: a frame the SDL thread presented itself
    // could copy a screen that this thread has turned since, over the turned frame, and hand it
    // over after a size question this thread asked later.
    ce::screen::Present(true);
    return true;
  }

  void Stop() {
    if (!thread_.joinable()) return;
    ce::screen::SetPresenter(nullptr, nullptr);
    SDL_Event quit{};
    quit.type = stopEvent_;
    SDL_PushEvent(&quit);
    Wake();
    thread_.join();
  }

  // The window's size as the SDL thread sees it after everything asked of it before.
  SIZE WindowSize() {
    std::promise<SIZE> answer;
    std::future<SIZE> size = answer.get_future();
    SDL_Event query{};
    query.type = queryEvent_;
    query.user.data1 = &answer;
    if (SDL_PushEvent(&query) != 1) return SIZE{0, 0};
    Wake();
    return size.get();
  }

  // The present hook (UI thread, framebuffer locked): copy the changed rows out.
  static void Present(const ce::screen::Frame& frame, void* context) {
    auto* self = static_cast<SdlPresenter*>(context);
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      size_t rowBytes = static_cast<size_t>(frame.width) * 2;
      if (frame.width != self->width_ || frame.height != self->height_) {
        self->width_ = frame.width;
        self->height_ = frame.height;
        self->pixels_.assign(rowBytes * frame.height, 0);
        self->resized_ = true;
        for (int y = 0; y < frame.height; ++y) {
          std::memcpy(self->pixels_.data() + rowBytes * y,
                      reinterpret_cast<const uint8_t*>(frame.pixels) + static_cast<size_t>(frame.strideBytes) * y,
                      rowBytes);
        }
      } else {
        for (int y = std::max<LONG>(0, frame.dirty.top); y < std::min<LONG>(frame.height, frame.dirty.bottom); ++y) {
          std::memcpy(self->pixels_.data() + rowBytes * y,
                      reinterpret_cast<const uint8_t*>(frame.pixels) + static_cast<size_t>(frame.strideBytes) * y,
                      rowBytes);
        }
      }
      if (self->framePending_) return;
      self->framePending_ = true;
    }
    SDL_Event e{};
    e.type = self->frameEvent_;
    SDL_PushEvent(&e);
    self->Wake();
  }

 private:
  void Run(std::promise<bool>& started) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "presenter: SDL cannot start (%s); staying headless\n", SDL_GetError());
      started.set_value(false);
      return;
    }
    // Without a display SDL falls back on a driver that shows nothing; only a user who names it
    // gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && ShowsNothing(driver) && !AskedFor(driver)) {
      std::fprintf(stderr, "presenter: no display for SDL (video driver %s); staying headless\n", driver);
      SDL_Quit();
      started.set_value(false);
      return;
    }
    Uint32 first = SDL_RegisterEvents(3);
    frameEvent_ = first;
    stopEvent_ = first + 1;
    queryEvent_ = first + 2;
    SIZE screen = ce::screen::GetSize();
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      scale = std::max(1, std::min(usable.w * 9 / 10 / screen.cx, usable.h * 9 / 10 / screen.cy));
    }
    window_ = SDL_CreateWindow("Trovena", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen.cx * scale,
                               screen.cy * scale, SDL_WINDOW_RESIZABLE);
    // The shape the window is made for: the first frame drawn may already be turned.
    shownWidth_ = screen.cx;
    shownHeight_ = screen.cy;
    // SDL's software renderer: the small 16-bit picture is scaled into the window's framebuffer on
    // this thread alone. A GL renderer's rasterizer threads (Mesa's llvmpipe) wrote into a freed
    // buffer when the display went away during a frame.
    renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer_) {
      std::fprintf(stderr, "presenter: no SDL window (%s); staying headless\n", SDL_GetError());
      if (window_) SDL_DestroyWindow(window_);
      SDL_Quit();
      started.set_value(false);
      return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    lossWatch_.Start(window_, &SdlPresenter::OnWindowLost, this);
    ce::screen::SetPresenter(&SdlPresenter::Present, this);
    started.set_value(true);

    // After a loss the thread still answers the UI thread (frames, size questions, the stop) until
    // the program has ended.
    for (bool running = true; running;) {
      SDL_Event e;
      if (!NextEvent(e)) {
        KeepAwake();
        continue;
      }
      lossWatch_.Check(e);
      if (e.type == stopEvent_) {
        running = false;
      } else if (e.type == frameEvent_) {
        Draw();
      } else if (e.type == queryEvent_) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        static_cast<std::promise<SIZE>*>(e.user.data1)->set_value(SIZE{w, h});
      } else {
        Handle(e);
      }
    }
    // After a loss SDL is left as it is, for the process to end: its teardown closes its X
    // connections, and Xlib ends the process on a connection it finds dead there or on an error
    // still queued for the lost window (SDL puts Xlib's own handler back first, and it holds a
    // second connection beyond the watch's reach).
    if (!lossWatch_.WindowLost()) {
      if (texture_) SDL_DestroyTexture(texture_);
      SDL_DestroyRenderer(renderer_);
      SDL_DestroyWindow(window_);
      SDL_Quit();
    }
    lossWatch_.Stop();
  }

  static bool ShowsNothing(const char* driver) {
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
  }

  // Whether SDL_VIDEODRIVER (a driver or a comma-separated list of them) names the driver.
  static bool AskedFor(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked) return false;
    const size_t length = std::strlen(driver);
    for (const char* name = asked; *name;) {
      const char* end = std::strchr(name, ',');
      if (!end) end = name + std::strlen(name);
      if (static_cast<size_t>(end - name) == length && SDL_strncasecmp(name, driver, length) == 0) return true;
      name = *end ? end + 1 : end;
    }
    return false;
  }

  // The next event, or false after 250 ms without one. On X11 the thread waits on the connection
  // and on wakeFd_ itself, never in SDL's own wait: SDL wakes that wait from other threads
  // through a second X connection, and once the display is gone Xlib would end the process inside
  // the UI thread's SDL_PushEvent. A lost connection is not read any more.
  bool NextEvent(SDL_Event& e) {
    if (!lossWatch_.Watching() || wakeFd_ < 0) return SDL_WaitEventTimeout(&e, 250) == 1;
    const auto take = [&] {
      if (lossWatch_.DisplayLost()) return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
      return SDL_PollEvent(&e) == 1;
    };
    if (take()) return true;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {lossWatch_.ConnectionFd(), POLLIN, 0}};
    if (poll(fds, lossWatch_.DisplayLost() ? 1 : 2, 250) > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count = 0;
      (void)!read(wakeFd_, &count, sizeof count);
    }
    return take();
  }

  // After an event pushed from another thread: the SDL thread's own wait returns.
  void Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
  }

  // The window destroyed from outside or the display connection lost (SDL thread, inside an X
  // call: no SDL call here): the program ends as it does when the window is closed.
  static void OnWindowLost(void* context) {
    auto* self = static_cast<SdlPresenter*>(context);
    std::fprintf(stderr, "presenter: the window is gone; the program ends\n");
    PostThreadMessageW(self->uiThread_, WM_QUIT, 0, 0);
  }

  void Draw() {
    std::lock_guard<std::mutex> guard(lock_);
    framePending_ = false;
    if (width_ <= 0 || height_ <= 0 || lossWatch_.WindowLost()) return;
    if (resized_ || !texture_) {
      if (shownWidth_ != width_ || shownHeight_ != height_) FollowScreen();
      shownWidth_ = width_;
      shownHeight_ = height_;
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width_, height_);
      SDL_RenderSetLogicalSize(renderer_, width_, height_);  // letterboxed; mouse events in screen pixels
      resized_ = false;
    }
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 2);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // The screen turned (or changed its size): the window takes the new shape at the scale the
  // picture had, within the display's usable bounds, so that the picture fills it again.
  void FollowScreen() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    double scale = std::min(static_cast<double>(w) / shownWidth_, static_cast<double>(h) / shownHeight_);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
      scale = std::min({scale, static_cast<double>(usable.w) / width_, static_cast<double>(usable.h) / height_});
    }
    scale = std::max(scale, 1.0 / std::max(width_, height_));
    SDL_SetWindowSize(window_, std::max(1, static_cast<int>(width_ * scale + 0.5)),
                      std::max(1, static_cast<int>(height_ * scale + 0.5)));
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // The program ends as Exit does: a quit of the UI thread goes out through every loop (a
        // routine closes its file first, a message box is answered as Escape). A WM_CLOSE to the
        // window in front would only cancel a box that is up.
        PostThreadMessageW(uiThread_, WM_QUIT, 0, 0);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Draw();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) ce::desktop::PointerDown(e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) ce::desktop::PointerUp(e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.state & SDL_BUTTON_LMASK) ce::desktop::PointerMove(e.motion.x, e.motion.y);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (UINT vk = DeviceKey(e.key.keysym.sym)) ce::desktop::Key(vk, e.type == SDL_KEYDOWN);
        break;
    }
  }

  // The host keys that stand for the device keys; F4 is the application key 4.
  static UINT DeviceKey(SDL_Keycode key) {
    switch (key) {
      case SDLK_LEFT:
        return VK_LEFT;
      case SDLK_UP:
        return VK_UP;
      case SDLK_RIGHT:
        return VK_RIGHT;
      case SDLK_DOWN:
        return VK_DOWN;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        return VK_RETURN;
      case SDLK_F1:
        return VK_F1;
      case SDLK_F2:
        return VK_F2;
      case SDLK_F4:
        return VK_APP4;
    }
    return 0;
  }

  // The host's screen saver follows the device's power state.
  void KeepAwake() {
    if (lossWatch_.WindowLost()) return;
    bool awake = ce::IsScreenKeptAwake();
    if (awake == keptAwake_) return;
    keptAwake_ = awake;
    if (awake) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
  }

  DWORD uiThread_ = 0;
  std::thread thread_;
  int wakeFd_ = -1;  // written by the UI thread after each event it pushes, read by the SDL thread
  Uint32 frameEvent_ = 0;
  Uint32 stopEvent_ = 0;
  Uint32 queryEvent_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  X11LossWatch lossWatch_;  // SDL thread
  bool keptAwake_ = true;  // SDL starts with the screen saver off
  int shownWidth_ = 0;     // the frame size the window was made or last shaped for (SDL thread)
  int shownHeight_ = 0;

  std::mutex lock_;  // guards the fields below: the present hook writes them, the SDL thread reads
  std::vector<uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  bool resized_ = false;
  bool framePending_ = false;
};

SdlPresenter* g_sdl = nullptr;  // the thread that starts and stops the presenter owns it

}  // namespace

namespace ce::desktop {

const char* StartPresenter() {
  StopPresenter();
  const char* choice = std::getenv("TROVENA_PRESENTER");
  bool wantSdl;
  if (choice && std::strcmp(choice, "sdl") == 0) {
    wantSdl = true;
  } else if (choice && std::strcmp(choice, "headless") == 0) {
    wantSdl = false;
  } else {
    if (choice && *choice) std::fprintf(stderr, "presenter: TROVENA_PRESENTER=%s is not sdl or headless\n", choice);
    wantSdl = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  }
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets its queue now
  const char* result = "headless";
  if (wantSdl) {
    g_sdl = new SdlPresenter();
    if (g_sdl->Start(GetCurrentThreadId())) {
      result = "sdl";
    } else {
      delete g_sdl;
      g_sdl = nullptr;
    }
  }
  if (!g_sdl) StartHeadlessPresenter();
  // A script that cannot be played would leave a program that nothing drives or ends.
  if (const char* script = std::getenv("TROVENA_SCRIPT"); script && *script && !RunScriptFile(script)) {
    StopPresenter();
    return nullptr;
  }
  return result;
}

BOOL GetPresenterWindowSize(SIZE* size) {
  if (!size || !g_sdl) return FALSE;
  *size = g_sdl->WindowSize();
  return size->cx > 0 ? TRUE : FALSE;
}

void StopPresenter() {
  if (g_sdl) {
    g_sdl->Stop();
    delete g_sdl;
    g_sdl = nullptr;
  }
  ce::screen::SetPresenter(nullptr, nullptr);
}

}  // namespace ce::desktop
