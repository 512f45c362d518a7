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
  // The context is the progress bar's HWND, cast to DWORD_PTR where ConvertVideos is called.
  UpdateConvertProgress(reinterpret_cast<HWND>(context), fraction);
}

// Pairs a translation key with the English text used when no translation exists.
struct ExportFailureText {
  const char* key;
  const wchar_t* text;
};

// The box's text for why a conversion failed.
const ExportFailureText& FailureText(ConvertFailure failure) {
  // Function statics, so the returned references stay valid after the call.
  static const ExportFailureText kSource{"MsgBox/ExportSourceFailed", L"Export failed: the recording cannot be read"};
  static const ExportFailureText kEmpty{"MsgBox/ExportEmpty", L"Export failed: the marked part holds no frames"};
  static const ExportFailureText kCreate{"MsgBox/ExportCreateFailed",
                                         L"Export failed: the video file cannot be created in the chosen folder"};
  static const ExportFailureText kWrite{"MsgBox/ExportWriteFailed",
                                        L"Export failed: the video file cannot be written (the medium may be full)"};
  switch (failure) {
    case ConvertFailure::Empty:
      return kEmpty;
    case ConvertFailure::Create:
      return kCreate;
    case ConvertFailure::Write:
      return kWrite;
    // Source, None and any other value all map to the "cannot be read" text.
    default:
      return kSource;
  }
}

}  // namespace

// The fraction is turned into a position out of 100 and truncated: 0.427 gives 42. UpdateWindow
// paints the bar at once instead of waiting for a later WM_PAINT.
void UpdateConvertProgress(HWND progressBar, float fraction) {
  const int position = static_cast<int>(fraction * 100.0f);
  SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  UpdateWindow(progressBar);
}

// The tree lists folders only (mode 0) and opens at the last export folder from the settings, or
// "\\" when none is stored. SP_Export makes the tree's OK lead to FinishExport.
void RecordsList::StartExport() {
  FolderTree tree(m_host);
  tree.SetFolderSelectionMode(0);
  tree.SelectTreeViewPath(GetConfigValue("USR/Application/Export.folder", "\\"));
  m_host.SelectionPurpose() = SP_Export;
  m_host.SwitchInterface(IM_FolderSelect);
}

// Cancel returns to the list with the playback purpose, ready for another record. The list's
// selection is still the record that was played, so it names the source.
void RecordsList::FinishExport(bool ok) {
  if (!ok) {
    m_host.SelectionPurpose() = SP_Playback;
    m_host.SwitchInterface(IM_RecordList);
    return;
  }
  const int sel = SelectedRecordOrAsk();
  if (sel < 0) return;
  std::vector<FileInfo>& records = m_host.Records();
  // A trailing backslash is appended, and the folder is stored in this form on success.
  const std::string folder = FolderTree(m_host).GetSelectedTreeViewPath() + "\\";
  // Copied. The name may be a tab-joined list of files, which is passed whole to ConvertVideos.
  const std::string source = records[static_cast<size_t>(sel)].name;

  HWND progressBar = GetDlgItem(m_host.DialogWindow(), IDC_PROGRESS_CONVERT);
  // Without the bar nothing is exported, and the mode and purpose stay as they are.
  if (!CHECK(progressBar)) return;

  m_host.SelectionPurpose() = SP_None;
  // The bar is reset to 0 and painted before the converting interface appears, so a previous
  // export's position is never shown.
  SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  UpdateWindow(progressBar);
  m_host.SwitchInterface(IM_Converting);
  ConvertFailure failure = ConvertFailure::None;
  if (ConvertVideos(source, folder, &ConvertProgress, reinterpret_cast<DWORD_PTR>(progressBar), m_host.MarkStart(),
                    m_host.MarkEnd(), &failure)) {
    if (Config* config = Config::GetInstance()) {
      config->WriteAttribute("USR/Application/Export", "folder", folder);
      config->SaveFile(Util::GetAppFolder() + "config.xml", "USR");
    }
  } else {
    // The user is told why; a folder nothing was exported to is not remembered.
    const ExportFailureText& text = FailureText(failure);
    Ask(text.key, text.text, "MsgBox/Error", L"Error", MB_ICONHAND);
    SetFullScreen(true);
  }
  // Success and failure both end on the list with the playback purpose.
  m_host.SelectionPurpose() = SP_Playback;
  m_host.SwitchInterface(IM_RecordList);
}
