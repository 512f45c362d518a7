// The routine state of the video routines and the operations that build, run and end one routine's
// filter graph, take its frames and switch the preview of a recording on and off.
//
// Only one routine exists at a time. Everything here belongs to the UI thread unless its comment
// names another thread: the streaming threads write only the frame fields (videoWidth, videoHeight,
// frameDC, frameBitmap) and read previewOn, through GrabberCallback and OnBitmapSinkFrame.
#pragma once

#include <ce/dshow.h>
#include <ce/gdi.h>
#include <ce/kernel.h>
#include <ce/user.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleGrabber.h"

class CFileReader;

// Window messages of the video window, all posted with wParam 0 and lParam 0. Plain macros as the
// window manager's own, so that a failed call's logged condition reads the number.
// The graph has events (the graph's notify message; only routines that are not recordings).
#define WM_GRAPHNOTIFY WM_USER + 13
// A new preview or playback frame is ready, or the preview state changed.
#define WM_VIDEOFRAME WM_USER + 14
// End the running routine; the routine loop stops on it, also when another loop dispatches it.
#define WM_STOPROUTINE WM_USER + 15

// Timers of the video window (no timer procedure; they arrive as WM_TIMER).
constexpr UINT_PTR TIMER_MEMORY_CHECK = 4567;  // every 60000 ms, set by OpenClip
constexpr UINT_PTR TIMER_KEEPALIVE = 4568;     // every 1000 ms, set by OpenClip
constexpr UINT_PTR TIMER_DISPLAY_OFF = 4569;   // the preview's auto-off, set by StartDisplayOffTimer
constexpr UINT TIMER_KEEPALIVE_PERIOD = 1000;
constexpr UINT TIMER_MEMORY_CHECK_PERIOD = 60000;

// The period of a timer set in seconds by a setting: the milliseconds computed wide and held to
// the longest period a timer takes (a plain 32-bit seconds * 1000 wraps above 4294967 s).
constexpr UINT TimerPeriodOfSeconds(unsigned seconds) {
  const unsigned long long ms = static_cast<unsigned long long>(seconds) * 1000;
  return ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : static_cast<UINT>(ms);
}

// Releases one COM reference and clears the pointer; nothing when it is null. For the routine
// state (CloseClip) and the local references of a build (PlayMovie).
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// ---- routine state -------------------------------------------------------------------------------
// Every interface holds one reference; CloseClip releases each and sets it to null.

extern HWND mainWindow;                      // the video window; created once and kept
extern IGraphBuilder* graphBuilder;          // the routine's filter graph
extern ICaptureGraphBuilder2* capture;       // recordings and conversions only
extern ISampleGrabberControl* sampleGrabber;  // recordings and conversions only
extern CFileReader* fileReader;              // playbacks of recordings only
extern IMediaControl* mediaControl;
extern IMediaEventEx* mediaEvent;            // not obtained for recordings
extern IMediaPosition* mediaPosition;        // the reader's position; playbacks of recordings only
extern IBasicVideo* basicVideo;

extern bool useCamera;  // the routine is a recording
extern bool ownFile;    // the routine is a playback of recordings through fileReader
                        // (both false: a conversion of another video file)

// Size of the video in pixels, 0 while unknown. Written by PlayMovie (UI thread) and by the frame
// callbacks (streaming threads), read by the window's painting.
extern std::atomic<int32_t> videoWidth;
extern std::atomic<int32_t> videoHeight;
// The bitmap sink's latest frame, owned by the sink; published by OnBitmapSinkFrame (streaming
// thread), painted from by the UI thread after WM_VIDEOFRAME.
extern std::atomic<HDC> frameDC;
extern std::atomic<HBITMAP> frameBitmap;

// Why the graph ended a recording (HandleGraphEvent): the abort's HRESULT (E_FAIL when the stream
// only ended), S_OK while the recording runs or when the user stopped it. Cleared by OpenClip.
extern HRESULT recordingEndReason;
// The recording's graph was built and ran: its end "has stopped" the recording, where a start that
// failed "has not started" it. Set by OpenClip, read with recordingEndReason.
extern bool recordingStarted;

