// The lazily listed folder and file tree of the main dialog.
#include "FolderTree.h"

#include <ce/dialog.h>
#include <ce/files.h>
#include <ce/user.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <vector>

#include "Config.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "Profiler.h"
#include "RecordsList.h"
#include "Util.h"

namespace {

// After this long in one folder's search its icon shows that the program is busy.
constexpr LONGLONG kBusyAfterMs = 1000;
// Size of the buffer GetTreeViewItemPath reads each item's text into; TreeView_GetItem cuts a
// longer text to 259 units plus the terminator.
constexpr int kMaxItemText = 260;

// A function-local static: empty until GetListerSettings first fills it, and emptied again by
// ForgetListerSettings.
std::optional<ListerSettings>& ListerSettingsSlot() {
  static std::optional<ListerSettings> settings;
  return settings;
}

// Case-insensitive order, unit by unit; a prefix comes before the longer name.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  // Each unit is folded with towlower before comparing, so "abc" comes before "ABD" ('c' < 'd')
  // and "ab" before "Abc". Names equal up to case are neither less, so std::sort may put them in
  // either order.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

std::wstring Translated(const char* key, const wchar_t* defaultText) {
  return Language::GetInstance()->Translate(key, defaultText);
}

}  // namespace

// The three config values are read on the first call only; every later call returns the same
// cached object until ForgetListerSettings clears the slot.
const ListerSettings& GetListerSettings() {
  std::optional<ListerSettings>& slot = ListerSettingsSlot();
  if (!slot) {
    ListerSettings s;
    s.anyFileIsExecutable = GetConfigValue("USR/Application/Lister.anyFileIsExecutable", false);
    s.includeHidden = GetConfigValue("USR/Application/Lister.includeHidden", false);
    s.includeSystem = GetConfigValue("USR/Application/Lister.includeSystem", false);
    slot = s;
  }
  return *slot;
}

void ForgetListerSettings() { ListerSettingsSlot().reset(); }

// Only the text after the last dot counts, compared without case: "a.tar.EXE" and ".exe" give
// true, while "run.exe.bak" and a name with no dot give false.
bool IsExecutableFile(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring extension = name.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L"exe";
}

// Null when the host dialog has no IDC_TREE item; every caller returns early on null.
HWND FolderTree::Tree() {
  HWND treeView = GetDlgItem(m_host.DialogWindow(), IDC_TREE);
  CHECK(treeView);
  return treeView;
}

// The text is copied because pszText is a non-const pointer. data 1 marks a real entry and 0 the
// placeholder, which is what OnItemExpanding tests.
HTREEITEM FolderTree::InsertItem(HWND treeView, HTREEITEM parent, const std::wstring& text, int image,
                                 int selectedImage, LPARAM data) {
  std::wstring buffer = text;
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.pszText = buffer.data();
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.lParam = data;
  return TreeView_InsertItem(treeView, &insert);
}

void FolderTree::SetItemImages(HWND treeView, HTREEITEM item, int image, int selectedImage) {
  TVITEM change{};
  change.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  change.hItem = item;
  change.iImage = image;
  change.iSelectedImage = selectedImage;
  TreeView_SetItem(treeView, &change);
}

// Must run before the host switches to IM_FolderSelect. The value written here is read by
// FillTreeViewItem, to decide whether files are listed, and by FinishFolderSelection.
void FolderTree::SetFolderSelectionMode(int fileMode) {
  const unsigned currMode = m_host.CurrentMode();
  CHECK(currMode != IM_FolderSelect);
  m_host.FileSelection() = fileMode;
  HWND label = GetDlgItem(m_host.DialogWindow(), IDC_STATIC_TREE);
  if (!CHECK(label)) return;
  const std::wstring text = fileMode ? Translated("ExportMenu/SelectFile", L"Select file:")
                                     : Translated("ExportMenu/SelectFolder", L"Select folder:");
  SetWindowTextW(label, text.c_str());
}

