// The video window: its class and hidden child window, the routine loop with its keys, taps and
// timers, the painting of the picture, the progress band and the on-video buttons, and the
// playback operations behind those buttons and keys.
//
// Everything here belongs to the UI thread unless its comment names another thread.
#pragma once

#include <ce/gdi.h>
#include <ce/types.h>
#include <ce/user.h>

#include <atomic>
#include <string>
#include <vector>

// The navigation start timer of the video window (set when a recording hides the program).
constexpr UINT_PTR TIMER_NAVIGATION_START = 4570;

// ---- window state ------------------------------------------------------------------------------

// What the on-video buttons, their margins and the progress band are scaled by: the screen's
// smaller side / 240 (whole), at least 1, as the system font is; 2 on a 480-pixel screen, whose
// layout is the large one (largeLayout: the smaller side is at least 480 pixels). Both are set by
// PrepareRoutines and again by InitButtonMaps from the screen.
extern int layoutScale;
extern bool largeLayout;
// Sets both from the screen's metric scale.
void SetLayoutScale();
// "USR/Application/Backlight.lock" as read at the start of the running routine.
extern bool backlightLocked;
// A recording has hidden the program. Written on the UI thread; read by the preview tap on the
// grabber's streaming thread too.
extern std::atomic<bool> routineHidden;
// The next WM_PAINT is left to the default handling (set by a backward frame step).
extern bool skipNextPaint;

// Off-screen surfaces of the video window, made lazily by PaintVideoWindow and deleted by
// FreeBitmaps. grabbedBitmap holds the preview of a recording: the preview tap writes into it on
// the grabber's streaming thread under previewLock, which PaintVideoWindow and FreeBitmaps also
// hold while they make or delete it.
extern HDC grabbedBitmapContext;
extern std::atomic<HBITMAP> grabbedBitmap;
extern HDC backbufferBitmapContext;
extern HBITMAP backbufferBitmap;
extern HDC hdcProgressBar;
extern HBITMAP bmpProgressBar;

// Height of the progress band: 15 pixels times the layout scale (30 in the large layout).
int ProgressBarHeight();

// ---- the window and the routine loop -----------------------------------------------------------

// Registers the "GrabberRoutine" class and creates the hidden video window (mainWindow) as a child
// of the parent. Failures are logged; mainWindow then stays null.
void PrepareRoutines(HWND parent);
// The video window's procedure.
LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs one routine ("CAM" or a tab-separated list of capture files, UTF-8) in a message loop of its
// own until WM_STOPROUTINE; gives back the playback selection in seconds. S_OK, or why the routine
// could not be opened (OpenClip's failure); such a routine, as one ended by a quit, gives back no
// selection (0.0 to 0.0).
[[nodiscard]] HRESULT RunRoutines(const std::string& clip, double& selectionStartOut, double& selectionEndOut);
// A recording between the GPS start and stop. S_OK, or why it ended or did not start
// (recordingEndReason, recordingStarted): the caller tells the driver with RecordingEndText.
HRESULT RecordVideo();
// The translated text that tells the driver why a recording ended (started: its graph ran, see
// recordingStarted) or why it did not start.
std::wstring RecordingEndText(HRESULT reason, bool started);
// Hides the program while a recording goes on, and the reverse.
void HideRoutineWindow();
void ShowRoutineWindow();
// The box of the program open in front of the dialog: a message box or dialog box it owns (or one
// of them owns), shown and enabled; null when there is none. UI thread only.
HWND OpenBoxOver(HWND dialog);

// ---- painting ----------------------------------------------------------------------------------

// Lays the video window over its parent (force: even when it already covers it) and drops the
// surfaces so that the next paint makes them at the new size.
void ResizeWindow(bool force);
// Deletes the three surfaces (each handle cleared).
void FreeBitmaps();
// Paints the video window (WM_PAINT only).
void PaintVideoWindow();

// ---- on-video buttons --------------------------------------------------------------------------

// One bitmap button painted onto the picture, with the operation a tap runs. All buttons share one
// memory DC to select their bitmaps into while they are painted.
class CBtn {
 public:
  using Click = void (*)();
  // Loads bitmap resource bitmapId; throws std::runtime_error("Can't load bitmap.") when it cannot.
  CBtn(int bitmapId, Click click);
  ~CBtn();
  CBtn(const CBtn&) = delete;
  CBtn& operator=(const CBtn&) = delete;

