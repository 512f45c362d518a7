// The main dialog's records list, folder tree and export operations: each hands over to
// RecordsList or FolderTree with the dialog as their host.
#include "FolderTree.h"
#include "GrabberAppDlg.h"
#include "RecordsHost.h"
#include "RecordsList.h"

namespace {

// Adapts the dialog to RecordsHost by handing out references to the dialog's own members, so
// RecordsList and FolderTree read and write the dialog's state directly. PlayRecord is not
// overridden, so the base class's video routine plays records.
class DialogHost final : public RecordsHost {
 public:
  // Only a reference is kept. Each member below builds a host on the stack for the length of one
  // call.
  explicit DialogHost(CGrabberAppDlg& dialog) : m_dialog(dialog) {}

  HWND DialogWindow() override { return m_dialog.GetSafeHwnd(); }
  unsigned CurrentMode() override { return m_dialog.currMode; }
  unsigned SavedMode() override { return m_dialog.savedMode; }
  void SwitchInterface(unsigned mode) override { m_dialog.SwitchInterface(mode); }
  void SetFocusSafe(int id) override { m_dialog.SetFocusSafe(id); }
  // These return references, so callers assign through them: SelectionPurpose() = SP_Playback
  // writes the dialog's SelectionPurpose field itself.
  int& SelectionPurpose() override { return m_dialog.SelectionPurpose; }
  std::vector<FileInfo>& Records() override { return m_dialog.m_records; }
  double& MarkStart() override { return m_dialog.m_markStart; }
  double& MarkEnd() override { return m_dialog.m_markEnd; }
  int& FileSelection() override { return m_dialog.m_fileSelection; }

 private:
  CGrabberAppDlg& m_dialog;
};

}  // namespace

// A fresh host and RecordsList per call is enough, because RecordsList holds only the host
// reference and all data lives in the dialog.
bool CGrabberAppDlg::FillRecordsList(const std::string& pattern) {
  DialogHost host(*this);
  return RecordsList(host).FillRecordsList(pattern);
}

void CGrabberAppDlg::FinishRecordSelection(bool ok) {
  DialogHost host(*this);
  RecordsList(host).FinishRecordSelection(ok);
}

void CGrabberAppDlg::OnBnClickedButtonPlayback() {
  DialogHost host(*this);
  RecordsList(host).OnBnClickedButtonPlayback();
}

void CGrabberAppDlg::OnBnClickedButtonDelete() {
  DialogHost host(*this);
  RecordsList(host).OnBnClickedButtonDelete();
}

void CGrabberAppDlg::SetFolderSelectionMode(int fileMode) {
  DialogHost host(*this);
  FolderTree(host).SetFolderSelectionMode(fileMode);
}

void CGrabberAppDlg::SelectTreeViewPath(const std::string& path) {
  DialogHost host(*this);
  FolderTree(host).SelectTreeViewPath(path);
}

std::string CGrabberAppDlg::GetSelectedTreeViewPath() {
  DialogHost host(*this);
  return FolderTree(host).GetSelectedTreeViewPath();
}

std::wstring CGrabberAppDlg::GetTreeViewItemPath(HTREEITEM item) {
  DialogHost host(*this);
  return FolderTree(host).GetTreeViewItemPath(item);
}

HTREEITEM CGrabberAppDlg::FillTreeViewItem(HTREEITEM item, const std::wstring& name) {
  DialogHost host(*this);
  return FolderTree(host).FillTreeViewItem(item, name);
}

void CGrabberAppDlg::CreateDummyTreeViewItem(HTREEITEM item) {
  DialogHost host(*this);
  FolderTree(host).CreateDummyTreeViewItem(item);
}

void CGrabberAppDlg::FinishFolderSelection(bool ok) {
  DialogHost host(*this);
  FolderTree(host).FinishFolderSelection(ok);
}

// TVN_ITEMEXPANDING carries an NMTREEVIEW, so the header is cast to it. The handler's answer
// reaches the tree only through pResult, and a nonzero answer stops the expansion.
void CGrabberAppDlg::OnTvnItemexpandingTree(NMHDR* pNMHDR, LRESULT* pResult) {
  DialogHost host(*this);
  const LRESULT answer = FolderTree(host).OnItemExpanding(*reinterpret_cast<NMTREEVIEW*>(pNMHDR));
  if (pResult) *pResult = answer;
}