// The root is the text "\" with data 1. For "/home/a", the loop builds "\home" and then "\home\a",
// lists each level and descends into the child of that name. It stops at the first part that
// exists neither as a folder nor as a file, or that the listing did not show.
void FolderTree::SelectTreeViewPath(const std::string& path) {
  HWND treeView = Tree();
  if (!treeView) return;
  TreeView_DeleteAllItems(treeView);
  HTREEITEM item = InsertItem(treeView, TVI_ROOT, L"\\", TI_Folder, TI_OpenFolder, 1);
  CreateDummyTreeViewItem(item);

  std::wstring full;
  for (const std::string& part : Util::SplitString(path, "\\/", 1)) {
    const std::wstring name = Util::Utf8ToApiString(part);
    full += L"\\" + name;
    const DWORD attributes = GetFileAttributesW(full.c_str());
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!isFolder && !Util::FileExists(Util::ApiStringToUtf8(full))) break;
    item = FillTreeViewItem(item, name);
    TreeView_SelectItem(treeView, item);
    if (!item) break;
  }
}

// Empty when the root is selected, because the root's "\" text is skipped.
std::string FolderTree::GetSelectedTreeViewPath() {
  HWND treeView = Tree();
  if (!treeView) return std::string();
  return Util::ApiStringToUtf8(GetTreeViewItemPath(TreeView_GetSelection(treeView)));
}

// Walks from the item up to the root, putting each text in front: item "b" under "a" gives "\a\b".
// A failed read stops the walk with only the lower part built.
std::wstring FolderTree::GetTreeViewItemPath(HTREEITEM item) {
  std::wstring path;
  HWND treeView = Tree();
  if (!treeView) return path;
  for (HTREEITEM at = item; at; at = TreeView_GetParent(treeView, at)) {
    WCHAR text[kMaxItemText] = {};
    TVITEM currItem{};
    currItem.mask = TVIF_HANDLE | TVIF_TEXT;
    currItem.hItem = at;
    currItem.pszText = text;
    currItem.cchTextMax = kMaxItemText;
    if (!CHECK(TreeView_GetItem(treeView, &currItem))) break;
    if (std::wstring(text) != L"\\") path = L"\\" + std::wstring(text) + path;
  }
  return path;
}

// old is the first child, the placeholder on an unlisted folder. The new children are inserted
// after it and it is deleted only at the end, so the folder never shows as empty while it is being
// listed.
HTREEITEM FolderTree::FillTreeViewItem(HTREEITEM item, const std::wstring& name) {
  if (!CHECK(item)) return nullptr;
  HWND treeView = Tree();
  if (!treeView) return nullptr;
  const HTREEITEM old = TreeView_GetChild(treeView, item);
  const LONGLONG t0 = GetTickMs();
  const ListerSettings& lister = GetListerSettings();
  const bool fileMode = m_host.FileSelection() != 0;

  // Searched while the tree still shows the placeholder; the busy image tells the user that a
  // slow medium is being read.
  const std::wstring folder = GetTreeViewItemPath(item) + L"\\";
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  bool busyShown = false;
  WIN32_FIND_DATA found{};
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring entry = found.cFileName;
      // Hidden and system entries are left out unless the lister settings include them; files are
      // gathered only in file mode.
      const DWORD attributes = GetFileAttributesW((folder + entry).c_str());
      const bool skipped = ((attributes & FILE_ATTRIBUTE_HIDDEN) && !lister.includeHidden) ||
                           ((attributes & FILE_ATTRIBUTE_SYSTEM) && !lister.includeSystem);
      if (!skipped) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
          // "." and ".." are left out, so a folder never lists itself or its parent.
          if (entry != L"." && entry != L"..") folders.push_back(entry);
        } else if (fileMode && (lister.anyFileIsExecutable || IsExecutableFile(entry))) {
          files.push_back(entry);
        }
      }
      if (!busyShown && GetTickMs() - t0 > kBusyAfterMs) {
        busyShown = true;
        SetItemImages(treeView, item, TI_Searching, TI_Searching);
        UpdateWindow(treeView);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  // Redraw stays off from the bulk insertion until the placeholder is removed.
  SendMessageW(treeView, WM_SETREDRAW, FALSE, 0);
  HTREEITEM result = nullptr;
  // Folders come first and then files, each sorted with NameLess. The name match is exact and
  // case-sensitive, so a name differing only in case gives null.
  std::sort(folders.begin(), folders.end(), NameLess);
  for (const std::wstring& entry : folders) {
    HTREEITEM child = InsertItem(treeView, item, entry, TI_Folder, TI_OpenFolder, 1);
    CreateDummyTreeViewItem(child);
    if (!name.empty() && entry == name) result = child;
  }
  std::sort(files.begin(), files.end(), NameLess);
  for (const std::wstring& entry : files) {
    HTREEITEM child = InsertItem(treeView, item, entry, TI_File, TI_File, 1);
    if (!name.empty() && entry == name) result = child;
  }
  if (old) TreeView_DeleteItem(treeView, old);
  SendMessageW(treeView, WM_SETREDRAW, TRUE, 0);
  if (busyShown) SetItemImages(treeView, item, TI_Folder, TI_OpenFolder);
  return result;
}

