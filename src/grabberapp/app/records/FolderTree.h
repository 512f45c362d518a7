// The folder and file tree of the main dialog (tree view 1013 with its label 1014): the choice of
// the export folder, the storage location and the navigation program. A folder is listed only
// when it is opened; every unlisted folder holds one placeholder child that makes it expandable.
//
// The tree's image list (made by the dialog from bitmap IDB_TREE_IMAGES) holds these images.
#pragma once

#include <ce/commctrl.h>
#include <ce/types.h>

#include <string>

#include "RecordsHost.h"

enum TreeImage : int {
  TI_Folder = 0,
  TI_OpenFolder = 1,  // the selected image of a folder
  TI_Searching = 2,   // the placeholder, and a folder whose listing takes a while
  TI_File = 3,
};

// The lister settings ("USR/Application/Lister.*"), read at the first listing of a run.
struct ListerSettings {
  bool anyFileIsExecutable = false;  // file mode lists every file, not only programs
  bool includeHidden = false;
  bool includeSystem = false;
};
const ListerSettings& GetListerSettings();
// Makes the next listing read the settings again, as at a new start of the program.
void ForgetListerSettings();

// Works on the host's tree 1013 and label 1014; holds no state of its own.
class FolderTree {
 public:
  explicit FolderTree(RecordsHost& host) : m_host(host) {}

  // The tree lists folders only (0) or folders and files (1); the label says which.
  void SetFolderSelectionMode(int fileMode);
  // Rebuilds the tree from the root and opens it along the UTF-8 path, selecting its deepest
  // part that exists.
  void SelectTreeViewPath(const std::string& path);
  // UTF-8 path of the selected item; empty for the root or no selection.
  [[nodiscard]] std::string GetSelectedTreeViewPath();
  // Wide path of an item ("\a\b"; empty for the root).
  [[nodiscard]] std::wstring GetTreeViewItemPath(HTREEITEM item);
  // Lists the folder item's entries in place of its placeholder; the child named exactly name, or
  // null.
  HTREEITEM FillTreeViewItem(HTREEITEM item, const std::wstring& name);
  // Replaces the item's children by the placeholder.
  void CreateDummyTreeViewItem(HTREEITEM item);
  // TVN_ITEMEXPANDING of the tree: a collapse forgets the listing, an expansion of an unlisted
  // folder lists it. Always lets the change go ahead (0).
  LRESULT OnItemExpanding(const NMTREEVIEW& notification);
  // OK (true) or Cancel (false) while IM_FolderSelect is shown.
  void FinishFolderSelection(bool ok);

 private:
  HWND Tree();
  // Inserts a child at the end of the parent's children.
  HTREEITEM InsertItem(HWND treeView, HTREEITEM parent, const std::wstring& text, int image,
                       int selectedImage, LPARAM data);
  static void SetItemImages(HWND treeView, HTREEITEM item, int image, int selectedImage);

  RecordsHost& m_host;
};

