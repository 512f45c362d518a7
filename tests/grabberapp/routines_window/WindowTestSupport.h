// Fixtures of the video window tests: the headless desktop with a full-screen parent standing in
// for the main dialog, the video window made by PrepareRoutines, settings, a logger and the power
// model on a scratch registry, capture files for a playback reader, and a reset of the routine
// state between tests.
#pragma once

#include <ce/com.h>
#include <ce/device.h>
#include <ce/dshow.h>
#include <ce/gdi.h>
#include <ce/screen.h>
#include <ce/user.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BuiltinSettings.h"
#include "CFileReader.h"
#include "Config.h"
#include "Language.h"
#include "ReaderTestSupport.h"
#include "UserTestSupport.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace window_test {

using reader_test::Recording;

// Counts of the clicks a test's own buttons run.
inline int& Clicks(int which) {
  static int counts[4] = {};
  return counts[which];
}
inline void ClickA() { ++Clicks(0); }
inline void ClickB() { ++Clicks(1); }
inline void ClickC() { ++Clicks(2); }

inline WORD Rgb565(COLORREF c) {
  return static_cast<WORD>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}

// The time line of a playback as the window sees it: a duration and a position that a put
// sets exactly, with every put recorded.
class FakePosition : public ce::ComObject<IMediaPosition> {
 public:
  FakePosition(double durationSeconds) : duration(durationSeconds) {}

  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Duration(REFTIME* length) override {
    *length = duration;
    return S_OK;
  }
  STDMETHODIMP put_CurrentPosition(REFTIME time) override {
    puts.push_back(time);
    position = time;
    return S_OK;
  }
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override {
    *time = position;
    return S_OK;
  }
  STDMETHODIMP get_StopTime(REFTIME*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StopTime(REFTIME) override { return E_NOTIMPL; }
  STDMETHODIMP get_PrerollTime(REFTIME*) override { return E_NOTIMPL; }
  STDMETHODIMP put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
  STDMETHODIMP put_Rate(double) override { return E_NOTIMPL; }
  STDMETHODIMP get_Rate(double*) override { return E_NOTIMPL; }
  STDMETHODIMP CanSeekForward(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP CanSeekBackward(LONG*) override { return E_NOTIMPL; }

  double duration;
  double position = 0;
  std::vector<double> puts;
};

class WindowTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::SetRegistryFile(folder.prefix() + "registry.txt");
    ce::StopPowerManager();
    ce::StartPowerManager();
    ce::ResetPowerRecord();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(config.MountXml("SYS", BuiltinSettings));
    Settings("");
    ResetRoutineState();
  }
  void TearDown() override {
    ReleaseRoutine();
    ResetRoutineState();
    UserTest::TearDown();
    ce::StartPowerManager();
    CoUninitialize();
  }

  // The user settings: children of the outer element of "config.xml".
  void Settings(const std::string& children) {
    config.Unmount("USR");
    EXPECT_TRUE(config.MountXml("USR", "<root>" + children + "</root>"));
  }

  // A screen of the size, the parent over all of it and the hidden video window inside.
  void Prepare(int width = 240, int height = 320) {
    ce::screen::SetNaturalSize(width, height);
    ce::desktop::ResetForTests();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = L"Recorder";
    RegisterClassW(&wc);
    parent = TopLevel(0, 0, width, height);
    PrepareRoutines(parent);
    ASSERT_NE(mainWindow, nullptr);
  }
  // The video window shown over its parent, as PlayMovie leaves it.
  void ShowVideoWindow() {
    ResizeWindow(true);
    ShowWindow(mainWindow, SW_SHOWNORMAL);
  }

  // A JPEG recording of count frames written as a capture file; its full path.
  std::wstring CaptureFile(const std::string& name, int count, DWORD frameTimeUs = 40000, int width = 32,
                           int height = 24) {
    const std::wstring path = folder.wide(name);
    reader_test::WriteCapture(path,
                              reader_test::JpegRecording(width, height, count, reader_test::kStart, frameTimeUs));
    return path;
  }
  // The routine state of a playback: a reader on a capture file of a few frames (for its frame time
  // and play state), a time line of the given duration in place of the reader's own, and an empty
  // graph's control interface.
  FakePosition* OpenPlayback(double duration, DWORD frameTimeUs = 40000) {
    fileReader = CreateFileReader();
    EXPECT_NE(fileReader, nullptr);
    if (!fileReader) return nullptr;
    EXPECT_EQ(fileReader->SetFileName(CaptureFile("a.cpt", 5, frameTimeUs).c_str(), nullptr), S_OK);
    auto* position = new FakePosition(duration);
    mediaPosition = position;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graphBuilder)),
              S_OK);
    EXPECT_EQ(graphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mediaControl)), S_OK);
    ownFile = true;
    return position;
  }

  // What a test put into the routine state, released as CloseClip would.
  static void ReleaseRoutine() {
    FreeBitmaps();
    if (mediaControl) mediaControl->Release();
    if (mediaPosition) mediaPosition->Release();
    if (graphBuilder) graphBuilder->Release();
    if (fileReader) fileReader->Release();
    mediaControl = nullptr;
    mediaPosition = nullptr;
    graphBuilder = nullptr;
    fileReader = nullptr;
  }
  static void ResetRoutineState() {
    mainWindow = nullptr;
    useCamera = ownFile = false;
    videoWidth = 0;
    videoHeight = 0;
    frameDC = nullptr;
    frameBitmap = nullptr;
    sizedForVideo = false;
    routineStopRequested = false;
    selectionStart = selectionEnd = 0.0;
    previewOn = true;
    displayOffTimer = 0;
    routineHidden = false;
    skipNextPaint = false;
    backlightLocked = false;
    markStart = markEnd = -1.0;
    VideoWindowTesting::ForgetOpacity();
  }

  // Messages of the thread's queue for the window, taken off without dispatching.
  static std::vector<UINT> Queued(HWND window) {
    std::vector<UINT> got;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT) {
        ValidateRect(window, nullptr);
        continue;
      }
      got.push_back(msg.message);
    }
    return got;
  }

  capture_test::TempFolder folder;
  capture_test::LogCapture log{folder};
  Config config{"", "USR"};
  HWND parent = nullptr;
};

// A memory bitmap filled with one colour, with its DC: a stand-in for the bitmap sink's frame.
class SolidFrame {
 public:
  SolidFrame(int width, int height, COLORREF colour) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, width, height);
    SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~SolidFrame() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  SolidFrame(const SolidFrame&) = delete;
  SolidFrame& operator=(const SolidFrame&) = delete;

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
};

}  // namespace window_test
