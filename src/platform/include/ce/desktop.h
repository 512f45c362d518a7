// The window system's own services for presenters, demos and tests (not a device interface):
// input injection, the idle hook, scripted input, screenshots, the presenters and a reset.
//
// Presenters. TROVENA_PRESENTER=sdl shows the device screen in an SDL2 window scaled to fit (mouse
// = taps; keys: arrows, Enter, F1, F2, and F4 for the application key VK_APP4 = 0xC4);
// TROVENA_PRESENTER=headless keeps it in memory. Without the variable the SDL window is used when
// DISPLAY or WAYLAND_DISPLAY is set. TROVENA_SCRIPT=file plays a script of scripted input on the
// thread that started the presenter (see RunScript).
#pragma once

#include <ce/types.h>

#include <string>

namespace ce::desktop {

// ---- Input ---------------------------------------------------------------------------------
// Screen coordinates on the logical screen. A press goes to the capture window or to the window
// under the point (WM_LBUTTONDOWN with MK_LBUTTON), a move while pressed as WM_MOUSEMOVE, the
// release as WM_LBUTTONUP, each in the target's client coordinates. Keys go to the focus window,
// else to the active window. Callable from any thread; the messages join the target thread's
// input queue (the device shell's own windows take theirs at once).
void PointerDown(int x, int y);
void PointerMove(int x, int y);
void PointerUp(int x, int y);
void Tap(int x, int y);
void Key(UINT virtualKey, bool down);
void KeyPress(UINT virtualKey);

// ---- Idle hook -----------------------------------------------------------------------------
// Runs on the calling thread each time its GetMessage finds nothing and is about to wait. It
// returns the milliseconds after which it wants to run again (INFINITE: only when the thread goes
// idle again). One hook per thread; null removes it.
typedef DWORD (*IdleHook)(void* context);
void SetIdleHook(IdleHook hook, void* context);

// ---- Scripts -------------------------------------------------------------------------------
// A script is a text of lines; each runs when the calling thread is idle, one action per idle
// turn, so the program takes every input before the next line:
//   tap X Y           press and release at (X, Y)
//   down X Y | move X Y | up X Y
//   key NAME          press and release: left, up, right, down, enter, f1, f2, app4, or 0xNN
//   wait MS           the next line runs MS milliseconds (GetTickCount) later
//   shot FILE.png     presents the screen and writes it as a PNG file
//   quit              PostQuitMessage(0)
// Blank lines and lines starting with '#' are skipped. FALSE (with the line in error, 1-based)
// when a line cannot be read; nothing is run then. Replaces a script that is still running.
BOOL RunScript(const std::string& text, int* errorLine = nullptr);
// As RunScript on the file's text; FALSE, with one line on stderr, when the file or a line of it
// cannot be read.
BOOL RunScriptFile(const std::string& path);
// TRUE while the calling thread has script lines left.
BOOL ScriptRunning();

// ---- Presenters ----------------------------------------------------------------------------
// The headless presenter: counts presented frames; screenshots come from ce::screen::WritePng.
void StartHeadlessPresenter();
// Frames handed to the current presenter since it was started.
unsigned PresentedFrames();
// Picks the presenter from TROVENA_PRESENTER (library ce_presenter, which also holds the SDL2
// window) and starts the script of TROVENA_SCRIPT on the calling thread (a relative path, and the
// relative screenshot files in it, from the current folder). Closing the SDL window, or losing it
// (destroyed from outside, its X connection killed or the display gone), posts WM_QUIT to this
// thread. Returns "sdl" or "headless"; null, with the presenter stopped again, when the script
// cannot be read (RunScriptFile has said why on stderr): the caller ends.
const char* StartPresenter();
void StopPresenter();
// The SDL window's size once it has handled every frame presented before the call (the window
// takes the screen's shape when the screen turns); FALSE when the presenter is headless.
BOOL GetPresenterWindowSize(SIZE* size);

// ---- The end of the program from outside -------------------------------------------------
// SIGTERM, SIGINT and SIGHUP (a system shutdown, Ctrl+C, a closed terminal) post WM_QUIT (code 0)
// to the thread that calls this, the UI thread, from whatever thread takes the signal: every modal
// loop passes a quit outwards once it has ended, so the program ends along its own shutdown rather
// than being killed. SIGXFSZ is ignored, so that a write past the file-size limit fails (EFBIG) as a
// full medium does, and SIGPIPE, so that a write to a pipe or socket without a reader (the X
// connection of a lost display) fails (EPIPE). The handler only writes the signal into a pipe; a
// watcher thread posts. A second call while watching does nothing.
void WatchEndSignals();
// The default dispositions of the five signals again; the watcher thread ends.
void StopEndSignals();

// ---- Tests ---------------------------------------------------------------------------------
// Destroys every window of the calling thread (and forgets the windows and queues of other
// threads), unregisters the program's classes, kills every timer, removes the notification icons,
// puts the screen back in the orientation it starts in, lays the shell out for the current screen
// and forgets focus, capture, activation, cursor and idle hooks.
void ResetForTests();

}  // namespace ce::desktop
