// The tree view: lazy listing through TVN_ITEMEXPANDING (as a folder tree does it), refusals,
// selection with its notifications, item messages and navigation, and image lists.
#include "ControlTestSupport.h"

namespace {

// The notifications the tree with id 13 sends in WM_NOTIFY.
const Note kExpanding{WM_NOTIFY, 13, TVN_ITEMEXPANDING}, kExpanded{WM_NOTIFY, 13, TVN_ITEMEXPANDED},
    kSelChanging{WM_NOTIFY, 13, TVN_SELCHANGING}, kSelChanged{WM_NOTIFY, 13, TVN_SELCHANGED};

class TreeViewTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // A tree under id 13 with buttons and lines at the root, so the expand buttons TapButton aims
    // at are drawn.
    tree_ = Make(WC_TREEVIEWW, L"", TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 13, 10, 10, 200, 200);
    // The parent's handler reads every notification as an NMTREEVIEWW and records its action. It
    // answers 0 unless told otherwise. Expanding is refused when refuseExpanding_ is set, and
    // otherwise lists the folder on expand or unlists it on collapse; TVN_SELCHANGING answers
    // refuseSelection_.
    onNotify = [this](NMHDR* hdr, LRESULT* result) {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
      actions_.push_back(nm->action);
      *result = 0;
      if (hdr->code == TVN_ITEMEXPANDING) {
        if (refuseExpanding_) *result = TRUE;
        else if (nm->action == TVE_EXPAND) List(nm->itemNew.hItem);
        else Unlist(nm->itemNew.hItem);
      }
      if (hdr->code == TVN_SELCHANGING) *result = refuseSelection_;
      return true;
    };
  }

  // Every item gets image 0 and selected image 1, which the image-list test relies on.
  HTREEITEM Insert(HTREEITEM parent, const wchar_t* text, LPARAM data, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<wchar_t*>(text);
    ins.item.lParam = data;
    ins.item.iImage = 0;
    ins.item.iSelectedImage = 1;
    return TreeView_InsertItem(tree_, &ins);
  }
  // A folder that has not been listed holds one placeholder with data 0.
  HTREEITEM Folder(HTREEITEM parent, const wchar_t* name) {
    // Data 1 marks a folder, as opposed to the placeholder's 0.
    HTREEITEM item = Insert(parent, name, 1);
    Insert(item, L"searching...", 0);
    return item;
  }
  // Lists a folder while it expands: the placeholder goes, the folder's entries come.
  void List(HTREEITEM folder) {
    HTREEITEM first = TreeView_GetChild(tree_, folder);
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = first;
    // Lists only while the first child is the placeholder (data 0), so a folder already listed is
    // left as it is.
    if (!first || !TreeView_GetItem(tree_, &item) || item.lParam != 0) return;
    // Counts listings so a test can check that a reopened folder was listed again.
    ++listings_;
    SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    // Each entry becomes a folder with its own placeholder, so it can be expanded and listed in
    // turn.
    for (const wchar_t* name : entries_) Folder(folder, name);
    // The placeholder is deleted only after the entries have been added.
    TreeView_DeleteItem(tree_, first);
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
  }
  void Unlist(HTREEITEM folder) {
    while (HTREEITEM child = TreeView_GetChild(tree_, folder)) TreeView_DeleteItem(tree_, child);
    Insert(folder, L"searching...", 0);
  }
  std::wstring Text(HTREEITEM h) {
    wchar_t buffer[32] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = h;
    item.pszText = buffer;
    item.cchTextMax = 32;
    return TreeView_GetItem(tree_, &item) ? buffer : L"<none>";
  }
  UINT State(HTREEITEM h) {
    TVITEMW item{};
    item.mask = TVIF_STATE;
    item.hItem = h;
    // Asks for every state bit. The result of the read is ignored, so an unknown handle reports
    // the zeroed state 0.
    item.stateMask = 0xFFFF;
    TreeView_GetItem(tree_, &item);
    return item.state;
  }
  std::vector<std::wstring> Children(HTREEITEM h) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = TreeView_GetChild(tree_, h); c; c = TreeView_GetNextSibling(tree_, c)) out.push_back(Text(c));
    return out;
  }
  // Taps the expand button of a shown item.
  void TapButton(HTREEITEM h) {
    RECT r{};
    // A failed ASSERT here returns only from this helper, not from the test.
    ASSERT_TRUE(TreeView_GetItemRect(tree_, h, &r, TRUE));
    TapAt(tree_, r.left - 8, (r.top + r.bottom) / 2);  // the button cell (no image list here)
  }
  void TapText(HTREEITEM h) {
    RECT r{};
    ASSERT_TRUE(TreeView_GetItemRect(tree_, h, &r, TRUE));
    TapAt(tree_, r.left + 3, (r.top + r.bottom) / 2);
  }

  HWND tree_ = nullptr;
  // The names that a listing adds; tests change them between expansions.
  std::vector<const wchar_t*> entries_ = {L"a", L"b"};
  std::vector<UINT> actions_;
  int listings_ = 0;
  bool refuseExpanding_ = false;
  // Any nonzero value refuses a selection change.
  LRESULT refuseSelection_ = 0;
};

