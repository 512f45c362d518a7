// The main dialog recording into a storage folder that goes away: the routine ends and a box that
// is seen tells the driver why, rather than a recording that only looks like one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MainDialogTestSupport.h"
#include "Util.h"

namespace {

using app_test::IdleScript;
using app_test::MainDialogTest;
using app_test::TestDialog;
namespace fs = std::filesystem;

class MainDialogStorageTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ShowBoxes();
  }
  // The streaming threads need a moment between the script's looks; the writer's pacing clock
  // moves on by a frame time at each.
  static bool Waiting() {
    Advance(40);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
};

TEST_F(MainDialogStorageTest, ARemovedStorageFolderEndsTheRecordingAndTheDriverIsToldWhy) {
  // Small buffers: the removal is found at the next flush, soon.
  Settings(R"(<Application><Output maxFileSize="0" bufferSize="64"/></Application>)");
  TestDialog dlg;
  HWND dialog = nullptr, box = nullptr, hit = nullptr;
  unsigned modeUnderBox = 0;
  bool routineUnderBox = true;
  IdleScript script({[&] { return PassStartTimer(); },
                     [&] {
                       TapControl(dlg, IDC_BUTTON_RECORD);
                       return true;
                     },
                     [&] {
                       if (!Recording()) return Waiting();
                       fs::remove_all(storage);
                       return true;
                     },
                     AtTheBox(dlg, Waiting,
                              [&](HWND shown) {
                                dialog = dlg.m_hWnd;
                                box = shown;
                                hit = WindowUnderCentre(box);
                                modeUnderBox = dlg.currMode;
                                routineUnderBox = mediaControl != nullptr;
                              }),
                     [&] {
                       dlg.EndDialog(5);
                       return true;
                     }},
                    &dlg);
  EXPECT_EQ(dlg.DoModal(), 5);
  EXPECT_EQ(script.done(), 5u);

  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(L"The storage folder is gone. The recording has stopped.", boxes[0].text);
  EXPECT_EQ(L"Error", boxes[0].caption);
  EXPECT_EQ(dialog, boxes[0].owner);
  ASSERT_NE(nullptr, box);
  EXPECT_TRUE(hit == box || IsChild(box, hit)) << "the window under the box's centre is not the box";
  EXPECT_EQ(IM_MainMenu, modeUnderBox);
  EXPECT_FALSE(routineUnderBox) << "the routine ended before the box";
  EXPECT_EQ(1u, LogCount("Recording ended by the graph (abort): 0x80070003"));
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A recording that cannot start at all (here no camera, as also a storage folder the medium's
// write protection refuses) is not a silent tap: the driver is told in a box over the main menu.
TEST_F(MainDialogStorageTest, ARecordingThatCannotStartTellsTheDriverWhy) {
  ce::SetTestCameraCount(0);
  TestDialog dlg;
  unsigned modeUnderBox = 0;
  IdleScript script({[&] { return PassStartTimer(); },
                     [&] {
                       TapControl(dlg, IDC_BUTTON_RECORD);
                       return true;
                     },
                     AtTheBox(dlg, Waiting, [&](HWND) { modeUnderBox = dlg.currMode; }),
                     [&] {
                       dlg.EndDialog(5);
                       return true;
                     }},
                    &dlg);
  EXPECT_EQ(dlg.DoModal(), 5);
  EXPECT_EQ(script.done(), 4u);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(L"No camera is connected. The recording has not started.", boxes[0].text);
  EXPECT_EQ(IM_MainMenu, modeUnderBox);
  EXPECT_TRUE(Captures().empty());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