extern bool sizedForVideo;         // the window was laid out for a known video size (ResizeWindow)
extern bool routineStopRequested;  // the user asked the routine to stop (stop and accept operations)

// Identifiers of the two routine timers as returned by SetTimer; 0 while never set. CloseClip kills
// them and leaves the values as they are.
extern UINT_PTR keepAliveTimer;    // TIMER_KEEPALIVE
extern UINT_PTR memoryCheckTimer;  // TIMER_MEMORY_CHECK

// The selection a playback returns (seconds); OpenClip presets it to the whole recording.
extern double selectionStart;
extern double selectionEnd;

// ---- preview of a recording ----------------------------------------------------------------------

// The preview of recordings is shown. Set by StartDisplayOffTimer, cleared by OnDisplayOffTimer and
// OnPreviewOffButton (UI thread); read by GrabberCallback (streaming thread) and the painting.
extern std::atomic<bool> previewOn;
// The display-off timer (TIMER_DISPLAY_OFF) while it is set, else 0. UI thread.
extern UINT_PTR displayOffTimer;
// The last converted preview frame (RGB565). Written by GrabberCallback under previewLock;
// emptied, its storage kept, by CloseClip.
extern std::vector<BYTE> previewBuffer;
// Serialises GrabberCallback's copy of previewBuffer into the window's grabbedBitmap (streaming
// thread) with the making and deletion of that bitmap (UI thread: PaintVideoWindow, FreeBitmaps).
// Held only for the copy or the bitmap change, never across a wait. Hold with PreviewLockHold.
extern CRITICAL_SECTION previewLock;

// Manual-reset event, made with the program: set by CloseClip before it stops the graph, reset by
// OpenClip. GrabberCallback's wait for the UI thread to make the preview bitmap (streaming thread)
// ends as soon as it is set, since the UI thread's Stop then waits for that streaming thread.
extern HANDLE previewWaitStop;

class PreviewLockHold {
 public:
  PreviewLockHold();
  ~PreviewLockHold();
  PreviewLockHold(const PreviewLockHold&) = delete;
  PreviewLockHold& operator=(const PreviewLockHold&) = delete;
};

// ---- operations ----------------------------------------------------------------------------------

// Builds the routine's graph for the clip (UTF-8: "CAM", a tab-separated list of capture files, or
// another video file), leaves it stopped and the video window shown. S_OK, or the HRESULT of the
// first step that failed. Called by OpenClip only, with the routine state clear.
[[nodiscard]] HRESULT PlayMovie(const std::string& inputFileName);

// Builds and starts the routine; a failure posts WM_STOPROUTINE to mainWindow. Returns what
// PlayMovie returned, or for a recording the failure of Run (a playback whose built graph does
// not run is only reported and stays open).
[[nodiscard]] HRESULT OpenClip(const std::string& clip);
// Stops the graph, releases the routine state and posts one WM_STOPROUTINE to mainWindow.
void CloseClip();
// Drains the graph's event queue (WM_GRAPHNOTIFY); returns at once without mediaEvent. In a
// recording a completion or an abort ends the routine and sets recordingEndReason.
void HandleGraphEvent();

// The sample grabber's preview tap (streaming thread); always S_OK.
HRESULT GrabberCallback(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, bool typeChanged);
// The bitmap sink's frame callback (streaming thread): publishes the frame and posts WM_VIDEOFRAME.
void OnBitmapSinkFrame(HDC dc, HBITMAP bitmap, int width, int height);

// Preview on and (re)start of the display-off timer ("USR/Application/Auto.turnOffDisplay" seconds).
void StartDisplayOffTimer();
// Kills the display-off timer when it is set and clears its identifier.
void KillDisplayOffTimer();
// The display-off timer's action: preview off, timer killed, WM_VIDEOFRAME posted.
void OnDisplayOffTimer();
// The preview buttons of a recording.
void OnPreviewOnButton();
void OnPreviewOffButton();

// Test hook: the preview period is read again at the next sample and the frame counter restarts.
void ResetPreviewTapForTests();
