// The records list: records joined from capture headers, the rows in local time, the Playback
// button, the hand-off of a record to the playback and what follows it, and the deletion.
#include "RecordsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>

#include "RecordsTestSupport.h"

namespace {

using namespace records_test;

// 08:00:00 UTC on 14 March 2011 (09:00:00 on the tests' local clock).
const uint64_t kT0 = FileTimeOf(2011, 3, 14, 8, 0, 0);

// Builds a FileInfo with only the name and the two times set, which is all that JoinRecords and
// RecordRowText read in these tests; times are in 100 ns ticks, as kSecond and the "100 ns" case
// show.
FileInfo Record(const std::string& name, uint64_t start, uint64_t end) {
  FileInfo info;
  info.name = name;
  info.startTime = start;
  info.endTime = end;
  return info;
}

// JoinRecords sorts the files by start and appends a file to the record before it when it starts
// no earlier than that record's end and at most 2 s after it; e.g. end + 2 s joins, end + 2 s + 1
// tick does not, and an overlap of 1 s stays a record of its own.
TEST(JoinRecordsTest, FilesWithinTwoSecondsOfTheRecordsEndJoinIt) {
  const uint64_t end = kT0 + 600 * kSecond;
  // Each case lists the joined names (tab-separated) and each record's end, which is the end of
  // its last file.
  struct Case {
    const char* label;
    std::vector<FileInfo> files;
    std::vector<std::string> names;  // of the records, in order
    std::vector<uint64_t> ends;
  } cases[] = {
      {"two seconds later", {Record("A", kT0, end), Record("B", end + 2 * kSecond, end + 60 * kSecond)},
       {"A\tB"}, {end + 60 * kSecond}},
      {"two seconds and 100 ns later", {Record("A", kT0, end), Record("B", end + 2 * kSecond + 1, end + 60 * kSecond)},
       {"A", "B"}, {end, end + 60 * kSecond}},
      {"right at the end", {Record("A", kT0, end), Record("B", end, end + kSecond)}, {"A\tB"}, {end + kSecond}},
      {"an overlap", {Record("A", kT0, end), Record("B", end - kSecond, end + 60 * kSecond)},
       {"A", "B"}, {end, end + 60 * kSecond}},
      {"a chain of three found out of order",
       {Record("C", end + 2 * kSecond, end + 9 * kSecond), Record("A", kT0, end), Record("B", end + kSecond, end + 2 * kSecond)},
       {"A\tB\tC"}, {end + 9 * kSecond}},
      {"two records of two",
       {Record("D", end + 100 * kSecond, end + 200 * kSecond), Record("B", end, end + 10 * kSecond),
        Record("A", kT0, end), Record("E", end + 201 * kSecond, end + 300 * kSecond)},
       {"A\tB", "D\tE"}, {end + 10 * kSecond, end + 300 * kSecond}},
  };
  // Not const: JoinRecords rewrites the case's vector in place, leaving one FileInfo per record.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    JoinRecords(c.files);
    std::vector<std::string> names;
    std::vector<uint64_t> ends;
    for (const FileInfo& r : c.files) {
      names.push_back(r.name);
      ends.push_back(r.endTime);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(ends, c.ends);
  }
}

// The hook's 60 is the zone offset the existing comment reads as UTC + 1 h; "across local
// midnight" turns 22:59:30 and 23:00:30 UTC on 31.12.05 into 23:59:30 and 00:00:30, so the day,
// month and two-digit year all roll over.
TEST(RecordRowTextTest, LocalDayMonthTwoDigitYearAndTime) {
  ce::ClockHooks hooks{nullptr, [] { return int64_t{0}; }, 60};  // local time = UTC + 1 h
  ce::SetClockHooks(&hooks);
  struct Case {
    const char* label;
    uint64_t start, end;
    const wchar_t* row;
  } cases[] = {
      {"one day", FileTimeOf(2011, 3, 14, 7, 5, 9), FileTimeOf(2011, 3, 14, 7, 41, 0),
       L"14.03.11 08:05:09 - 14.03.11 08:41:00"},
      {"across local midnight", FileTimeOf(2005, 12, 31, 22, 59, 30), FileTimeOf(2005, 12, 31, 23, 0, 30),
       L"31.12.05 23:59:30 - 01.01.06 00:00:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RecordRowText(Record("x", c.start, c.end)), c.row);
  }
  // Clears the hooks so later tests read the default clock; EXPECT failures do not return early,
  // so this line always runs.
  ce::SetClockHooks(nullptr);
}

class RecordsListTest : public RecordsTest {
 protected:
  // A fresh RecordsList for each call: all state the tests check lives in the shared host, so no
  // RecordsList object has to survive between steps.
  RecordsList List() { return RecordsList(host); }
  void ShowList() {
    // The purpose is set first because FinishRecordSelection later decides by it; FillRecordsList
    // then lists the storage folder with the "*.cpt" pattern.
    host.purpose = SP_Playback;
    ASSERT_TRUE(List().FillRecordsList("*.cpt"));
  }
};

TEST_F(RecordsListTest, BuildsRecordsFromTheCaptureHeaders) {
  // a ends at 600 s and b starts at 602 s, exactly 2 s later, so they join; c starts an hour later
  // and stays apart.
  const std::string a = MakeCapture("a.cpt", kT0, kT0 + 600 * kSecond);
  const std::string b = MakeCapture("b.cpt", kT0 + 602 * kSecond, kT0 + 660 * kSecond);
  const std::string c = MakeCapture("c.cpt", kT0 + 3600 * kSecond, kT0 + 3700 * kSecond);
  // The 20 bytes carry the magic but no times, so the header read fails with one assert; other.avi
  // does not match the pattern and produces nothing.
  MakeFile("store/short.cpt", "VEMJ0123456789abcdef");  // no room for the times
  MakeFile("store/other.avi", "not listed");

  ShowList();
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_EQ(host.records[0].name, a + "\t" + b);
  EXPECT_EQ(host.records[0].startTime, kT0);
  EXPECT_EQ(host.records[0].endTime, kT0 + 660 * kSecond);
  EXPECT_EQ(host.records[1].name, c);
  // Local rows are UTC + 1 h: the joined record runs 660 s, giving 09:00:00 - 09:11:00, and c's
  // 100 s give 10:00:00 - 10:01:40.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"14.03.11 09:00:00 - 14.03.11 09:11:00",
                                               L"14.03.11 10:00:00 - 14.03.11 10:01:40"}));
  EXPECT_EQ(ListSelection(), 0);
  EXPECT_EQ(host.switches, std::vector<unsigned>{IM_RecordList});
  EXPECT_EQ(host.focus, std::vector<int>{IDC_BUTTON_OK});

  const std::vector<std::string> asserts = Asserts();
  ASSERT_EQ(asserts.size(), 1u);
  // rfind with position 0 checks that the assert text starts with the failed expression; the error
  // text after it is left unchecked.
  EXPECT_EQ(asserts[0].rfind("fread(&startTime, sizeof startTime, 1, videoFile) == 1 failed: ", 0), 0u) << asserts[0];
  EXPECT_NE(asserts[0].find(". Condition: fread(&startTime, sizeof startTime, 1, videoFile) == 1"), std::string::npos);
}