TEST_F(TreeViewTest, FoldersAreListedWhenTheyOpenAndAfreshAfterACollapse) {
  HTREEITEM root = Folder(TVI_ROOT, L"\\");
  EXPECT_EQ(Children(root), std::vector<std::wstring>{L"searching..."});
  ClearNotes();
  TapButton(root);
  EXPECT_EQ(Notes(), (std::vector<Note>{kExpanding, kExpanded}));
  // Both the expanding and the expanded note carry TVE_EXPAND as their action.
  EXPECT_EQ(actions_, (std::vector<UINT>{TVE_EXPAND, TVE_EXPAND}));
  EXPECT_EQ(Children(root), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(State(root) & TVIS_EXPANDED);
  // After the expansion the first child is the next visible item.
  EXPECT_EQ(TreeView_GetNextItem(tree_, root, TVGN_NEXTVISIBLE), TreeView_GetChild(tree_, root));

  ClearNotes();
  actions_.clear();
  TapButton(root);
  EXPECT_EQ(Notes(), (std::vector<Note>{kExpanding, kExpanded}));
  EXPECT_EQ(actions_, (std::vector<UINT>{TVE_COLLAPSE, TVE_COLLAPSE}));
  EXPECT_FALSE(State(root) & TVIS_EXPANDED);
  // The handler's Unlist restored the placeholder on collapse.
  EXPECT_EQ(Children(root), std::vector<std::wstring>{L"searching..."});

  entries_ = {L"a", L"b", L"new"};
  TapButton(root);
  EXPECT_EQ(Children(root), (std::vector<std::wstring>{L"a", L"b", L"new"}));
  // Reopening listed the folder afresh, taking up the added name.
  EXPECT_EQ(listings_, 2);
}

TEST_F(TreeViewTest, ExpandingIsRefusedByTheParentAndTvmExpandNotifiesOnlyTheFirstTime) {
  HTREEITEM root = Folder(TVI_ROOT, L"\\");
  refuseExpanding_ = true;
  ClearNotes();
  // The refused expand returns FALSE and sends no TVN_ITEMEXPANDED.
  EXPECT_FALSE(TreeView_Expand(tree_, root, TVE_EXPAND));
  EXPECT_EQ(Notes(), std::vector<Note>{kExpanding}) << "no TVN_ITEMEXPANDED after a refusal";
  EXPECT_FALSE(State(root) & TVIS_EXPANDED);
  TapButton(root);
  EXPECT_FALSE(State(root) & TVIS_EXPANDED);

  refuseExpanding_ = false;
  ClearNotes();
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_EXPAND));
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_COLLAPSE));
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_EXPAND));
  // The collapse and second expand send nothing, so the handler never ran Unlist and a, b remain.
  EXPECT_EQ(Notes(), (std::vector<Note>{kExpanding, kExpanded})) << "only the first expansion is notified";
  EXPECT_EQ(Children(root), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(State(root) & TVIS_EXPANDEDONCE);

  TreeView_SelectItem(tree_, TreeView_GetChild(tree_, root));
  // TVE_COLLAPSERESET deletes the children and clears TVIS_EXPANDEDONCE. The selection on a child
  // moves to root, and with no children left there is nothing to expand.
  EXPECT_TRUE(TreeView_Expand(tree_, root, TVE_COLLAPSE | TVE_COLLAPSERESET));
  EXPECT_EQ(TreeView_GetChild(tree_, root), nullptr) << "a reset collapse drops the children";
  EXPECT_EQ(TreeView_GetSelection(tree_), root) << "the dropped child's selection moved up";
  EXPECT_FALSE(State(root) & TVIS_EXPANDEDONCE);
  EXPECT_FALSE(TreeView_Expand(tree_, root, TVE_EXPAND)) << "nothing to expand";
}

