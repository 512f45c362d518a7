// The export of a record's marked segment into one AVI file in a folder chosen in the tree.
#include <ce/commctrl.h>
#include <ce/dialog.h>
#include <ce/user.h>

#include "Config.h"
#include "ConvertVideos.h"
#include "FolderTree.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "RecordsList.h"
#include "Util.h"

namespace {

// ConvertVideos' callback: the context is the progress bar.
void ConvertProgress(DWORD_PTR context, float fraction) {
  UpdateConvertProgress(reinterpret_cast<HWND>(context), fraction);
}

}  // namespace

void UpdateConvertProgress(HWND progressBar, float fraction) {
  const int position = static_cast<int>(fraction * 100.0f);
  SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  UpdateWindow(progressBar);
}

void RecordsList::StartExport() {
  FolderTree tree(m_host);
  tree.SetFolderSelectionMode(0);
  tree.SelectTreeViewPath(GetConfigValue("USR/Application/Export.folder", "\\"));
  m_host.SelectionPurpose() = SP_Export;
  m_host.SwitchInterface(IM_FolderSelect);
}

void RecordsList::FinishExport(bool ok) {
  if (!ok) {
    m_host.SelectionPurpose() = SP_Playback;
    m_host.SwitchInterface(IM_RecordList);
    return;
  }
  const int sel = Selection();
  std::vector<FileInfo>& records = m_host.Records();
  if (sel < 0 || static_cast<size_t>(sel) >= records.size()) {
    if (Ask("MsgBox/SelectRecord", L"Select record first", "MsgBox/Info", L"Info",
            MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
      m_host.SwitchInterface(m_host.SavedMode());
    SetFullScreen(true);
    return;
  }
  const std::string folder = FolderTree(m_host).GetSelectedTreeViewPath() + "\\";
  const std::string source = records[static_cast<size_t>(sel)].name;

  HWND progressBar = GetDlgItem(m_host.DialogWindow(), IDC_PROGRESS_CONVERT);
  if (!CHECK(progressBar)) return;

  m_host.SelectionPurpose() = SP_None;
  SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  UpdateWindow(progressBar);
  m_host.SwitchInterface(IM_Converting);
  // A failed conversion is in the log; the dialog goes on as after a finished one.
  (void)ConvertVideos(source, folder, &ConvertProgress, reinterpret_cast<DWORD_PTR>(progressBar),
                      m_host.MarkStart(), m_host.MarkEnd());

  if (Config* config = Config::GetInstance()) {
    config->WriteAttribute("USR/Application/Export", "folder", folder);
    config->SaveFile(Util::GetAppFolder() + "config.xml", "USR");
  }
  m_host.SelectionPurpose() = SP_Playback;
  m_host.SwitchInterface(IM_RecordList);
}