// Keeps taking the first child until none is left. It stops if a delete fails, since the same
// child would otherwise come back forever. The placeholder gets data 0.
void FolderTree::CreateDummyTreeViewItem(HTREEITEM item) {
  if (!CHECK(item)) return;
  HWND treeView = Tree();
  if (!treeView) return;
  while (HTREEITEM child = TreeView_GetChild(treeView, item)) {
    if (!TreeView_DeleteItem(treeView, child)) break;
  }
  InsertItem(treeView, item, Translated("GUI/Searching", L"searching..."), TI_Searching, TI_Searching, 0);
}

// A collapse drops the listing, so the next expansion reads the folder fresh. An expansion lists
// the folder only when its first child is the placeholder (data 0), so a folder already listed is
// not read again.
LRESULT FolderTree::OnItemExpanding(const NMTREEVIEW& notification) {
  HTREEITEM item = notification.itemNew.hItem;
  if (notification.action == TVE_COLLAPSE) {
    CreateDummyTreeViewItem(item);
  } else if (notification.action == TVE_EXPAND) {
    HWND treeView = Tree();
    HTREEITEM first = treeView ? TreeView_GetChild(treeView, item) : nullptr;
    if (first) {
      TVITEM child{};
      child.mask = TVIF_HANDLE | TVIF_PARAM;
      child.hItem = first;
      if (TreeView_GetItem(treeView, &child) && child.lParam == 0) FillTreeViewItem(item, std::wstring());
    }
  }
  return 0;
}

void FolderTree::FinishFolderSelection(bool ok) {
  // OK in file mode needs the selected path to be an existing file. Otherwise an error box is
  // shown and the return keeps the selection screen up.
  if (ok && m_host.FileSelection() && !Util::FileExists(GetSelectedTreeViewPath())) {
    MessageBoxW(m_host.DialogWindow(), Translated("MsgBox/SelectFile", L"Please select a file").c_str(),
                Translated("MsgBox/Error", L"Error").c_str(), MB_ICONHAND);
    SetFullScreen(true);
    return;
  }
  // An export hands both OK and Cancel to RecordsList. Any other purpose is cleared on Cancel, and
  // the host then switches back to its saved mode.
  if (m_host.SelectionPurpose() == SP_Export) {
    RecordsList(m_host).FinishExport(ok);
    return;
  }
  if (!ok) m_host.SelectionPurpose() = SP_None;
  m_host.SwitchInterface(m_host.SavedMode());
}