TEST_F(TreeViewTest, SelectingADeepItemOpensItsParentsAndNotifies) {
  // Builds root, a and a's child b, then collapses root, so b is hidden before it is selected.
  HTREEITEM root = Folder(TVI_ROOT, L"\\");
  TreeView_Expand(tree_, root, TVE_EXPAND);
  HTREEITEM a = TreeView_GetChild(tree_, root);
  TreeView_Expand(tree_, a, TVE_EXPAND);
  HTREEITEM ab = TreeView_GetNextSibling(tree_, TreeView_GetChild(tree_, a));
  TreeView_Expand(tree_, root, TVE_COLLAPSE);
  ASSERT_EQ(Text(ab), L"b");
  ClearNotes();
  actions_.clear();
  EXPECT_TRUE(TreeView_SelectItem(tree_, ab));
  EXPECT_EQ(Notes(), (std::vector<Note>{kSelChanging, kSelChanged})) << "the parents were opened before";
  // A selection made by message carries TVC_UNKNOWN; the tap below carries TVC_BYMOUSE.
  EXPECT_EQ(actions_, (std::vector<UINT>{TVC_UNKNOWN, TVC_UNKNOWN}));
  EXPECT_EQ(TreeView_GetSelection(tree_), ab);
  EXPECT_TRUE(State(root) & TVIS_EXPANDED);
  EXPECT_TRUE(State(ab) & TVIS_SELECTED);
  RECT r{};
  EXPECT_TRUE(TreeView_GetItemRect(tree_, ab, &r, TRUE)) << "the item is shown";

  refuseSelection_ = TRUE;
  // The parent refuses, so the call fails and b stays selected.
  EXPECT_FALSE(TreeView_SelectItem(tree_, a));
  EXPECT_EQ(TreeView_GetSelection(tree_), ab);
  refuseSelection_ = 0;

  ClearNotes();
  actions_.clear();
  TapText(a);
  EXPECT_EQ(TreeView_GetSelection(tree_), a);
  EXPECT_EQ(Notes(), (std::vector<Note>{kSelChanging, kSelChanged}));
  EXPECT_EQ(actions_, (std::vector<UINT>{TVC_BYMOUSE, TVC_BYMOUSE}));
  EXPECT_FALSE(State(ab) & TVIS_SELECTED);

  TreeView_SelectItem(tree_, ab);
  TreeView_Expand(tree_, a, TVE_COLLAPSE);  // the parent's handler replaces a's children
  EXPECT_EQ(TreeView_GetSelection(tree_), a) << "a hidden selection moves to the collapsed item";
  TreeView_DeleteItem(tree_, a);
  EXPECT_EQ(TreeView_GetSelection(tree_), root) << "a deleted selection moves to the parent";
  TreeView_DeleteAllItems(tree_);
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
}

