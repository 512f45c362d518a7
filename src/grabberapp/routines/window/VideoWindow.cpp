// The video window: its class, the window procedure with keys, taps and timers, the routine loop
// that runs one recording or playback, and hiding the program during a recording.
#include "VideoWindow.h"

#include <ce/device.h>
#include <ce/kernel.h>
#include <ce/screen.h>
#include <ce/user.h>

#include <algorithm>

#include "BacklightLock.h"
#include "CFileReader.h"
#include "Config.h"
#include "FullScreen.h"
#include "GpsPanel.h"
#include "Language.h"
#include "Log.h"
#include "Navigation.h"
#include "Profiler.h"
#include "Util.h"
#include "VideoRoutines.h"

int layoutScale = 1;
bool largeLayout = false;
bool backlightLocked = false;
std::atomic<bool> routineHidden{false};
bool skipNextPaint = false;

namespace {

constexpr int kRoutineSection = 0;
constexpr int kMsgLoopSection = 1;

// A WM_STOPROUTINE reached the window procedure: a loop other than the routine's own (a message
// box's, a dialog's) dispatched it. The routine loop ends on it as on a stop it takes itself.
// Cleared by RunRoutines before it opens the routine. UI thread only.
bool stopDispatched = false;

// Activity for the power manager on every message while the backlight is locked; the silent key
// is left out for key messages.
void KeepAwake(UINT message) {
  if (!backlightLocked) return;
  SystemIdleTimerReset();
  if (message != WM_KEYDOWN && message != WM_KEYUP) keybd_event(VK_F24, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
}

// Returns true when the key was taken with the default handling as its result.
bool OnKeyUp(WPARAM key, LRESULT* result) {
  *result = 0;
  if (routineHidden) return false;
  // The keys follow the routine's kind, not the bitmaps painted so far: a recording without a
  // preview (switched off, not painted yet, just resized) and a playback before its first frame
  // take their keys too. A conversion through the grabber takes a recording's keys.
  if (useCamera || (!ownFile && sampleGrabber)) {
    switch (key) {
      case VK_RETURN:
      case VK_F1: StopRoutine(); return false;
      case VK_F2: HideRoutineWindow(); return false;
      case VK_APP4: StopRoutine(); return true;
      default: return false;
    }
  }
  if (ownFile && fileReader) {
    switch (key) {
      case VK_RETURN: fileReader->SetPlaying(!fileReader->IsPlaying()); break;
      case VK_RIGHT: StepPlayback(true); break;
      case VK_LEFT: StepPlayback(false); break;
      case VK_F2:
      case VK_APP4: StopRoutine(); return true;
      default: break;
    }
  }
  return false;
}

// A tap: the buttons of the routine's map, and for a playback a seek on the progress band.
// Returns false when the default handling gives the result.
bool OnTap(LPARAM lParam) {
  if (routineHidden) return false;
  const int x = static_cast<int>(lParam & 0xFFFF);
  const int y = static_cast<int>((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFFF);
  if (ownFile && mediaControl && fileReader && mediaPosition) {
    // A button inside the band both runs and seeks.
    playbackMap.HitTest(x, y);
    const int h = ProgressBarHeight();
    RECT client{};
    GetClientRect(mainWindow, &client);
    const int b = client.bottom;
    if (b - 2 * h < y && y < b - h && client.right > 0) {
      double duration = 0;
      mediaPosition->get_Duration(&duration);
      mediaPosition->put_CurrentPosition(x * duration / client.right);
    }
    return true;
  }
  if (useCamera && !ownFile) {
    recordingMap.HitTest(x, y);
    return true;
  }
  return false;
}

void OnTimer(WPARAM id) {
  switch (id) {
    case TIMER_MEMORY_CHECK: Util::DumpMemoryStats("check..."); break;
    // A message reaches the window every second; and the trip distance runs on while nothing
    // paints the GPS panel.
    case TIMER_KEEPALIVE: UpdateGPSDistance(); break;
    case TIMER_DISPLAY_OFF: OnDisplayOffTimer(); break;
    case TIMER_NAVIGATION_START: AutostartNavigation(); break;
    default: break;
  }
}

void OnMoveOrSize() {
  if (!routineHidden) ResizeWindow(false);
  // Read after the resize, which may have changed it.
  RECT client{};
  GetClientRect(mainWindow, &client);
  for (BtnMap* map : {&recordingMap, &playbackMap}) {
    map->rect = client;
    for (int group = 0; group <= 8; ++group) map->Layout(group);
  }
}

// Drops every message still queued for the video window: the WM_STOPROUTINE the previous
// routine's CloseClip posted among them.
void PurgeQueue() {
  if (!mainWindow) return;
  MSG msg;
  while (PeekMessage(&msg, mainWindow, 0, 0, PM_REMOVE)) {
    // A pending paint is never removed by peeking; the window is validated instead.
    if (msg.message == WM_PAINT) ValidateRect(mainWindow, nullptr);
  }
}

// Section 0 times the whole routine; its end dumps and clears the profile, on every way out.
class RoutineProfile {
 public:
  RoutineProfile() : m_timer(kRoutineSection) {}
  ~RoutineProfile() {
    m_timer.Stop();
    Profiler::DumpStats();
    Profiler::Clear();
  }
  RoutineProfile(const RoutineProfile&) = delete;
  RoutineProfile& operator=(const RoutineProfile&) = delete;

 private:
  Profiler::ScopeTimer m_timer;
};

}  // namespace

void PrepareRoutines(HWND parent) {
  LOGI("Registering window class");
  WNDCLASS windowClass{};
  windowClass.style = 0;
  windowClass.lpfnWndProc = VideoWindowProc;
  windowClass.hInstance = GetModuleHandle(nullptr);
  windowClass.lpszClassName = L"GrabberRoutine";
  if (!CHECK_API(RegisterClass(&windowClass))) return;

  HDC screen = GetDC(nullptr);
  LOGI("Desktop color depth: %dbpp", GetDeviceCaps(screen, COLORRES));
  ReleaseDC(nullptr, screen);
  SetLayoutScale();

  LOGI("Creating window");
  mainWindow = CreateWindowEx(0, L"GrabberRoutine", L"Grabber Routine", WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandle(nullptr), nullptr);
  CHECK_API(mainWindow);
}

void SetLayoutScale() {
  layoutScale = ce::screen::GetMetricScale();
  largeLayout = layoutScale >= 2;
}

LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Profiler::ScopeTimer timer(kMsgLoopSection);
  KeepAwake(message);
  switch (message) {
    case WM_MOVE:
    case WM_SIZE:
      OnMoveOrSize();
      break;
    case WM_PAINT:
      if (routineHidden) break;
      if (skipNextPaint) {
        skipNextPaint = false;
        break;
      }
      // The paint is timed by its own section, not as part of the message.
      timer.Stop();
      PaintVideoWindow();
      timer.Start(kMsgLoopSection);
      --Profiler::counts[kMsgLoopSection];
      break;
    case WM_KEYDOWN:
      return 0;
    case WM_KEYUP: {
      LRESULT result = 0;
      if (OnKeyUp(wParam, &result)) break;
      return result;
    }
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_LBUTTONDOWN:
      if (OnTap(lParam)) return 0;
      break;
    case WM_GRAPHNOTIFY:
      HandleGraphEvent();
      return 0;
    case WM_STOPROUTINE:
      stopDispatched = true;
      return 0;
    case WM_VIDEOFRAME:
      if (!routineHidden) {
        InvalidateRect(mainWindow, nullptr, FALSE);
        PostMessage(mainWindow, WM_PAINT, 0, 0);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

HRESULT RunRoutines(const std::string& clip, double& selectionStartOut, double& selectionEndOut) {
  InitButtonMaps();
  PurgeQueue();

  // Keep-awake for the length of the routine; released below whatever the setting says by then.
  BacklightLock keepAwake;
  backlightLocked = keepAwake.IsTaken();

  RoutineProfile profile;
  routineStopRequested = false;
  stopDispatched = false;
  if (routineHidden) ShowRoutineWindow();

  // A routine that did not open ends at once where the driver sees it: never hidden.
  const HRESULT openResult = OpenClip(clip);
  const bool opened = SUCCEEDED(openResult);

  if (opened && clip == "CAM") {
    const bool hideOnCapture = GetConfigValue("USR/Application/Auto.hideOnCapture", false);
    if (hideOnCapture && !routineHidden)
      HideRoutineWindow();
    else if (!hideOnCapture)
      StartDisplayOffTimer();
  }

  LOGI("Running message loop");
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  MSG msg{};
  bool quit = false;
  while (!stopDispatched) {
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      quit = got == 0;
      break;
    }
    if (msg.message == WM_STOPROUTINE) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  ShowWindow(mainWindow, SW_HIDE);
  CloseClip();
  // However the recording ended, the navigation program does not come up over what follows.
  CancelNavigationAutostart();
  // Whatever ended a hidden recording, the driver sees the program again.
  if (routineHidden) ShowRoutineWindow();
  // A quit ends the routine and then the program: it goes back to the loops outside this one
  // once the routine's file is closed; nobody is told why a recording ended.
  if (quit) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    recordingEndReason = S_OK;
  }
  // A quit accepts nothing: the selection a playback preset to the whole recording would start an
  // export on the way out. A playback that did not open never set the selection: what it holds is
  // the previous playback's.
  const bool noSelection = quit || !opened;
  selectionStartOut = noSelection ? 0.0 : selectionStart;
  selectionEndOut = noSelection ? 0.0 : selectionEnd;

  keepAwake.Release();
  KillDisplayOffTimer();
  return opened ? S_OK : openResult;
}

HRESULT RecordVideo() {
  EnableGPS();
  double start = 0, end = 0;
  // A recording that did not open has its reason in recordingEndReason.
  (void)RunRoutines("CAM", start, end);
  DisableGPS();
  return recordingEndReason;
}

std::wstring RecordingEndText(HRESULT reason, bool started) {
  struct Text {
    const char* key;  // null: the reason's error text says it
    const wchar_t* text;
  };
  // One row per cause the driver can act on, with the Win32 errors that mean it and the text for a
  // recording that ran and for a start that failed; any other reason is named by its error text.
  struct Known {
    DWORD errors[3];  // 0: unused
    Text stopped;
    Text notStarted;
  };
  static const Known known[] = {
      {{ERROR_DEV_NOT_EXIST},
       {"MsgBox/CameraDisconnected", L"The camera was disconnected. The recording has stopped."},
       {"MsgBox/CameraDisconnectedAtStart", L"The camera was disconnected. The recording has not started."}},
      // Another program holds the camera: only a start finds that.
      {{ERROR_BUSY},
       {nullptr, nullptr},
       {"MsgBox/CameraBusy", L"The camera is in use by another program. The recording has not started."}},
      // The capture writer's storage failures. A file-size limit stops a recording only when no
      // file can take a single frame under it, as on a full medium.
      {{ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_FILE_TOO_LARGE},
       {"MsgBox/StorageFull", L"The storage is full. The recording has stopped."},
       {"MsgBox/StorageFullAtStart", L"The storage is full. The recording has not started."}},
      {{ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
       {"MsgBox/StorageGone", L"The storage folder is gone. The recording has stopped."},
       {"MsgBox/StorageGoneAtStart", L"The storage folder is gone. The recording has not started."}},
      {{ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT},
       {"MsgBox/StorageNotWritable", L"The storage folder cannot be written. The recording has stopped."},
       {"MsgBox/StorageNotWritableAtStart", L"The storage folder cannot be written. The recording has not started."}},
  };
  Language* language = Language::GetInstance();
  const auto translate = [language](const char* key, const wchar_t* text) {
    return language ? language->Translate(key, text) : std::wstring(text);
  };
  // No camera behind the capture filter: nothing could be recorded.
  if (reason == VFW_E_NO_CAPTURE_HARDWARE)
    return translate("MsgBox/NoCamera", L"No camera is connected. The recording has not started.");
  for (const Known& row : known) {
    const Text& text = started ? row.stopped : row.notStarted;
    if (!text.key) continue;
    for (DWORD error : row.errors) {
      if (error != 0 && HRESULT_FROM_WIN32(error) == reason) return translate(text.key, text.text);
    }
  }
  const std::wstring outcome = started ? translate("MsgBox/RecordingStopped", L"The recording has stopped")
                                       : translate("MsgBox/RecordingNotStarted", L"The recording has not started");
  return outcome + L" (" + Util::Utf8ToApiString(GetErrorText(reason)) + L").";
}

void HideRoutineWindow() {
  if (routineHidden) return;
  KillDisplayOffTimer();
  routineHidden = true;
  SetFullScreen(false);
  ShowWindow(GetParent(mainWindow), SW_MINIMIZE);
  ScheduleNavigationAutostart();
}

void ShowRoutineWindow() {
  if (!routineHidden) return;
  StartDisplayOffTimer();
  ShowWindow(GetParent(mainWindow), SW_SHOWNORMAL);
  SetFullScreen(true);
  routineHidden = false;
  // A box of the program in front (the navigation program's failure, say) keeps the keys until it
  // is answered; the dialog's activation then gives them to the video window.
  if (OpenBoxOver(GetParent(mainWindow))) return;
  // Minimising took the focus away, and the dialog's activation gives it back to one of its own
  // controls: the recording's keys go to the video window again.
  SetFocus(mainWindow);
}

HWND OpenBoxOver(HWND dialog) {
  struct Search {
    HWND dialog;
    HWND box = nullptr;
  } search{dialog};
  if (!dialog) return nullptr;
  // Topmost first: a box over a box of the dialog is the one that takes the keys.
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        if (window == s->dialog || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
        for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) {
          if (owner != s->dialog) continue;
          s->box = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.box;
}
