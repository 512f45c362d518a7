// Tree view items: insertion (first, last, sorted, after a sibling), removal, lookup by handle and
// the visible rows.
#include "TreeModel.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

namespace ce::controls {
namespace {

// Handles are never reused, so a stale one finds nothing.
std::atomic<uintptr_t> g_nextHandle{0x100};

// Compares case-insensitively by lowering each character with towlower; a shorter prefix sorts
// first, so "abc" is less than "ABCD".
bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

// Builds the rows in depth-first pre-order: each item, then its subtree if the item is expanded.
// The children of a collapsed item are skipped even when they are themselves expanded.
void AddRows(const std::vector<TreeItem*>& items, std::vector<TreeItem*>* rows) {
  for (TreeItem* item : items) {
    rows->push_back(item);
    if (item->Expanded()) AddRows(item->children, rows);
  }
}

}  // namespace

// Counts the ancestors, so a top-level item has depth 0 and its children have depth 1.
int TreeItem::Depth() const {
  int d = 0;
  for (const TreeItem* p = parent; p; p = p->parent) ++d;
  return d;
}

TreeItem* TreeModel::Find(HTREEITEM handle) const {
  auto it = items_.find(handle);
  return it == items_.end() ? nullptr : it->second.get();
}

std::vector<TreeItem*>* TreeModel::ChildrenOf(HTREEITEM parent, TreeItem** parentItem) {
  *parentItem = nullptr;
  // For the top level, *parentItem stays null, and Insert stores that null as the new item's
  // parent.
  if (!parent || parent == TVI_ROOT) return &roots_;
  TreeItem* p = Find(parent);
  if (!p) return nullptr;
  *parentItem = p;
  return &p->children;
}

TreeItem* TreeModel::Insert(const TVINSERTSTRUCTW& insert) {
  TreeItem* parent = nullptr;
  std::vector<TreeItem*>* siblings = ChildrenOf(insert.hParent, &parent);
  if (!siblings) return nullptr;
  auto owned = std::make_unique<TreeItem>();
  TreeItem* item = owned.get();
  // The process-wide atomic counter gives every new item a handle no other tree view in the
  // process has used.
  item->handle = reinterpret_cast<HTREEITEM>(g_nextHandle.fetch_add(1));
  item->parent = parent;
  ApplyItem(item, insert.item);
  auto at = siblings->end();
  HTREEITEM after = insert.hInsertAfter;
  if (after == TVI_FIRST) {
    at = siblings->begin();
  } else if (after == TVI_SORT) {
    // TVI_SORT inserts before the first sibling whose text sorts strictly after the new text, so
    // equal texts go after existing ones; inserting "b" into [a, B, c] lands between B and c.
    at = std::find_if(siblings->begin(), siblings->end(),
                      [&](const TreeItem* s) { return LessNoCase(item->text, s->text); });
  } else if (after && after != TVI_LAST) {
    auto it = std::find_if(siblings->begin(), siblings->end(), [&](const TreeItem* s) { return s->handle == after; });
    if (it != siblings->end()) at = it + 1;  // an unknown sibling puts the item last
  }
  siblings->insert(at, item);
  // items_ owns every item; roots_ and the children vectors hold only raw pointers into it.
  items_.emplace(item->handle, std::move(owned));
  return item;
}

void TreeModel::Remove(TreeItem* item) {
  while (!item->children.empty()) Remove(item->children.back());
  std::vector<TreeItem*>& siblings = item->parent ? item->parent->children : roots_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  // Erasing the map entry destroys the item, so callers must not use the item pointer after Remove
  // returns.
  items_.erase(item->handle);
}

void TreeModel::Clear() {
  roots_.clear();
  // Clearing items_ destroys every item; roots_ is emptied with it so no pointer to a destroyed
  // item remains.
  items_.clear();
}

std::vector<TreeItem*> TreeModel::VisibleRows() const {
  std::vector<TreeItem*> rows;
  AddRows(roots_, &rows);
  return rows;
}

// A top-level item has no ancestors and so counts as shown.
bool TreeModel::IsShown(const TreeItem* item) {
  for (const TreeItem* p = item->parent; p; p = p->parent)
    if (!p->Expanded()) return false;
  return true;
}

// Only strict ancestors count: an item is not its own descendant, and a null item gives false.
bool TreeModel::IsDescendant(const TreeItem* ancestor, const TreeItem* item) {
  for (const TreeItem* p = item ? item->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

void ApplyItem(TreeItem* item, const TVITEMW& from) {
  if ((from.mask & TVIF_TEXT) && from.pszText) item->text = from.pszText;
  if (from.mask & TVIF_IMAGE) item->image = from.iImage;
  if (from.mask & TVIF_SELECTEDIMAGE) item->selectedImage = from.iSelectedImage;
  if (from.mask & TVIF_PARAM) item->lParam = from.lParam;
  if (from.mask & TVIF_CHILDREN) {
    item->cChildren = from.cChildren;
    item->childrenSet = true;
  }
  if (from.mask & TVIF_STATE) {
    // The selection belongs to the control (TVM_SELECTITEM); the caller sets the other bits.
    UINT mask = from.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
    // Only the bits in the mask change; for example, stateMask TVIS_EXPANDED with state 0
    // collapses the item and keeps every other bit.
    item->state = (item->state & ~mask) | (from.state & mask);
  }
}

void ReadItem(const TreeItem* item, TVITEMW* to) {
  if ((to->mask & TVIF_TEXT) && to->pszText && to->cchTextMax > 0) {
    // The copy is truncated to cchTextMax - 1 characters and then null-terminated, so "folder"
    // into a 4-character buffer comes out as "fol".
    size_t n = std::min(item->text.size(), static_cast<size_t>(to->cchTextMax - 1));
    std::copy_n(item->text.begin(), n, to->pszText);
    to->pszText[n] = 0;
  }
  if (to->mask & TVIF_IMAGE) to->iImage = item->image;
  if (to->mask & TVIF_SELECTEDIMAGE) to->iSelectedImage = item->selectedImage;
  if (to->mask & TVIF_PARAM) to->lParam = item->lParam;
  if (to->mask & TVIF_STATE) to->state = item->state;
  // Without an explicit TVIF_CHILDREN value, the item reports 1 when it has any real children and
  // 0 otherwise.
  if (to->mask & TVIF_CHILDREN) to->cChildren = item->childrenSet ? item->cChildren : (item->children.empty() ? 0 : 1);
}

TVITEMW NotifyItem(const TreeItem* item) {
  TVITEMW out{};
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  if (!item) return out;
  out.hItem = item->handle;
  out.state = item->state;
  // A stateMask of 0xFFFF marks every state bit in the 16-bit range as valid for the receiver.
  out.stateMask = 0xFFFF;
  out.lParam = item->lParam;
  return out;
}

}  // namespace ce::controls