TEST_F(TreeViewTest, KeysMoveOpenAndClose) {
  HTREEITEM root = Folder(TVI_ROOT, L"\\");
  TreeView_SelectItem(tree_, root);
  SetFocus(tree_);
  struct Step {
    UINT key;
    const wchar_t* selected;
    bool rootOpen;
  };
  // Right on the collapsed root expands it, and the handler lists a and b. Right again moves to a,
  // Down moves to b, and Down at the last item stays. Left on the leaf moves to the parent, Left
  // on the open root closes it, and End stays on root as the only visible item.
  const Step steps[] = {
      {VK_RIGHT, L"\\", true}, {VK_RIGHT, L"a", true}, {VK_DOWN, L"b", true}, {VK_DOWN, L"b", true},
      {VK_LEFT, L"\\", true},  {VK_LEFT, L"\\", false}, {VK_END, L"\\", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.key);
    Key(s.key);
    EXPECT_EQ(Text(TreeView_GetSelection(tree_)), s.selected);
    EXPECT_EQ((State(root) & TVIS_EXPANDED) != 0, s.rootOpen);
  }
  EXPECT_EQ(SendMessageW(tree_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(TreeViewTest, InsertPositionsItemFieldsAndNavigation) {
  HTREEITEM b = Insert(TVI_ROOT, L"Beta", 1);
  HTREEITEM d = Insert(TVI_ROOT, L"delta", 2);
  HTREEITEM a = Insert(TVI_ROOT, L"alpha", 3, TVI_FIRST);
  // TVI_SORT places Charlie after Beta and before delta. Echo then goes after Beta, which pushes
  // Charlie to fourth.
  HTREEITEM c = Insert(TVI_ROOT, L"Charlie", 4, TVI_SORT);
  HTREEITEM e = Insert(TVI_ROOT, L"echo", 5, b);  // after Beta
  std::vector<std::wstring> order;
  for (HTREEITEM h = TreeView_GetRoot(tree_); h; h = TreeView_GetNextSibling(tree_, h)) order.push_back(Text(h));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"alpha", L"Beta", L"echo", L"Charlie", L"delta"}));
  // 0x7 names no item, so the insert fails.
  EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(0x7), L"x", 0), nullptr) << "an unknown parent";

  struct Nav {
    const char* label;
    HTREEITEM from;
    UINT code;
    HTREEITEM to;
  };
  // With the order alpha, Beta, echo, Charlie, delta, the item before echo is Beta, and top-level
  // items have no parent.
  const Nav navs[] = {
      {"next", a, TVGN_NEXT, b}, {"previous", b, TVGN_PREVIOUS, a}, {"previous of first", a, TVGN_PREVIOUS, nullptr},
      {"next of last", d, TVGN_NEXT, nullptr}, {"parent of top level", c, TVGN_PARENT, nullptr},
      {"child of a leaf", e, TVGN_CHILD, nullptr}, {"root", nullptr, TVGN_ROOT, a},
      {"first visible", nullptr, TVGN_FIRSTVISIBLE, a}, {"previous visible", e, TVGN_PREVIOUSVISIBLE, b},
  };
  for (const Nav& n : navs) {
    SCOPED_TRACE(n.label);
    EXPECT_EQ(TreeView_GetNextItem(tree_, n.from, n.code), n.to);
  }

  // A 4-character buffer gets 3 characters and the terminator.
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  item.hItem = c;
  item.pszText = small;
  item.cchTextMax = 4;
  ASSERT_TRUE(TreeView_GetItem(tree_, &item));
  EXPECT_EQ(std::wstring(small), L"Cha") << "the text is cut to the buffer and terminated";
  EXPECT_EQ(item.lParam, 4);
  EXPECT_EQ(item.iSelectedImage, 1);
  EXPECT_EQ(item.cChildren, 0);

  TVITEMW set{};
  set.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_TEXT;
  set.hItem = c;
  set.iImage = set.iSelectedImage = 2;
  set.pszText = const_cast<wchar_t*>(L"C");
  EXPECT_TRUE(TreeView_SetItem(tree_, &set));
  EXPECT_EQ(Text(c), L"C");

  // The stale handle fails both a read and a second delete, and 4 of the 5 items remain.
  TreeView_DeleteItem(tree_, c);
  item.hItem = c;
  EXPECT_FALSE(TreeView_GetItem(tree_, &item)) << "a deleted item's handle finds nothing";
  EXPECT_FALSE(TreeView_DeleteItem(tree_, c));
  EXPECT_EQ(TreeView_GetCount(tree_), 4u);
}

