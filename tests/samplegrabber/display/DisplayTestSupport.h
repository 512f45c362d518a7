// A 240 x 320 device screen with a fresh shell, the full-screen state forgotten, a verbose log and
// a user settings branch for each test.
#pragma once

#include <ce/desktop.h>
#include <ce/screen.h>
#include <ce/shell.h>
#include <ce/user.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../core/LogCapture.h"
#include "Config.h"
#include "FullScreen.h"

// Fixture for the display tests: a 240 x 320 screen, a fresh desktop and shell, no full-screen
// state left from an earlier test, a verbose log, and a USR settings branch whose default screen
// setting of 90 maps to DMDO_0.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::SetFileRoot("");
    ce::screen::SetNaturalSize(240, 320);
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    logs = std::make_unique<LogCapture>(true);
    // The Rotation and Camera attributes mounted here are the ones that Set later overwrites per
    // case.
    config = std::make_unique<Config>("", "USR");
    ASSERT_TRUE(config->MountXml("USR", "<Config><Application><Rotation screen=\"90\" videoAngle=\"0\" videoFlip=\"0\"/>"
                                        "<Camera type=\"0\"/></Application></Config>"));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MainDialog";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  // Clears the full-screen state and the desktop before releasing the config and the log.
  void TearDown() override {
    ResetFullScreenState();
    ce::desktop::ResetForTests();
    config.reset();
    logs.reset();
  }

  // The path has the form USR/Application/<element>, inside the branch mounted in SetUp. The
  // ASSERT is in a helper, so a failure returns only from this helper, not from the test.
  void Set(const char* element, const char* attribute, const std::string& value) {
    ASSERT_TRUE(config->WriteAttribute(std::string("USR/Application/") + element, attribute, value));
  }

  // Placed at 0,26 with size 240 x 294, so it ends at 320, just below the 26-pixel task bar at 0,0
  // - 240,26.
  static HWND MainWindow() {
    return CreateWindowExW(0, L"MainDialog", L"Trovena", WS_VISIBLE, 0, 26, 240, 294, nullptr, nullptr, nullptr,
                           nullptr);
  }
  static RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }
  static RECT WorkArea() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
  }
  // Returns an AssertionResult, so a failure prints the actual rectangle next to the expected one.
  static ::testing::AssertionResult IsRect(const RECT& r, LONG l, LONG t, LONG rt, LONG b) {
    if (r.left == l && r.top == t && r.right == rt && r.bottom == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << " - " << r.right << "," << r.bottom
                                         << ") instead of (" << l << "," << t << " - " << rt << "," << b << ")";
  }
  static DWORD Orientation() { return ce::screen::GetOrientation(); }
  // CDS_RESET makes the change apply even when the orientation is already the one asked for.
  static void Turn(DWORD orientation) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = orientation;
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  }
  // Counts lines that contain part, not occurrences, so a line holding it twice counts once.
  size_t Count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : logs->messages()) n += line.find(part) != std::string::npos;
    return n;
  }

  std::unique_ptr<LogCapture> logs;
  std::unique_ptr<Config> config;
};
