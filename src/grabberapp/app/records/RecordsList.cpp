// The records list: building it from the storage folder, playing a record back and deleting one.
#include "RecordsList.h"

#include <ce/controls.h>
#include <ce/dialog.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/user.h>

#include <algorithm>
#include <list>

#include "FolderTree.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "StorageLocation.h"
#include "Util.h"

namespace {

// Splits the 64-bit FILETIME value (100 ns units) into its low and high DWORDs, converts it to
// local time, then to calendar fields. Neither conversion's result is checked, so the
// zero-initialised fields come back if one fails.
SYSTEMTIME LocalTime(uint64_t utc) {
  const FILETIME utcTime{static_cast<DWORD>(utc), static_cast<DWORD>(utc >> 32)};
  FILETIME local{};
  SYSTEMTIME time{};
  FileTimeToLocalFileTime(&utcTime, &local);
  FileTimeToSystemTime(&local, &time);
  return time;
}

}  // namespace

// The stable sort keeps the found order among files with equal start times. Trace: A ends at t, B
// starts at t + 10,000,000 (1 s), so the gap is at most kRecordJoinGap and they join. The name
// becomes "A\tB" and the end becomes B's end. If B started 1 s before t, the unsigned difference
// would wrap near 2^64 and B would stay a record of its own.
void JoinRecords(std::vector<FileInfo>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const FileInfo& a, const FileInfo& b) { return a.startTime < b.startTime; });
  size_t j = 0;
  while (j + 1 < records.size()) {
    // Unsigned: a file that starts before the record ends wraps to a huge gap and is not joined.
    const uint64_t gap = records[j + 1].startTime - records[j].endTime;
    if (gap <= kRecordJoinGap) {
      records[j].name += "\t" + records[j + 1].name;
      records[j].endTime = records[j + 1].endTime;
      // j is not advanced after a join, so the next file is compared against the extended end and
      // a chain of short files folds into one record.
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    } else {
      ++j;
    }
  }
}

// The year is printed modulo 100 with %02d, so only its last two digits appear.
std::wstring RecordRowText(const FileInfo& record) {
  const SYSTEMTIME s = LocalTime(record.startTime);
  const SYSTEMTIME e = LocalTime(record.endTime);
  const std::string row =
      Util::StringUtil::format("%02d.%02d.%02d %02d:%02d:%02d - ", s.wDay, s.wMonth, s.wYear % 100, s.wHour,
                               s.wMinute, s.wSecond) +
      Util::StringUtil::format("%02d.%02d.%02d %02d:%02d:%02d", e.wDay, e.wMonth, e.wYear % 100, e.wHour,
                               e.wMinute, e.wSecond);
  return Util::Utf8ToApiString(row);
}

// Null when the dialog has no IDC_LIST_RECORDS; each caller tests the handle before sending
// messages.
HWND RecordsList::List() {
  HWND recordsList = GetDlgItem(m_host.DialogWindow(), IDC_LIST_RECORDS);
  CHECK(recordsList);
  return recordsList;
}

// LB_GETCURSEL gives LB_ERR (-1) when no row is selected, the same value returned here without a
// list.
int RecordsList::Selection() {
  HWND recordsList = List();
  return recordsList ? static_cast<int>(SendMessageW(recordsList, LB_GETCURSEL, 0, 0)) : LB_ERR;
}

// The index is also checked against Records(), so a row with no matching record counts as no
// selection. Cancel in the box returns to the saved mode, OK leaves the list shown. Either way
// full screen is set again and -1 tells the caller to stop.
int RecordsList::SelectedRecordOrAsk() {
  const int sel = Selection();
  if (sel >= 0 && static_cast<size_t>(sel) < m_host.Records().size()) return sel;
  if (Ask("MsgBox/SelectRecord", L"Select record first", "MsgBox/Info", L"Info", MB_OKCANCEL | MB_ICONINFORMATION) ==
      IDCANCEL)
    m_host.SwitchInterface(m_host.SavedMode());
  SetFullScreen(true);
  return -1;
}

// Both strings are looked up by key with the English text as the default. The result is
// MessageBoxW's button id, for example IDCANCEL.
int RecordsList::Ask(const char* textKey, const wchar_t* text, const char* captionKey, const wchar_t* caption,
                     UINT type) {
  Language* language = Language::GetInstance();
  return MessageBoxW(m_host.DialogWindow(), language->Translate(textKey, text).c_str(),
                     language->Translate(captionKey, caption).c_str(), type);
}