// Four 2 x 2 images in one row: red, green, blue, white.
uint16_t kStrip[2 * 8] = {0xF800, 0xF800, 0x07E0, 0x07E0, 0x001F, 0x001F, 0xFFFF, 0xFFFF,
                          0xF800, 0xF800, 0x07E0, 0x07E0, 0x001F, 0x001F, 0xFFFF, 0xFFFF};

// Builds an images * 2 by 2 bitmap from the first images * 2 columns of each 8-wide kStrip row.
// That allows at most 4 images, and SetBitmapBits gets 2 bytes per 16-bit pixel.
HBITMAP StripBitmap(int images) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, images * 2, 2);
  DeleteDC(dc);
  std::vector<uint16_t> rows;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < images * 2; ++x) rows.push_back(kStrip[y * 8 + x]);
  SetBitmapBits(bm, static_cast<DWORD>(rows.size() * 2), rows.data());
  return bm;
}

TEST_F(TreeViewTest, ImageListsGrowAndTheSelectedItemShowsItsSelectedImage) {
  // Made with room for 1 image and a growth of 1, so adding 3 and then 4 must grow the list.
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR16, 1, 1);
  ASSERT_NE(list, nullptr);
  HBITMAP three = StripBitmap(3), four = StripBitmap(4);
  // Add returns the index of the first new image: 0, then 3 after the first three, for 7 images in
  // all. A null bitmap fails with -1.
  EXPECT_EQ(ImageList_Add(list, three, nullptr), 0);
  EXPECT_EQ(ImageList_Add(list, four, nullptr), 3) << "grown past its first size";
  EXPECT_EQ(ImageList_GetImageCount(list), 7);
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
  DeleteObject(three);
  DeleteObject(four);

  // Setting the list returns the previous one; there was none.
  EXPECT_EQ(TreeView_SetImageList(tree_, list, TVSIL_NORMAL), nullptr);
  EXPECT_EQ(TreeView_GetImageList(tree_, TVSIL_NORMAL), list);
  HTREEITEM x = Insert(TVI_ROOT, L"x", 1);  // images 0 (red) and 1 (green)
  HTREEITEM y = Insert(TVI_ROOT, L"y", 1);
  TreeView_SelectItem(tree_, y);
  auto imagePixel = [&](HTREEITEM h) {
    RECT r{};
    TreeView_GetItemRect(tree_, h, &r, TRUE);
    return PixelAt(tree_, r.left - 2 - 3 + 1, (r.top + r.bottom) / 2);  // inside the 2 x 2 image
  };
  EXPECT_EQ(imagePixel(x), RGB(255, 0, 0));
  // y is selected, so it shows its selected image 1, green.
  EXPECT_EQ(imagePixel(y), RGB(0, 255, 0));

  EXPECT_TRUE(ImageList_Destroy(list));
  // A destroyed list fails a second destroy, reports 0 images and draws nothing.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_FALSE(ImageList_Draw(list, 0, GetDC(tree_), 0, 0, ILD_NORMAL));
  TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
}

}  // namespace