// A file another program renamed or removed between the listing and the read of its header is no
// failure: it is left out with one line that names it.
std::string g_goneCapture;
// The hook runs after the folder is listed and before any header is read, so b is in the listing
// but gone at the read; the lambda captures nothing, so the path reaches it through g_goneCapture.
TEST_F(RecordsListTest, AFileGoneSinceTheListingIsLeftOut) {
  const std::string a = MakeCapture("a.cpt", kT0, kT0 + 600 * kSecond);
  g_goneCapture = MakeCapture("b.cpt", kT0 + 3600 * kSecond, kT0 + 3700 * kSecond);
  Util::SetAfterListingHook([](const std::list<std::string>&) {
    fs::remove(ce::ToPosixPath(Util::Utf8ToApiString(g_goneCapture)));
  });
  ShowList();
  Util::SetAfterListingHook(nullptr);
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.records[0].name, a);
  // A FileInfo built from a path whose file is missing comes out with an empty name, which is how
  // a gone file is told apart from a damaged one: no assert, only the log line.
  FileInfo missing("\\store\\gone.cpt");
  EXPECT_TRUE(missing.name.empty());
  EXPECT_EQ(Asserts(), std::vector<std::string>{});
  const std::vector<std::string> lines = logs->messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find(g_goneCapture) != std::string::npos; }),
            1)
      << logs->text();
}

