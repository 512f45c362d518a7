// What the records list, the folder tree and the export need from the dialog that shows them.
//
// The main dialog (CGrabberAppDlg) is the one host of the program: its members FillRecordsList,
// FinishRecordSelection, OnBnClickedButtonPlayback, OnBnClickedButtonDelete, SetFolderSelectionMode,
// SelectTreeViewPath, GetSelectedTreeViewPath, GetTreeViewItemPath, FillTreeViewItem,
// CreateDummyTreeViewItem, FinishFolderSelection and OnTvnItemexpandingTree are defined in
// GrabberAppDlgRecords.cpp and hand over to RecordsList and FolderTree with the dialog as host.
// The dialog's side: the OK and Cancel handlers call FinishFolderSelection / FinishRecordSelection
// by mode, the Playback and Delete buttons call their handlers, the message map sends TVN_ITEMEXPANDING
// of the tree 1013 to OnTvnItemexpandingTree and
// OnInitDialog gives the tree its image list (TreeImage order) and the progress bar its range.
//
// Everything here runs on the UI thread.
#pragma once

#include <ce/types.h>

#include <string>
#include <vector>

#include "GrabberAppDlg.h"

class RecordsHost {
 public:
  virtual ~RecordsHost() = default;

  // The dialog window: parent of the controls 1009 to 1014, owner of the message boxes.
  virtual HWND DialogWindow() = 0;
  virtual unsigned CurrentMode() = 0;
  // The last mode without the transient bit that was left.
  virtual unsigned SavedMode() = 0;
  virtual void SwitchInterface(unsigned mode) = 0;
  virtual void SetFocusSafe(int id) = 0;

  // The dialog's data the lists work on.
  virtual int& SelectionPurpose() = 0;       // SelectionPurposeValue
  virtual std::vector<FileInfo>& Records() = 0;
  virtual double& MarkStart() = 0;           // the last playback's selection marks, seconds
  virtual double& MarkEnd() = 0;
  virtual int& FileSelection() = 0;          // the tree lists 0 folders only, 1 folders and files

  // Plays a tab-separated list of capture files and gives back the selection marks; returns when
  // the playback has ended: S_OK, or why it could not be opened (no selection then). The video
  // routine by default.
  [[nodiscard]] virtual HRESULT PlayRecord(const std::string& clip, double& markStart, double& markEnd);
};
