// X11LossWatch: the SDL window's X connection watched for the loss of the window (destroyed from
// outside, as a window manager's force close does) or of the connection itself (the server gone,
// the client killed). Xlib ends the process on either, with exit() from inside the failing call on
// whatever thread made it; the watch turns both into one callback and lets the failing calls
// return, so that the program can end along its own shutdown. Used by the SDL thread alone, which
// makes every X call of the window; one watch at a time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

class X11LossWatch {
 public:
  using LostCallback = void (*)(void* context);

  // On X11: installs the error handlers and turns on SDL's window-system events (whose
  // DestroyNotify says the window is gone). False where the window is not on X11: nothing to watch.
  bool Start(SDL_Window* window, LostCallback lost, void* context);
  // Puts the previous handlers back where they are still the watch's; after SDL_Quit.
  void Stop();
  // Looks at one SDL event: the window-system event that says the window was destroyed marks it
  // lost.
  void Check(const SDL_Event& e);

  bool Watching() const { return watching_; }
  // The connection's descriptor, for a wait of the SDL thread's own; -1 when not watching.
  int ConnectionFd() const { return connectionFd_; }
  // Nothing more can be shown: the window or the connection is gone.
  bool WindowLost() const { return windowLost_.load(); }
  // The connection is gone: SDL must not be asked to read it any more.
  bool DisplayLost() const { return displayLost_.load(); }

  // For the handlers: the X window watched, and the losses they find.
  uint64_t Window() const { return window_; }
  void Lose(bool display);

 private:
  LostCallback lost_ = nullptr;
  void* context_ = nullptr;
  uint64_t window_ = 0;
  int connectionFd_ = -1;
  bool watching_ = false;
  std::atomic<bool> windowLost_{false};
  std::atomic<bool> displayLost_{false};
  std::atomic<bool> reported_{false};
};