// A header time that has no local time (near the top of the range, the zone ahead of UTC) is a
// damaged header: the file is logged and left out, and the rows of the others are shown.
TEST_F(RecordsListTest, HeaderTimesWithoutALocalTimeAreLeftOut) {
  const std::string good = MakeCapture("good.cpt", kT0, kT0 + 60 * kSecond);
  // A start near the top of the signed 64-bit range has no local time once an hour is added, and
  // ends.cpt fails the same check on its end alone; each gives its own HasLocalTime assert.
  const std::string far = MakeCapture("far.cpt", 0x7FFFFFFFFFFFF000ULL, 0x7FFFFFFFFFFFF000ULL);
  const std::string ends = MakeCapture("ends.cpt", kT0 + 3600 * kSecond, ~0ULL);
  ShowList();
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.records[0].name, good);
  EXPECT_EQ(Rows(), std::vector<std::wstring>{L"14.03.11 09:00:00 - 14.03.11 09:01:00"});
  const std::vector<std::string> asserts = Asserts();
  ASSERT_EQ(asserts.size(), 2u);
  for (const std::string& file : {far, ends}) {
    SCOPED_TRACE(file);
    EXPECT_NE(std::find(asserts.begin(), asserts.end(),
                        "Incorrect file header: '" + file +
                            "'. Condition: CaptureFile::HasLocalTime(startTime) && "
                            "CaptureFile::HasLocalTime(endTime)"),
              asserts.end());
  }
}

