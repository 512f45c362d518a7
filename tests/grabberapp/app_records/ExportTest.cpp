// The export of a marked segment: ConvertVideos into the folder chosen in the tree with the progress
// bar advancing, the export folder saved, Cancel, a failed conversion told with its reason, and a
// missing selection.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "AviTestSupport.h"
#include "RecordsTestSupport.h"

namespace {

using namespace records_test;

// Start time of the first test recording. The second starts 3 * kSecond after it, so with 30
// frames each the two recordings follow each other without a gap.
const uint64_t kT0 = FileTimeOf(2011, 3, 14, 8, 0, 0);

// Every position the progress bar was given, in order.
std::vector<int>& Positions() {
  // Function-local static, so the subclassed window procedure, a free function with no fixture
  // pointer, can append to it. SetUp and each export case clear it.
  static std::vector<int> positions;
  return positions;
}
// The progress bar's own procedure, as returned by SetWindowLongPtrW in SetUp. NotingProgressProc
// forwards every message to it, so the bar still moves and PBM_GETPOS still answers.
WNDPROC& OriginalProgressProc() {
  static WNDPROC proc = nullptr;
  return proc;
}
// Notes only PBM_SETPOS, taking the new position from wParam. Every message, noted or not, then
// goes on unchanged.
LRESULT CALLBACK NotingProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PBM_SETPOS) Positions().push_back(static_cast<int>(wParam));
  return CallWindowProcW(OriginalProgressProc(), hwnd, message, wParam, lParam);
}

// Each test starts in folder selection for an export of one marked record, with the progress bar's
// positions being noted.
class ExportTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    Positions().clear();
    // The previous procedure must be stored before any message reaches the bar, because
    // NotingProgressProc calls it for every message.
    OriginalProgressProc() = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        Control(IDC_PROGRESS_CONVERT), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotingProgressProc)));
    // Two JPEG recordings of 30 frames at 10 per second that follow each other: one record.
    for (int i = 0; i < 2; ++i) {
      // With i = 0 and 1, the starts are kT0 and kT0 + 3 s, and the last argument is 0, then 30.
      // The list below must then show both files as a single record.
      const avi_test::Recording rec =
          avi_test::JpegRecording(32, 16, 30, 100000, kT0 + static_cast<uint64_t>(i) * 3 * kSecond, i * 30);
      avi_test::WriteRecording(Posix("store/r" + std::to_string(i) + ".cpt").string(), rec);
    }
    MakeFolder("exports");
    host.purpose = SP_Playback;
    // Both files must merge into one row, or the marks set next would not span two files.
    ASSERT_TRUE(RecordsList(host).FillRecordsList("*.cpt"));
    ASSERT_EQ(host.records.size(), 1u);
    // Marks 0.5 and 4.5 lie on either side of the second file's start at 3, so the exported
    // segment needs frames from both recordings.
    host.playbackMarks[0] = 0.5;
    host.playbackMarks[1] = 4.5;
    // Ending the record selection with OK must lead to the folder tree. The switches are cleared
    // so each test sees only the switches it causes.
    RecordsList(host).FinishRecordSelection(true);
    ASSERT_EQ(host.currMode, IM_FolderSelect);
    host.switches.clear();
  }

  // Lists only the folder's own entries, not subfolders, keeping those whose extension is exactly
  // ".avi".
  std::vector<fs::path> AviFiles(const std::string& folder) const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(Posix(folder)))
      if (entry.path().extension() == ".avi") out.push_back(entry.path());
    return out;
  }
  // The file as written to disk. When the file is missing, the stream fails to open and the result
  // is empty.
  std::string SavedConfig() const {
    std::ifstream in(appFolder / "config.xml");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // SelectTreeViewPath leaves nothing selected for an empty path, as the FolderTreeTest "empty"
  // case shows, so the root item is selected by hand.
  void SelectInTree(const std::string& path) {
    FolderTree(host).SelectTreeViewPath(path);
    if (path.empty()) TreeView_SelectItem(Control(IDC_TREE), TreeRoot());
  }
};

