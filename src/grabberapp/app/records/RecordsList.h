// The records list of the main dialog (list box 1009): records built from the capture files'
// headers, the playback of a record, the export of its marked segment to an AVI file and the
// deletion of a record.
#pragma once

#include <ce/types.h>

#include <string>
#include <vector>

#include "RecordsHost.h"

// A capture file that starts this long or less (100 ns units) after a record's end belongs to it.
constexpr uint64_t kRecordJoinGap = 20000000;

// Sorts the records by start time and joins those that follow each other within kRecordJoinGap;
// overlapping files start a record of their own.
void JoinRecords(std::vector<FileInfo>& records);
// The row of a record: local start and end, "dd.mm.yy hh:mm:ss - dd.mm.yy hh:mm:ss".
std::wstring RecordRowText(const FileInfo& record);

// Works on the host's list 1009 and progress bar 1010; holds no state of its own.
class RecordsList {
 public:
  explicit RecordsList(RecordsHost& host) : m_host(host) {}

  // Fills the records and the list from the storage folder's files matching the pattern and shows
  // the list; false (nothing changed) when no file matches.
  bool FillRecordsList(const std::string& pattern);
  // The Playback Video button: the list, or "No captured video files found".
  void OnBnClickedButtonPlayback();
  // OK (true) or Cancel (false) while IM_RecordList is shown; Cancel also when the last record was
  // deleted.
  void FinishRecordSelection(bool ok);
  // The Delete button: all files of the selected record, after the user's confirmation.
  void OnBnClickedButtonDelete();

  // The export folder's tree for the marked segment of the last playback.
  void StartExport();
  // OK (true) or Cancel (false) in the export folder's tree.
  void FinishExport(bool ok);

 private:
  HWND List();
  // The list's selection, -1 when none (or no list).
  int Selection();
  // The selected record; without one the user is asked to select one first ("Select record
  // first": Cancel goes back to the saved mode, OK stays) and -1 is given.
  int SelectedRecordOrAsk();
  int Ask(const char* textKey, const wchar_t* text, const char* captionKey, const wchar_t* caption, UINT type);

  RecordsHost& m_host;
};