// Unlike an empty folder (next test), a folder whose files are all unreadable still switches to
// the list, which is shown with no rows.
TEST_F(RecordsListTest, OnlyUnreadableFilesShowAnEmptyList) {
  MakeFile("store/bad.cpt", "VEMJ");
  ShowList();
  EXPECT_TRUE(host.records.empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(host.currMode, IM_RecordList);
}

// The Playback button fills nothing when no capture file exists: one info box, no mode switch, and
// the purpose stays SP_None.
TEST_F(RecordsListTest, PlaybackWithoutRecordsTellsTheUserAndStaysInTheMenu) {
  struct Case {
    const char* label;
    bool removeStorage;
  } cases[] = {{"an empty storage folder", false}, {"no storage folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes.clear();
    // The second case removes the storage folder itself, so the listing of a missing folder must
    // end in the same box.
    if (c.removeStorage) fs::remove_all(Posix("store"));
    List().OnBnClickedButtonPlayback();
    EXPECT_EQ(host.purpose, SP_None);
    EXPECT_TRUE(host.switches.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No captured video files found");
    EXPECT_EQ(boxes[0].caption, L"Info");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
  }
}

TEST_F(RecordsListTest, PlaybackButtonShowsTheListForPlayback) {
  MakeCapture("a.cpt", kT0, kT0 + kSecond);
  List().OnBnClickedButtonPlayback();
  EXPECT_EQ(host.purpose, SP_Playback);
  EXPECT_EQ(host.currMode, IM_RecordList);
  EXPECT_TRUE(boxes.empty());
}

// a ends at 600 s and b starts at 601 s, so they play as one tab-joined clip; c is a second
// record.
TEST_F(RecordsListTest, AcceptedRowIsPlayedWithItsFilesAndWithoutMarksReturnsToTheList) {
  const std::string a = MakeCapture("a.cpt", kT0, kT0 + 600 * kSecond);
  const std::string b = MakeCapture("b.cpt", kT0 + 601 * kSecond, kT0 + 660 * kSecond);
  const std::string c = MakeCapture("c.cpt", kT0 + 3600 * kSecond, kT0 + 3700 * kSecond);
  ShowList();
  SelectRow(0);
  // Cleared so the expectations below see only the switches made by the hand-off: IM_Capture for
  // the playback, then back to IM_RecordList.
  host.switches.clear();

  List().FinishRecordSelection(true);
  EXPECT_EQ(host.played, std::vector<std::string>{a + "\t" + b});
  // The purpose is SP_None while the clip plays and is restored to SP_Playback afterwards, with
  // the accepted row still selected.
  EXPECT_EQ(host.purposeDuringPlayback, SP_None);
  EXPECT_EQ(host.switches, (std::vector<unsigned>{IM_Capture, IM_RecordList}));
  EXPECT_EQ(host.purpose, SP_Playback);
  EXPECT_EQ(ListSelection(), 0);

  SelectRow(1);
  List().FinishRecordSelection(true);
  EXPECT_EQ(host.played.back(), c);
  EXPECT_EQ(ListSelection(), 1);
}

TEST_F(RecordsListTest, AMarkedSegmentLeadsToTheExportFolderTree) {
  MakeCapture("a.cpt", kT0, kT0 + 600 * kSecond);
  MakeFolder("exports/avi");
  MountSettings("<Export folder=\"\\exports\\avi\\\"/>");
  ShowList();
  // Two marks that differ stand for a marked segment; FinishRecordSelection copies them to
  // markStart and markEnd and leads to the export folder tree.
  host.playbackMarks[0] = 2.5;
  host.playbackMarks[1] = 7.0;

  List().FinishRecordSelection(true);
  EXPECT_EQ(host.markStart, 2.5);
  EXPECT_EQ(host.markEnd, 7.0);
  EXPECT_EQ(host.purpose, SP_Export);
  EXPECT_EQ(host.currMode, IM_FolderSelect);
  EXPECT_EQ(host.fileSelection, 0);
  // The tree opens at the export folder from the mounted settings, without the settings' trailing
  // backslash.
  EXPECT_EQ(FolderTree(host).GetSelectedTreeViewPath(), "\\exports\\avi");
  WCHAR label[64] = {};
  GetWindowTextW(Control(IDC_STATIC_TREE), label, 64);
  EXPECT_STREQ(label, L"Select folder:");
}

TEST_F(RecordsListTest, OkWithoutASelectedRowAsksAndCancelReturns) {
  MakeCapture("a.cpt", kT0, kT0 + kSecond);
  struct Case {
    const char* label;
    int answer;
    unsigned mode;
  } cases[] = {{"OK stays in the list", IDOK, IM_RecordList}, {"Cancel returns to the saved mode", IDCANCEL, IM_MainMenu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Set before ShowList so the list saves IM_MainMenu as the mode that Cancel in the box returns
    // to.
    host.currMode = IM_MainMenu;
    boxes.clear();
    ShowList();
    // -1 clears the selection, so OK finds no row and shows the OK/Cancel box instead of playing
    // anything.
    SelectRow(-1);
    answers = {c.answer};
    List().FinishRecordSelection(true);
    EXPECT_EQ(host.currMode, c.mode);
    EXPECT_TRUE(host.played.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Select record first");
    EXPECT_EQ(boxes[0].caption, L"Info");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
  }
}

// OK plays only with SP_Playback: while exporting it goes on to the folder tree and keeps
// SP_Export; without a purpose, like Cancel, it returns to the main menu with SP_None.
TEST_F(RecordsListTest, CancelAndOtherPurposes) {
  MakeCapture("a.cpt", kT0, kT0 + kSecond);
  struct Case {
    const char* label;
    bool ok;
    int purpose;
    unsigned mode;
    int purposeAfter;
  } cases[] = {
      {"Cancel", false, SP_Playback, IM_MainMenu, SP_None},
      {"OK while exporting", true, SP_Export, IM_FolderSelect, SP_Export},
      {"OK without a purpose", true, SP_None, IM_MainMenu, SP_None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host.currMode = IM_MainMenu;
    ShowList();
    host.purpose = c.purpose;
    List().FinishRecordSelection(c.ok);
    EXPECT_EQ(host.currMode, c.mode);
    EXPECT_EQ(host.purpose, c.purposeAfter);
    EXPECT_TRUE(host.played.empty());
  }
}

// The row left selected after a deletion is the one that took the deleted row's place, or the new
// last row, or none (-1) when the list is empty, which also returns to the main menu.
TEST_F(RecordsListTest, DeletionRemovesEveryFileOfTheRecordAndSelectsTheNextRow) {
  struct Case {
    const char* label;
    int records;
    int row;
    int selectedAfter;
    unsigned mode;
  } cases[] = {
      {"the middle of three", 3, 1, 1, IM_RecordList},
      {"the last of three", 3, 2, 1, IM_RecordList},
      {"the only one", 1, 0, -1, IM_MainMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty folder, so no files or records carry over from the one
    // before.
    fs::remove_all(Posix("store"));
    host.currMode = IM_MainMenu;
    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < c.records; ++i) {
      const uint64_t start = kT0 + static_cast<uint64_t>(i) * 3600 * kSecond;
      const std::string n = std::to_string(i);
      // The second file starts 1 s after the first ends, so each record joins two files; records
      // are an hour apart.
      files.push_back({MakeCapture(n + "a.cpt", start, start + 10 * kSecond),
                       MakeCapture(n + "b.cpt", start + 11 * kSecond, start + 20 * kSecond)});
    }
    ShowList();
    const std::vector<std::wstring> rows = Rows();
    SelectRow(c.row);
    boxes.clear();

    // No answer is queued here, and the test expects the confirmation to go through and the record
    // to be deleted.
    List().OnBnClickedButtonDelete();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Delete selected record?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    for (int i = 0; i < c.records; ++i)
      for (const std::string& f : files[static_cast<size_t>(i)])
        EXPECT_EQ(fs::exists(ce::ToPosixPath(Util::Utf8ToApiString(f))), i != c.row) << f;
    std::vector<std::wstring> left = rows;
    left.erase(left.begin() + c.row);
    EXPECT_EQ(Rows(), left);
    EXPECT_EQ(host.records.size(), left.size());
    EXPECT_EQ(ListSelection(), c.selectedAfter);
    EXPECT_EQ(host.currMode, c.mode);
  }
}

// a, b and c are 1 s apart and form one record; d is a second record that must remain.
TEST_F(RecordsListTest, DeletionGoesOnPastAFileThatIsGone) {
  const std::string a = MakeCapture("a.cpt", kT0, kT0 + 10 * kSecond);
  const std::string b = MakeCapture("b.cpt", kT0 + 11 * kSecond, kT0 + 20 * kSecond);
  const std::string c = MakeCapture("c.cpt", kT0 + 21 * kSecond, kT0 + 30 * kSecond);
  MakeCapture("d.cpt", kT0 + 3600 * kSecond, kT0 + 3700 * kSecond);
  ShowList();
  ASSERT_EQ(host.records.size(), 2u);
  // Removed after the listing, so the record still names b when it is deleted.
  fs::remove(ce::ToPosixPath(Util::Utf8ToApiString(b)));

  List().OnBnClickedButtonDelete();
  EXPECT_FALSE(fs::exists(ce::ToPosixPath(Util::Utf8ToApiString(a))));
  EXPECT_FALSE(fs::exists(ce::ToPosixPath(Util::Utf8ToApiString(c))));
  EXPECT_EQ(host.records.size(), 1u);
  EXPECT_EQ(Rows().size(), 1u);
  const std::vector<std::string> asserts = Asserts();
  ASSERT_EQ(asserts.size(), 1u);
  // The failed delete of b gives exactly one assert, and the loop still deletes a and c and drops
  // the record.
  EXPECT_EQ(asserts[0].rfind("DeleteFile(Util::Utf8ToApiString(filesNames[fileIdx]).c_str()) failed: ", 0), 0u)
      << asserts[0];
  EXPECT_NE(asserts[0].find(". Condition: DeleteFileW(Util::Utf8ToApiString(filesNames[fileIdx]).c_str())"),
            std::string::npos);
  const std::string log = logs->text();
  EXPECT_NE(log.find("Deleting file: '" + a + "'"), std::string::npos);
  EXPECT_NE(log.find("Deleting file: '" + c + "'"), std::string::npos);
}

TEST_F(RecordsListTest, DeletionAsksFirstAndNeedsASelectedRow) {
  const std::string a = MakeCapture("a.cpt", kT0, kT0 + 10 * kSecond);
  ShowList();
  // Cancel in the confirmation deletes nothing and keeps the row.
  answers = {IDCANCEL};
  List().OnBnClickedButtonDelete();
  EXPECT_TRUE(fs::exists(ce::ToPosixPath(Util::Utf8ToApiString(a))));
  EXPECT_EQ(Rows().size(), 1u);

  SelectRow(-1);
  boxes.clear();
  List().OnBnClickedButtonDelete();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Select record first");
  // With no row selected the box has only an information icon, with no OK/Cancel, and nothing is
  // deleted.
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_TRUE(fs::exists(ce::ToPosixPath(Util::Utf8ToApiString(a))));
  EXPECT_EQ(host.records.size(), 1u);
}

}  // namespace
