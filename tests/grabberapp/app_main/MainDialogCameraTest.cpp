// The main dialog recording from an emulated USB camera: unplugged during the recording, the
// routine ends, its file is closed and named, and a box that is seen tells the driver why (a
// hidden program comes back for it); plugged back, the next Record works. Without a camera Record
// records nothing and says so.
#include <gtest/gtest.h>

#include "EmulatedCameras.h"
#include "MainDialogTestSupport.h"

namespace {

using app_test::IdleScript;
using app_test::MainDialogTest;
using app_test::TestDialog;
namespace fs = std::filesystem;

class MainDialogCameraTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ce::SetTestCameraCount(-1);  // the machine's cameras: the emulated ones
    unsetenv("TROVENA_CAMERA");
    ShowBoxes();
  }

  // Capture files that hold frames.
  size_t FilledCaptures() const {
    std::error_code ignored;
    size_t filled = 0;
    for (const fs::path& file : Captures()) filled += fs::file_size(file, ignored) > 64 * 1024;
    return filled;
  }

  camemu::EmulatedCameras cameras;
};

TEST_F(MainDialogCameraTest, AnUnpluggedCameraEndsTheRecordingAndTheDriverIsToldWhy) {
  struct Case {
    const char* label;
    bool hideOnCapture;
  };
  for (const Case& c : {Case{"shown", false}, Case{"hidden, navigating", true}}) {
    SCOPED_TRACE(c.label);
    Settings(std::string("<Application><Output maxFileSize=\"0\"/><Auto hideOnCapture=\"") +
             (c.hideOnCapture ? "true" : "false") + "\"/></Application><GPS><Navigation start=\"false\"/></GPS>");
    std::filesystem::remove_all(storage);
    boxes.clear();
    const int camera = cameras.Plug();
    TestDialog dlg;
    HWND dialog = nullptr, box = nullptr, hit = nullptr;
    bool hiddenBefore = false, iconicUnderBox = true;
    unsigned modeUnderBox = 0;
    std::vector<fs::path> filesUnderBox;
    int handlesUnderBox = -1;
    int again = -1;
    IdleScript script({[&] { return PassStartTimer(); },
                       [&] {
                         TapControl(dlg, IDC_BUTTON_RECORD);
                         return true;
                       },
                       [&] {
                         if (!Recording()) return Waiting();
                         hiddenBefore = routineHidden && dlg.IsIconic();
                         cameras.Unplug(camera);
                         return true;
                       },
                       // Back in the dialog, under the box.
                       AtTheBox(dlg, Waiting,
                                [&](HWND shown) {
                                  dialog = dlg.m_hWnd;
                                  box = shown;
                                  hit = WindowUnderCentre(box);
                                  iconicUnderBox = dlg.IsIconic();
                                  modeUnderBox = dlg.currMode;
                                  filesUnderBox = Captures();
                                  handlesUnderBox = cameras.State(camera).openHandles;
                                }),
                       [&] {
                         // Plugged back, Record records again; the stop key ends it without a box.
                         Settings("<Application><Output maxFileSize=\"0\"/></Application>");
                         again = cameras.Plug();
                         TapControl(dlg, IDC_BUTTON_RECORD);
                         return true;
                       },
                       [&] {
                         // A second file with frames, and the preview painted (the stop key counts
                         // only then).
                         Recording();
                         if (FilledCaptures() < 2 || !grabbedBitmap.load()) return Waiting();
                         ce::desktop::KeyPress(VK_F1);
                         return true;
                       },
                       [&] {
                         if (mediaControl) return Waiting();
                         dlg.EndDialog(5);
                         return true;
                       }},
                      &dlg);
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(script.done(), 7u);

    EXPECT_EQ(c.hideOnCapture, hiddenBefore);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"The camera was disconnected. The recording has stopped.", boxes[0].text);
    EXPECT_EQ(L"Error", boxes[0].caption);
    EXPECT_EQ(dialog, boxes[0].owner);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(hit == box || IsChild(box, hit)) << "the window under the box's centre is not the box";
    EXPECT_FALSE(iconicUnderBox);
    EXPECT_EQ(IM_MainMenu, modeUnderBox);
    EXPECT_EQ(0, handlesUnderBox) << "the camera was let go";
    ASSERT_EQ(1u, filesUnderBox.size());
    EXPECT_EQ(std::string::npos, filesUnderBox[0].filename().string().find("7777")) << "the file was named";
    EXPECT_EQ(2u, Captures().size());
    if (again >= 0) cameras.Unplug(again);
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
  EXPECT_EQ(2u, LogCount("Recording ended by the graph (abort): 0x80070037"));
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// Without a camera, none attached or the one there unplugged during a recording, Record records
// nothing (the built-in test camera is no stand-in) and the driver is told that no camera is
// connected.
TEST_F(MainDialogCameraTest, WithoutACameraRecordTellsTheDriverAndRecordsNothing) {
  struct Case {
    const char* label;
    bool unpluggedDuringARecording;
  };
  for (const Case& c : {Case{"no camera attached", false}, Case{"the camera unplugged during a recording", true}}) {
    SCOPED_TRACE(c.label);
    Settings("<Application><Output maxFileSize=\"0\"/></Application>");
    std::filesystem::remove_all(storage);
    boxes.clear();
    const int camera = c.unpluggedDuringARecording ? cameras.Plug() : -1;
    TestDialog dlg;
    size_t filesBefore = 0, filesUnderBox = 0;
    unsigned modeUnderBox = 0;
    const auto tapRecord = [&] {
      filesBefore = Captures().size();
      TapControl(dlg, IDC_BUTTON_RECORD);
      return true;
    };
    std::vector<IdleScript::Step> steps = {[&] { return PassStartTimer(); }};
    if (c.unpluggedDuringARecording) {
      steps.push_back(tapRecord);
      steps.push_back([&] {
        if (!Recording()) return Waiting();
        cameras.Unplug(camera);
        return true;
      });
      steps.push_back(AtTheBox(dlg, Waiting, [](HWND) {}));  // the camera was disconnected
    }
    steps.push_back(tapRecord);
    steps.push_back(AtTheBox(dlg, Waiting, [&](HWND) {
      modeUnderBox = dlg.currMode;
      filesUnderBox = Captures().size();
    }));
    steps.push_back([&] {
      dlg.EndDialog(5);
      return true;
    });
    const size_t stepCount = steps.size();
    IdleScript script(std::move(steps), &dlg);
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(script.done(), stepCount);

    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(L"No camera is connected. The recording has not started.", boxes.back().text);
    EXPECT_EQ(L"Error", boxes.back().caption);
    EXPECT_EQ(IM_MainMenu, modeUnderBox);
    EXPECT_EQ(filesBefore, filesUnderBox) << "nothing was recorded";
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
