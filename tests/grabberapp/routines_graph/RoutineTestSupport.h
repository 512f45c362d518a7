// A routine on the headless window system: a hidden video window (a message-recording child of a
// top-level window) as mainWindow, COM, the test camera delivering unpaced, an unpaced bitmap sink,
// settings with a temporary storage folder, and a log to read back.
#pragma once

#include <ce/com.h>
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/dshow_filters.h>
#include <ce/gdi.h>
#include <ce/screen.h>
#include <ce/user.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BitmapSink.h"
#include "CaptureFile.h"
#include "Config.h"
#include "LogCapture.h"
#include "UserTestSupport.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace routine_test {

namespace fs = std::filesystem;

// What a test changes among the settings; the rest keeps the code defaults.
struct Options {
  bool previewShow = true;
  unsigned turnOffDisplay = 0;
  std::string cameraFormat;
  std::string folder;  // the storage folder inside the temporary one; empty: that one itself
};

inline void NoPacing(HANDLE, DWORD) {}

class RoutineTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ce::SetTestCameraCount(1);
    ce::SetTestCameraPacing(false);
    SetBitmapSinkPacingWait(&NoPacing);
    Mount(Options{});
    parent = TopLevel(0, 0, 240, 320);
    mainWindow = Child(parent, 1, 0, 0, 10, 10, 0);
    ASSERT_NE(nullptr, mainWindow);
  }
  void TearDown() override {
    MessageLog::Get().handler = nullptr;
    if (graphBuilder || sampleGrabber || fileReader || capture) CloseClip();
    FreeBitmaps();
    DestroyWindow(parent);
    mainWindow = nullptr;
    routineStopRequested = false;
    settings.reset();
    SetBitmapSinkPacingWait(nullptr);
    ce::SetTestCameraPacing(true);
    ce::SetTestCameraCount(-1);
    CoUninitialize();
    UserTest::TearDown();
  }

  // One settings tree at a time: the old one goes first.
  void Mount(const Options& o) {
    settings.reset();
    settings = std::make_unique<Config>("", "USR");
    const std::string user =
        "<root><Application><Output location=\"" + storage.ce() + (o.folder.empty() ? "" : "\\" + o.folder) +
        "\" maxFileSize=\"0\" maxTotalSize=\"0\"/>" +
        "<Preview show=\"" + (o.previewShow ? "true" : "false") + "\" period=\"1\"/>" +
        "<Auto turnOffDisplay=\"" + std::to_string(o.turnOffDisplay) + "\"/>" +
        "<Camera format=\"" + o.cameraFormat + "\"/></Application>" +
        "<Encoder><Mpeg maxFps=\"5000\" bitrate=\"150\"/></Encoder></root>";
    ASSERT_TRUE(settings->MountXml("USR", user));
    ASSERT_TRUE(settings->MountXml(
        "SYS", "<root><Encoder><Mpeg useHelperThread=\"true\" codec=\"MJPEG\"/><AllowedFormats><YV12>True</YV12>"
               "<RGB565>True</RGB565></AllowedFormats></Encoder></root>"));
  }

  // Counts the frame notices, graph notices and stops of mainWindow as they are dispatched; makes
  // the preview bitmap when the size is known, as the window's painting does, and hands graph
  // notices to HandleGraphEvent.
  void WatchFrames() {
    MessageLog::Get().handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (hwnd != mainWindow) return false;
      if (message == WM_VIDEOFRAME) {
        ++frames;
        if (sampleGrabber && !grabbedBitmap && videoWidth > 0 && videoHeight > 0) {
          PreviewLockHold hold;
          HDC screen = GetDC(nullptr);
          grabbedBitmap = CreateCompatibleBitmap(screen, videoWidth, videoHeight);
          ReleaseDC(nullptr, screen);
        }
      }
      if (message == WM_GRAPHNOTIFY) {
        ++graphNotices;
        HandleGraphEvent();
      }
      if (message == WM_STOPROUTINE) ++stops;
      return false;
    };
  }

  // Dispatches the thread's messages, waiting for each, until done() holds.
  static void PumpUntil(const std::function<bool()>& done) {
    MSG msg;
    while (!done() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Dispatches the thread's messages until done() holds; false when it did not within the bound
  // (real time; a broken routine must not hang the test).
  static bool PumpWithin(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    MSG msg;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return true;
  }
  // How many WM_STOPROUTINE are queued for mainWindow; they are removed.
  static int TakeStops() {
    int stops = 0;
    MSG msg;
    while (PeekMessageW(&msg, mainWindow, WM_STOPROUTINE, WM_STOPROUTINE, PM_REMOVE)) ++stops;
    return stops;
  }

  // The capture files of the storage folder (or of a folder inside it) with their record counts.
  std::vector<std::pair<fs::path, size_t>> CaptureFiles(const std::string& folder = "") const {
    std::vector<std::pair<fs::path, size_t>> files;
    for (const auto& entry : fs::directory_iterator(fs::path(storage.posix()) / folder)) {
      if (entry.path().extension() != ".cpt") continue;
      FILE* f = std::fopen(entry.path().c_str(), "rb");
      size_t records = 0;
      CptHeader header{};
      if (f && CaptureFile::ReadHeader(f, header)) {
        DWORD size = 0;
        while (CaptureFile::ReadFrameSize(f, size) && std::fseek(f, long(size) + 4, SEEK_CUR) == 0) ++records;
      }
      if (f) std::fclose(f);
      files.emplace_back(entry.path(), records);
    }
    return files;
  }

  size_t LogCount(const std::string& fragment) const {
    const std::string all = log.text();
    size_t n = 0;
    for (size_t at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + 1)) ++n;
    return n;
  }

  int frames = 0;
  int graphNotices = 0;
  int stops = 0;
  TempDir storage;
  LogCapture log;
  std::unique_ptr<Config> settings;
  HWND parent = nullptr;
};

}  // namespace routine_test