// Files are searched before anything is touched, so an empty match, or a missing list, leaves the
// records and the list box as they were. Rows are added in the joined order, which keeps row i
// matching records[i]: Selection, Delete and the export all rely on that.
bool RecordsList::FillRecordsList(const std::string& pattern) {
  const std::list<std::string> files = Util::FindFiles(pattern, GetStorageLocationPath());
  if (files.empty()) return false;
  HWND recordsList = List();
  if (!recordsList) return false;

  SendMessageW(recordsList, LB_RESETCONTENT, 0, 0);
  std::vector<FileInfo>& records = m_host.Records();
  records.clear();
  records.reserve(files.size());
  for (const std::string& file : files) {
    records.emplace_back(file);
    // A file whose FileInfo came out with an empty name is dropped and never reaches the list.
    if (records.back().name.empty()) records.pop_back();
  }
  JoinRecords(records);
  for (const FileInfo& record : records) {
    const std::wstring row = RecordRowText(record);
    SendMessageW(recordsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
  // The first row is preselected, so OK works without the user touching the list.
  SendMessageW(recordsList, LB_SETCURSEL, 0, 0);
  m_host.SwitchInterface(IM_RecordList);
  m_host.SetFocusSafe(IDC_BUTTON_OK);
  return true;
}

void RecordsList::OnBnClickedButtonPlayback() {
  // Set before the fill so OK on the list takes the playback branch. It is reset to SP_None when
  // no file matches.
  m_host.SelectionPurpose() = SP_Playback;
  if (FillRecordsList("*.cpt")) return;
  m_host.SelectionPurpose() = SP_None;
  Ask("MsgBox/NoRecords", L"No captured video files found", "MsgBox/Info", L"Info", MB_ICONINFORMATION);
  SetFullScreen(true);
}

// Cancel clears the purpose and returns to the saved mode. OK dispatches on the purpose set when
// the list was opened.
void RecordsList::FinishRecordSelection(bool ok) {
  if (!ok) {
    m_host.SelectionPurpose() = SP_None;
    m_host.SwitchInterface(m_host.SavedMode());
    return;
  }
  const int sel = SelectedRecordOrAsk();
  if (sel < 0) return;
  std::vector<FileInfo>& records = m_host.Records();
  int& purpose = m_host.SelectionPurpose();
  if (purpose == SP_Playback) {
    purpose = SP_None;
    // The capture interface is shown before PlayRecord, which returns only when the playback has
    // ended.
    m_host.SwitchInterface(IM_Capture);
    // Copied: the list may change while the routine's loop dispatches the dialog's messages.
    const std::string clip = records[static_cast<size_t>(sel)].name;
    // The marks are passed as references into the dialog, so the playback writes MarkStart and
    // MarkEnd there directly.
    const HRESULT played = m_host.PlayRecord(clip, m_host.MarkStart(), m_host.MarkEnd());
    if (FAILED(played)) {
      // Its files are gone or unreadable (a card pulled out): the list stays, and the driver is
      // told why over it.
      m_host.SelectionPurpose() = SP_Playback;
      m_host.SwitchInterface(IM_RecordList);
      Language* language = Language::GetInstance();
      const std::wstring text = language->Translate("MsgBox/PlaybackFailed", L"The record cannot be played") +
                                L" (" + Util::Utf8ToApiString(GetErrorText(played)) + L").";
      MessageBoxW(m_host.DialogWindow(), text.c_str(), language->Translate("MsgBox/Error", L"Error").c_str(),
                  MB_OK | MB_ICONHAND);
      SetFullScreen(true);
    } else if (m_host.MarkStart() < m_host.MarkEnd()) {
      StartExport();
    } else {
      m_host.SelectionPurpose() = SP_Playback;
      m_host.SwitchInterface(IM_RecordList);
    }
  } else if (purpose == SP_Export) {
    // The folder tree is shown as it stands, and the purpose stays SP_Export.
    m_host.SwitchInterface(IM_FolderSelect);
  } else {
    purpose = SP_None;
    m_host.SwitchInterface(IM_MainMenu);
  }
}

// The selection is checked against both the list and the records. The record's name is split on
// tabs, so every file of a joined record is deleted.
void RecordsList::OnBnClickedButtonDelete() {
  const int sel = Selection();
  std::vector<FileInfo>& records = m_host.Records();
  if (sel < 0 || static_cast<size_t>(sel) >= records.size()) {
    Ask("MsgBox/SelectRecord", L"Select record first", "MsgBox/Info", L"Info", MB_ICONINFORMATION);
    SetFullScreen(true);
    return;
  }
  if (Ask("MsgBox/DeleteRecord", L"Delete selected record?", "MsgBox/Warning", L"Warning",
          MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) {
    SetFullScreen(true);
    return;
  }
  SetFullScreen(true);
  const std::vector<std::string> filesNames = Util::SplitString(records[static_cast<size_t>(sel)].name, "\t", 1);
  for (size_t fileIdx = 0; fileIdx < filesNames.size(); ++fileIdx) {
    LOGV("Deleting file: '%s'", Util::Utf8ToCp1251(filesNames[fileIdx]));
    CHECK_API(DeleteFile(Util::Utf8ToApiString(filesNames[fileIdx]).c_str()));
  }
  // The record goes whatever became of its files: one left behind shows up at the next Playback.
  records.erase(records.begin() + sel);
  HWND recordsList = List();
  // The row is removed too, keeping rows and records in step.
  if (recordsList) SendMessageW(recordsList, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  // The last record gone: this takes the Cancel path, clearing the purpose and returning to the
  // saved mode.
  if (records.empty()) FinishRecordSelection(false);
  if (recordsList) {
    const int count = static_cast<int>(SendMessageW(recordsList, LB_GETCOUNT, 0, 0));
    // Keeps the same position or moves to the last row. Deleting row 4 of 5 leaves 4 rows and
    // selects row 3. With no rows left, min gives -1 and LB_SETCURSEL with -1 clears the
    // selection.
    SendMessageW(recordsList, LB_SETCURSEL, static_cast<WPARAM>(std::min(sel, count - 1)), 0);
  }
}