  // Draws the button when visible: a plain copy at full opacity, else a constant-alpha blend.
  void paint(HDC hdc, BLENDFUNCTION blend);
  bool Contains(int px, int py) const;

  int _x = 0;  // top-left corner in window coordinates (BtnMap::Layout)
  int _y = 0;
  int _width = 0;  // the bitmap's size
  int _height = 0;
  bool visible = true;
  HBITMAP bitmap = nullptr;
  Click click = nullptr;
  int bitmapId = 0;
};

// Buttons laid out along the edges of a rectangle in nine groups: 0 top-left, 1 top row centred,
// 2 column down from the top-right, 3 left column centred, 4 centre, 5 right column centred,
// 6 bottom-left, 7 bottom row centred, 8 bottom-right. The map does not own its buttons.
class BtnMap {
 public:
  struct Entry {
    int index;
    int group;
    CBtn* button;
  };

  // Empties the map for a new rectangle.
  void Reset(int margin, const RECT& rect);
  // Appends an entry and lays out its group.
  void Add(int index, int group, CBtn* button);
  void Layout(int group);
  // CBtn::paint of every entry in list order.
  void Paint(HDC hdc, BLENDFUNCTION blend);
  // Runs the click of the first visible button under the point (edges inclusive); false when none.
  bool HitTest(int x, int y);

  int margin = 2;
  RECT rect{};
  std::vector<Entry> entries;
};

// The recording map (stop, hide, preview off/on) and the playback map (cancel, marks, steps,
// play/pause, accept).
extern BtnMap recordingMap;
extern BtnMap playbackMap;
// Selection marks in seconds, -1.0 while unset.
extern double markStart;
extern double markEnd;

// Rebuilds both maps for the screen and unsets the marks.
void InitButtonMaps();
// The button pairs that share one place, of the size in use (layoutScale). The preview buttons'
// clicks swap the preview pair; the painting picks the play or pause button by the reader's state.
CBtn& PreviewOnButton();
CBtn& PreviewOffButton();
CBtn& PlayButton();
CBtn& PauseButton();

// Registers the button pictures as bitmap resources (once; the buttons' construction does it).
void RegisterButtonPictures();
// The id of a button's picture 45 x scale pixels large, given by its small picture's id: the small
// id at scale 1, the large one at 2, else one drawn and registered at the first ask.
[[nodiscard]] int ButtonPictureFor(int smallId, int scale);

// Button picture ids: small (45 x 45) and large (90 x 90).
enum ButtonPictureId : int {
  IDB_STOP = 2001, IDB_STOP_L = 2002,
  IDB_HIDE = 2003, IDB_HIDE_L = 2004,
  IDB_PREVIEW_OFF = 2005, IDB_PREVIEW_OFF_L = 2006,
  IDB_PREVIEW_ON = 2007, IDB_PREVIEW_ON_L = 2008,
  IDB_CANCEL = 3451, IDB_CANCEL_L = 3901,
  IDB_ACCEPT = 3452, IDB_ACCEPT_L = 3902,
  IDB_STEP_BACK = 3453, IDB_STEP_BACK_L = 3903,
  IDB_STEP_FORWARD = 3454, IDB_STEP_FORWARD_L = 3904,
  IDB_MARK_START = 3455, IDB_MARK_START_L = 3905,
  IDB_MARK_END = 3456, IDB_MARK_END_L = 3906,
  IDB_PLAY = 3457, IDB_PLAY_L = 3907,
  IDB_PAUSE = 3458, IDB_PAUSE_L = 3908,
};

// ---- playback operations -----------------------------------------------------------------------

// Selection 0.0 to 0.0 and a stop request: a recording ends at once (WM_STOPROUTINE), a playback
// once the reader has ended its stream.
void StopRoutine();
// The marks (0.0 and the duration where unset), in order, become the selection; the reader is
// asked to stop.
void AcceptSelection();
void SetMarkStart();
void SetMarkEnd();
// Plays; from the start again when within two frame times of the end.
void StartPlayback();
void PausePlayback();
// One frame forward or back; a playing reader is only paused.
void StepPlayback(bool forward);

namespace VideoWindowTesting {
// The opacity is read again at the next paint, as in a fresh program run.
void ForgetOpacity();
}  // namespace VideoWindowTesting
