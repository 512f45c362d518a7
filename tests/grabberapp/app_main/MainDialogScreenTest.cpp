// The main dialog on the panel it is given: at the default settings a landscape panel is shown as it
// stands and records the test camera's picture as the camera takes it, as a portrait panel turned
// to landscape does; the logo band runs across the screen.
#include <gtest/gtest.h>

#include "CaptureFile.h"
#include "EmulatedPicture.h"
#include "MainDialogTestSupport.h"
#include "SettingsCommonDlg.h"

namespace {

using app_test::IdleScript;
using app_test::MainDialogTest;
using app_test::TestDialog;
namespace fs = std::filesystem;

class MainDialogScreenTest : public MainDialogTest {
 protected:
  // The desktop on a panel of this size, as TROVENA_SCREEN gives it.
  void UsePanel(int width, int height) {
    ASSERT_TRUE(ce::screen::SetPanelSize(width, height));
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    ResetRoutines();
  }

  // The first picture of a capture file, decoded, and the file's header.
  static camemu::RgbPicture FirstPicture(const fs::path& path, CptHeader* header) {
    camemu::RgbPicture picture;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return picture;
    DWORD size = 0;
    if (CaptureFile::ReadHeader(f, *header) && CaptureFile::ReadFrameSize(f, size)) {
      std::vector<uint8_t> frame(size);
      if (std::fread(frame.data(), 1, size, f) == size) camemu::DecodeJpeg(frame.data(), frame.size(), &picture);
    }
    std::fclose(f);
    return picture;
  }
};

// The test camera's eight bars, left to right, across the upper two thirds of its picture.
constexpr camemu::Rgb kTestBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

bool Near(const camemu::Rgb& a, const camemu::Rgb& b) {
  return std::abs(a.r - b.r) <= 48 && std::abs(a.g - b.g) <= 48 && std::abs(a.b - b.b) <= 48;
}

// At the default settings both panels show the landscape screen with Horizontal checked, and the
// recording keeps the camera's picture as it is; Vertical turns the landscape panel's screen to
// portrait and the picture with it, a quarter clockwise (camera pixel (x, y) at (h - 1 - y, x)).
TEST_F(MainDialogScreenTest, APanelIsShownAndRecordedInTheChosenOrientation) {
  struct Row {
    const char* label;
    SIZE panel;
    const char* rotation;  // "Rotation.screen", none for the default
    SIZE screen;           // while the menu is shown and while recording
    int radio;             // checked on the Common page
    bool turned;           // the picture is stored turned a quarter
  } rows[] = {
      {"portrait panel", {480, 640}, nullptr, {640, 480}, IDC_RADIO_HORZ_RH, false},
      {"landscape panel", {800, 480}, nullptr, {800, 480}, IDC_RADIO_HORZ_RH, false},
      {"landscape panel, Vertical", {800, 480}, "90", {480, 800}, IDC_RADIO_VERT_RH, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    UsePanel(row.panel.cx, row.panel.cy);
    std::filesystem::remove_all(storage);
    Settings(std::string("<Application><Output maxFileSize=\"0\"/>") +
             (row.rotation ? std::string("<Rotation screen=\"") + row.rotation + "\"/>" : "") + "</Application>");
    TestDialog dlg;
    SIZE menuScreen{}, recordingScreen{};
    bool checked = false;
    int32_t previewWidth = 0, previewHeight = 0;
    IdleScript script({[&] { return PassStartTimer(); },
                       [&] {
                         menuScreen = ce::screen::GetSize();
                         dlg.SwitchInterface(IM_SettingsMenu);
                         dlg.SwitchInterface(IM_CommonSettings);
                         StackedPageEntry* page = dlg.GetActivePage();
                         checked = page && page->m_pDialog &&
                                   page->m_pDialog->IsDlgButtonChecked(row.radio) == BST_CHECKED;
                         dlg.SwitchInterface(IM_MainMenu);
                         TapControl(dlg, IDC_BUTTON_RECORD);
                         return true;
                       },
                       [&] {
                         if (!Recording() || !grabbedBitmap.load()) return Waiting();
                         recordingScreen = ce::screen::GetSize();
                         previewWidth = videoWidth.load();
                         previewHeight = videoHeight.load();
                         ce::desktop::KeyPress(VK_F1);
                         return true;
                       },
                       [&] {
                         dlg.EndDialog(5);
                         return true;
                       }},
                      &dlg);
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(script.done(), 4u);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    EXPECT_EQ(menuScreen.cx, row.screen.cx);
    EXPECT_EQ(menuScreen.cy, row.screen.cy);
    EXPECT_EQ(recordingScreen.cx, row.screen.cx) << "the screen does not turn for the recording";
    EXPECT_TRUE(checked) << "the orientation's radio button";
    EXPECT_EQ(previewWidth > previewHeight, !row.turned) << "the preview is the picture as it is stored";

    const std::vector<fs::path> captures = Captures();
    ASSERT_EQ(captures.size(), 1u);
    CptHeader header{};
    const camemu::RgbPicture picture = FirstPicture(captures.front(), &header);
    EXPECT_EQ(header.imageWidth > header.imageHeight, !row.turned) << "stored wider than high unless turned";
    ASSERT_EQ(static_cast<DWORD>(picture.width), header.imageWidth);
    ASSERT_EQ(static_cast<DWORD>(picture.height), header.imageHeight);
    // Camera pixel (x, y) in the stored picture.
    const int cameraWidth = row.turned ? picture.height : picture.width;
    const int cameraHeight = row.turned ? picture.width : picture.height;
    auto cameraAt = [&](int x, int y) { return row.turned ? picture.At(cameraHeight - 1 - y, x) : picture.At(x, y); };
    for (int bar = 0; bar < 8; ++bar) {
      SCOPED_TRACE("bar " + std::to_string(bar));
      const camemu::Rgb seen = cameraAt((2 * bar + 1) * cameraWidth / 16, cameraHeight / 2);
      EXPECT_TRUE(Near(seen, kTestBars[bar])) << seen.r << "," << seen.g << "," << seen.b;
    }
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
}

// The logo band runs across the screen's width with the margin it has on the left, in every mode
// that shows it: no strip of the dialog's grey at its right.
TEST_F(MainDialogScreenTest, TheLogoBandSpansTheScreen) {
  struct Panel {
    const char* label;
    SIZE panel;
  } panels[] = {{"480x640, turned", {480, 640}}, {"800x480", {800, 480}}, {"240x320, turned", {240, 320}}};
  for (const Panel& p : panels) {
    SCOPED_TRACE(p.label);
    UsePanel(p.panel.cx, p.panel.cy);
    TestDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_MainMenu));
    const struct {
      const char* label;
      unsigned mode;
    } modes[] = {{"records list", IM_RecordList}, {"settings menu", IM_SettingsMenu},
                 {"Common page", IM_CommonSettings}, {"About", IM_About}, {"main menu", IM_MainMenu}};
    for (const auto& m : modes) {
      SCOPED_TRACE(m.label);
      dlg.SwitchInterface(m.mode);
      Pump(200);
      CRect window, logo;
      dlg.GetWindowRect(&window);
      dlg.GetDlgItem(IDC_LOGO)->GetWindowRect(&logo);
      EXPECT_EQ(logo.right, window.right - logo.left);
      std::vector<uint16_t> pixels;
      int w = 0, h = 0;
      ce::screen::CopyPixels(&pixels, &w, &h);
      ASSERT_EQ(w, window.Width());
      // A row of the band above the lens and the stripes.
      const size_t row = static_cast<size_t>(logo.top + 5) * w;
      EXPECT_EQ(pixels[row + w - 1 - logo.left], pixels[row + 100]) << "the band's last column";
      EXPECT_NE(pixels[row + w - logo.left], pixels[row + 100]) << "the margin beyond it";
    }
    dlg.DestroyWindow();
  }
}

}  // namespace
