// The items of a tree view: a forest of items named by handles that stay unique for the process,
// with the item fields of TVITEM, and the list of rows that expanded parents show.
#pragma once

#include <ce/commctrl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ce::controls {

struct TreeItem {
  HTREEITEM handle = nullptr;
  TreeItem* parent = nullptr;  // null for a top-level item
  std::vector<TreeItem*> children;
  std::wstring text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  int cChildren = 0;
  bool childrenSet = false;  // TVIF_CHILDREN given: cChildren decides the button
  LPARAM lParam = 0;

  bool HasChildren() const { return childrenSet ? cChildren != 0 : !children.empty(); }
  bool Expanded() const { return (state & TVIS_EXPANDED) != 0; }
  int Depth() const;
};

class TreeModel {
 public:
  TreeItem* Find(HTREEITEM handle) const;
  // NULL and TVI_ROOT name the top level; any other unknown handle fails (nullptr, ok = false).
  std::vector<TreeItem*>* ChildrenOf(HTREEITEM parent, TreeItem** parentItem);
  // Inserts as TVINSERTSTRUCT says; nullptr for an unknown parent.
  TreeItem* Insert(const TVINSERTSTRUCTW& insert);
  // Removes an item and its descendants.
  void Remove(TreeItem* item);
  void Clear();
  size_t Count() const { return items_.size(); }
  const std::vector<TreeItem*>& Roots() const { return roots_; }
  // The rows shown: the top-level items and, under each expanded item, its children.
  std::vector<TreeItem*> VisibleRows() const;
  // True when every ancestor is expanded.
  static bool IsShown(const TreeItem* item);
  static bool IsDescendant(const TreeItem* ancestor, const TreeItem* item);

 private:
  std::unordered_map<HTREEITEM, std::unique_ptr<TreeItem>> items_;
  std::vector<TreeItem*> roots_;
};

// The item fields of TVITEM's mask into and out of an item.
void ApplyItem(TreeItem* item, const TVITEMW& from);
void ReadItem(const TreeItem* item, TVITEMW* to);
// hItem, state and lParam of an item (or an empty item) for the notifications.
TVITEMW NotifyItem(const TreeItem* item);

}  // namespace ce::controls