// One export goes into a subfolder and one into the root. The stored folder always ends in a
// backslash, so the root is stored as "\\".
TEST_F(ExportTest, ConvertsTheSegmentIntoTheChosenFolderAndRemembersIt) {
  struct Case {
    const char* label;
    const char* treePath;
    const char* folder;  // below the root; the stored folder is its CE form
    const char* stored;
  } cases[] = {{"a folder", "\\exports", "exports", "\\exports\\"}, {"the root", "", ".", "\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case left the host in the records list with SP_Playback, so the export state is
    // set again.
    Positions().clear();
    host.switches.clear();
    host.purpose = SP_Export;
    host.currMode = IM_FolderSelect;
    SelectInTree(c.treePath);

    FolderTree(host).FinishFolderSelection(true);
    // The conversion screen comes first, then the list. Both appear in one call because the
    // conversion runs inside FinishFolderSelection.
    EXPECT_EQ(host.switches, (std::vector<unsigned>{IM_Converting, IM_RecordList}));
    EXPECT_EQ(host.purpose, SP_Playback);
    ASSERT_EQ(AviFiles(c.folder).size(), 1u);
    ASSERT_GE(Positions().size(), 3u) << "reset, at least one step, the end";
    EXPECT_EQ(Positions().front(), 0);
    EXPECT_EQ(Positions().back(), 100);
    // is_sorted allows equal neighbours, so repeated positions pass, but a step back does not.
    EXPECT_TRUE(std::is_sorted(Positions().begin(), Positions().end()));
    EXPECT_EQ(GetConfigValue("USR/Application/Export.folder", "-"), c.stored);
    EXPECT_NE(SavedConfig().find(std::string("folder=\"") + c.stored + "\""), std::string::npos) << SavedConfig();
    // The exported record stays the selected row.
    EXPECT_EQ(ListSelection(), 0);
  }
}

// Without OK, nothing converts, the progress bar is never set, and no config.xml comes into being.
TEST_F(ExportTest, CancelReturnsToTheListAndWritesNothing) {
  FolderTree(host).FinishFolderSelection(false);
  EXPECT_EQ(host.switches, std::vector<unsigned>{IM_RecordList});
  EXPECT_EQ(host.purpose, SP_Playback);
  EXPECT_EQ(ListSelection(), 0);
  EXPECT_TRUE(AviFiles("exports").empty());
  EXPECT_FALSE(fs::exists(appFolder / "config.xml"));
  EXPECT_TRUE(Positions().empty());
}

// A failed conversion tells the user why in a box, leaves no AVI file and does not store the
// folder; the records list comes back as after an export.
TEST_F(ExportTest, AFailedConversionTellsWhyAndKeepsTheFolder) {
  struct Case {
    const char* label;
    std::function<void()> spoil;  // after the folder was chosen
    const wchar_t* reason;
  } cases[] = {
      {"the recordings are gone",
       [&] {
         fs::remove(Posix("store/r0.cpt"));
         fs::remove(Posix("store/r1.cpt"));
       },
       L"Export failed: the recording cannot be read"},
      {"the marks lie after the recordings",
       [&] {
         // Both marks lie past the end of the recordings, which last about 6 s in total.
         host.markStart = 100;
         host.markEnd = 200;
       },
       L"Export failed: the marked part holds no frames"},
      {"the folder is gone", [&] { fs::remove_all(Posix("exports")); },
       L"Export failed: the video file cannot be created in the chosen folder"},
      {"the medium fills up",
       [&] {
         // Writes beyond 4 KiB fail as on a full medium (the signal a larger write would raise ignored).
         std::signal(SIGXFSZ, SIG_IGN);
         // Only the soft limit is lowered; the hard limit stays infinite, so that the reset after
         // the call can raise it again.
         const rlimit small{4096, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       L"Export failed: the video file cannot be written (the medium may be full)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes.clear();
    host.switches.clear();
    host.purpose = SP_Export;
    host.currMode = IM_FolderSelect;
    // Marks are set again each time, because the "marks lie after" case moved them.
    host.markStart = 0.5;
    host.markEnd = 4.5;
    SelectInTree("\\exports");
    c.spoil();
    FolderTree(host).FinishFolderSelection(true);
    // The limit and the signal are reset right after the call, before any ASSERT can leave the
    // test. A file-size limit left in place would break later writes in this and other tests.
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(host.switches, (std::vector<unsigned>{IM_Converting, IM_RecordList}));
    EXPECT_EQ(host.purpose, SP_Playback);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.reason);
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(boxes[0].owner, host.dialog);
    // The "folder is gone" case removed the folder, so it can only be searched when it exists.
    if (fs::exists(Posix("exports"))) {
      EXPECT_TRUE(AviFiles("exports").empty());
    }
    // The "-" default proves the key is absent, not merely empty.
    EXPECT_EQ(GetConfigValue("USR/Application/Export.folder", "-"), "-");
    EXPECT_FALSE(fs::exists(appFolder / "config.xml"));
    // Put back for the next case.
    MakeFolder("exports");
    // The recordings are rewritten because the first case deleted them; rewriting both keeps every
    // case on the same data.
    for (int i = 0; i < 2; ++i) {
      const avi_test::Recording rec =
          avi_test::JpegRecording(32, 16, 30, 100000, kT0 + static_cast<uint64_t>(i) * 3 * kSecond, i * 30);
      avi_test::WriteRecording(Posix("store/r" + std::to_string(i) + ".cpt").string(), rec);
    }
  }
}

// With no row selected, the export asks for one, and the box's answer decides where the interface
// goes.
TEST_F(ExportTest, WithoutASelectedRowTheUserIsAsked) {
  struct Case {
    const char* label;
    int answer;
    unsigned mode;
  } cases[] = {{"OK keeps the tree", IDOK, IM_FolderSelect}, {"Cancel goes to the saved mode", IDCANCEL, IM_MainMenu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host.currMode = IM_FolderSelect;
    host.savedMode = IM_MainMenu;
    host.purpose = SP_Export;
    boxes.clear();
    // The reply the next message box returns.
    answers = {c.answer};
    // -1 clears the row selection.
    SelectRow(-1);
    FolderTree(host).FinishFolderSelection(true);
    EXPECT_EQ(host.currMode, c.mode);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Select record first");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_TRUE(Positions().empty());
  }
}

TEST_F(ExportTest, ProgressIsTheFractionInHundredthsTruncated) {
  struct Case {
    float fraction;
    int position;
  } cases[] = {{0.0f, 0}, {0.016f, 1}, {0.499f, 49}, {0.9999f, 99}, {1.0f, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    UpdateConvertProgress(Control(IDC_PROGRESS_CONVERT), c.fraction);
    EXPECT_EQ(SendMessageW(Control(IDC_PROGRESS_CONVERT), PBM_GETPOS, 0, 0), c.position);
  }
}

}  // namespace
