// The folder and file tree: the walk along a stored path, the lazy listing and its filters, the
// re-listing after a collapse, the item paths, and the end of a selection for each purpose.
#include "FolderTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FifoRescue.h"
#include "RecordsTestSupport.h"

namespace {

using namespace records_test;

// Each test works on the fixture's host and its dialog controls.
class FolderTreeTest : public RecordsTest {
 protected:
  // A new FolderTree over the same host at each call. Nothing is kept in the object between calls,
  // so any state lasting across calls lives in the host or the controls.
  FolderTree Tree() { return FolderTree(host); }
};

// The walk follows the stored path as far as folders exist, with matching that is sensitive to
// case. A file, in folder mode, or a different case in a name leaves nothing selected.
TEST_F(FolderTreeTest, OpensAlongAStoredPathToItsDeepestExistingFolder) {
  MakeFolder("Storage Card/TrovenaVideo/old");
  MakeFolder("Storage Card/Other");
  MakeFile("Storage Card/TrovenaVideo/a.cpt");

  struct Case {
    const char* label;
    const char* path;
    std::wstring selected;  // path of the selected item; "-" for no selection
  } cases[] = {
      {"the whole path", "\\Storage Card\\TrovenaVideo\\", L"\\Storage Card\\TrovenaVideo"},
      {"slashes and doubled separators", "/Storage Card//TrovenaVideo", L"\\Storage Card\\TrovenaVideo"},
      {"a deleted last folder", "\\Storage Card\\TrovenaVideo\\gone\\deeper", L"\\Storage Card\\TrovenaVideo"},
      {"a file in folder mode", "\\Storage Card\\TrovenaVideo\\a.cpt", L"-"},
      {"another case of a name", "\\storage card\\TrovenaVideo", L"-"},
      {"empty", "", L"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree().SelectTreeViewPath(c.path);
    HTREEITEM root = TreeRoot();
    ASSERT_NE(root, nullptr);
    // The single root item stands for the whole tree and is shown as "\\".
    EXPECT_EQ(Info(root).text, L"\\");
    EXPECT_EQ(Info(root).image, TI_Folder);
    EXPECT_EQ(Info(root).selectedImage, TI_OpenFolder);
    EXPECT_EQ(TreeView_GetNextSibling(Control(IDC_TREE), root), nullptr) << "one top-level item";
    // "-" stands for no selection, so both outcomes compare as one string.
    EXPECT_EQ(Selected() ? Tree().GetTreeViewItemPath(Selected()) : L"-", c.selected);
  }
}

TEST_F(FolderTreeTest, TheWalkListsEachFolderOnTheWayAndOpensTheParents) {
  MakeFolder("Storage Card/TrovenaVideo/old");
  MakeFolder("Storage Card/Other");
  Tree().SelectTreeViewPath("\\Storage Card\\TrovenaVideo\\");

  HTREEITEM card = Child(TreeRoot(), L"Storage Card");
  ASSERT_NE(card, nullptr);
  HTREEITEM video = Child(card, L"TrovenaVideo");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(Selected(), video);
  // Each folder on the way is listed in full. Siblings are sorted regardless of case: "Other"
  // comes before "TrovenaVideo".
  EXPECT_EQ(ChildTexts(card), (std::vector<std::wstring>{L"Other", L"TrovenaVideo"}));
  // Listing is lazy: the folder the walk ends on keeps only its placeholder until it is expanded.
  EXPECT_EQ(ChildTexts(video), std::vector<std::wstring>{L"<placeholder>"}) << "the selected folder stays unlisted";
  EXPECT_EQ(ChildTexts(Child(card, L"Other")), std::vector<std::wstring>{L"<placeholder>"});
  EXPECT_TRUE(Info(TreeRoot()).state & TVIS_EXPANDED);
  EXPECT_TRUE(Info(card).state & TVIS_EXPANDED);

  // The placeholder tells the user a listing is pending: "searching..." with the same image
  // whether selected or not.
  const TreeItemInfo placeholder = Info(Children(video).front());
  EXPECT_EQ(placeholder.text, L"searching...");
  EXPECT_EQ(placeholder.image, TI_Searching);
  EXPECT_EQ(placeholder.selectedImage, TI_Searching);
  // The narrow form of the path, without the trailing separator of the stored path.
  EXPECT_EQ(Tree().GetSelectedTreeViewPath(), "\\Storage Card\\TrovenaVideo");
  EXPECT_TRUE(Asserts().empty());
}

// Listing rules for files and folders. Folders come first, then files, each group sorted
// regardless of case, so "ab.exe" precedes "abc.exe". Files appear only in file mode and, unless
// anyFileIsExecutable is set, only when their last extension is exe. Names starting with a dot
// appear only with includeHidden.
TEST_F(FolderTreeTest, ListingFiltersAndSortsTheEntries) {
  MakeFolder("l/gamma");
  MakeFolder("l/alpha");
  MakeFolder("l/Beta");
  MakeFolder("l/.hiddenfolder");
  MakeFile("l/abc.exe");
  MakeFile("l/ab.exe");
  MakeFile("l/NAVI.EXE");
  MakeFile("l/a.exe.txt");
  MakeFile("l/readme");
  MakeFile("l/.hidden.exe");

  struct Case {
    const char* label;
    int fileMode;
    std::string lister;  // the Lister element's attributes
    std::vector<std::wstring> children;
  } cases[] = {
      {"folders only", 0, "", {L"alpha", L"Beta", L"gamma"}},
      {"programs besides the folders", 1, "", {L"alpha", L"Beta", L"gamma", L"ab.exe", L"abc.exe", L"NAVI.EXE"}},
      {"any file", 1, "anyFileIsExecutable=\"true\"",
       {L"alpha", L"Beta", L"gamma", L"a.exe.txt", L"ab.exe", L"abc.exe", L"NAVI.EXE", L"readme"}},
      {"hidden entries", 1, "includeHidden=\"true\"",
       {L".hiddenfolder", L"alpha", L"Beta", L"gamma", L".hidden.exe", L"ab.exe", L"abc.exe", L"NAVI.EXE"}},
      {"hidden folders in folder mode", 0, "includeHidden=\"true\"", {L".hiddenfolder", L"alpha", L"Beta", L"gamma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The Lister settings are read once per run, as the next test shows, so they are forgotten
    // after mounting, or the first case's settings would hold for all.
    MountSettings("<Lister " + c.lister + "/>");
    ForgetListerSettings();
    host.fileSelection = c.fileMode;
    Tree().SelectTreeViewPath("\\l");
    HTREEITEM folder = Selected();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Info(folder).text, L"l");
    // VK_RIGHT expands the folder, which replaces the placeholder with the listing.
    UserKey(folder, VK_RIGHT);
    EXPECT_EQ(ChildTexts(folder), c.children);
    for (HTREEITEM child : Children(folder)) {
      const TreeItemInfo info = Info(child);
      // Whether an entry is a folder is taken from the disk, not from the tree, so a wrong image
      // shows up.
      const bool isFolder = fs::is_directory(Posix("l/" + Util::ApiStringToUtf8(info.text)));
      EXPECT_EQ(info.image, isFolder ? TI_Folder : TI_File) << Util::ApiStringToUtf8(info.text);
      EXPECT_EQ(info.selectedImage, isFolder ? TI_OpenFolder : TI_File);
      EXPECT_EQ(info.data, 1);
      // Listed folders get a placeholder so they can be expanded; files get no children.
      EXPECT_EQ(ChildTexts(child), isFolder ? std::vector<std::wstring>{L"<placeholder>"} : std::vector<std::wstring>{});
    }
  }
}

// The walk below lists the root with the settings read then. Mounting anyFileIsExecutable
// afterwards has no effect, so "tool.bin", which is not an exe, stays out.
TEST_F(FolderTreeTest, ListerSettingsAreReadOncePerRun) {
  MakeFile("l/tool.bin");
  host.fileSelection = 1;
  Tree().SelectTreeViewPath("\\l");
  MountSettings("<Lister anyFileIsExecutable=\"true\"/>");
  HTREEITEM folder = Selected();
  UserKey(folder, VK_RIGHT);
  EXPECT_TRUE(ChildTexts(folder).empty()) << "the settings of the first listing hold";
}

TEST_F(FolderTreeTest, CollapsingForgetsTheListingSoThatReopeningSeesNewEntries) {
  MakeFolder("c/first");
  Tree().SelectTreeViewPath("\\c");
  HTREEITEM folder = Selected();
  UserKey(folder, VK_RIGHT);
  ASSERT_EQ(ChildTexts(folder), std::vector<std::wstring>{L"first"});

  MakeFolder("c/second");
  UserKey(folder, VK_RIGHT);  // already open: the selection moves to the first child
  // Collapsing drops the listing and puts the placeholder back, so the next expansion reads the
  // disk again.
  UserKey(folder, VK_LEFT);
  EXPECT_EQ(ChildTexts(folder), std::vector<std::wstring>{L"<placeholder>"});
  // The selection, which had moved to the first child, returns to the collapsed folder.
  EXPECT_EQ(Selected(), folder);
  UserKey(folder, VK_RIGHT);
  EXPECT_EQ(ChildTexts(folder), (std::vector<std::wstring>{L"first", L"second"}));

  // An open folder whose children are real is not listed a second time.
  NMTREEVIEW expand{};
  // An expansion that arrives directly, not by a key press, on a folder whose children are already
  // real.
  expand.action = TVE_EXPAND;
  expand.itemNew.hItem = folder;
  // 0 lets the expansion go on.
  EXPECT_EQ(Tree().OnItemExpanding(expand), 0);
  EXPECT_EQ(ChildTexts(folder), (std::vector<std::wstring>{L"first", L"second"}));
}

// The folder vanishes after the walk. Expanding then removes the placeholder, lists nothing and
// raises no assert.
TEST_F(FolderTreeTest, AFolderThatCannotBeSearchedShowsNoChildren) {
  MakeFolder("e");
  Tree().SelectTreeViewPath("\\e");
  HTREEITEM folder = Selected();
  fs::remove(Posix("e"));
  UserKey(folder, VK_RIGHT);
  EXPECT_TRUE(Children(folder).empty());
  EXPECT_TRUE(Asserts().empty());
}

// Image changes of tree items and redraw switches, as the tree is sent them.
std::vector<std::string>& TreeCalls() {
  // Static for the same reason as the progress positions: NotingTreeProc has no fixture to write
  // into.
  static std::vector<std::string> calls;
  return calls;
}
WNDPROC& OriginalTreeProc() {
  static WNDPROC proc = nullptr;
  return proc;
}
// Notes only item changes that set images, as "images <image> <selected image>", and redraw
// switches. Everything goes on to the tree's own procedure.
LRESULT CALLBACK NotingTreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TVM_SETITEMW) {
    const TVITEM* item = reinterpret_cast<const TVITEM*>(lParam);
    if (item->mask & TVIF_IMAGE)
      TreeCalls().push_back("images " + std::to_string(item->iImage) + " " + std::to_string(item->iSelectedImage));
  } else if (message == WM_SETREDRAW) {
    TreeCalls().push_back(wParam ? "redraw on" : "redraw off");
  }
  return CallWindowProcW(OriginalTreeProc(), hwnd, message, wParam, lParam);
}

// Each reading of the tick clock takes 400 ms: a slow medium.
int64_t SlowMicros() {
  // Starts at 0 and never resets, so each reading is 400 ms after the one before, even across
  // cases.
  static int64_t now = 0;
  return now += 400000;
}

// In the slow case, the folder's images change before redraw is switched off and change back after
// it is switched on. A fast listing only switches redraw. Either way, the folder ends with its
// normal images.
TEST_F(FolderTreeTest, ASlowListingShowsTheBusyImageUntilItEnds) {
  for (const char* name : {"s/a", "s/b", "s/c", "s/d", "s/e"}) MakeFolder(name);
  struct Case {
    const char* label;
    bool slow;
    std::vector<std::string> calls;
  } cases[] = {
      {"fast", false, {"redraw off", "redraw on"}},
      {"slow", true, {"images 2 2", "redraw off", "redraw on", "images 0 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree().SelectTreeViewPath("\\s");
    HTREEITEM folder = Selected();
    ASSERT_NE(folder, nullptr);
    // Static, so the hooks' address stays valid for as long as they are set.
    static const ce::ClockHooks slow{&SlowMicros, &RecordsTest::Utc, 60};
    if (c.slow) ce::SetClockHooks(&slow);
    TreeCalls().clear();
    // The tree is subclassed only around the one listing, so the walk above is not noted. The
    // procedure and the clock are put back before the checks, so a failed check leaves neither in
    // place.
    OriginalTreeProc() = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Control(IDC_TREE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotingTreeProc)));
    Tree().FillTreeViewItem(folder, L"");
    SetWindowLongPtrW(Control(IDC_TREE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OriginalTreeProc()));
    ce::SetClockHooks(nullptr);
    EXPECT_EQ(TreeCalls(), c.calls);
    EXPECT_EQ(Info(folder).image, TI_Folder);
    EXPECT_EQ(Info(folder).selectedImage, TI_OpenFolder);
    EXPECT_EQ(ChildTexts(folder), (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"}));
  }
}

// The root item's path is empty rather than "\\", so a child's path is its parent's path, a
// backslash and its name.
TEST_F(FolderTreeTest, ItemPathsAndMissingItems) {
  MakeFolder("a/b");
  Tree().SelectTreeViewPath("\\a\\b");
  EXPECT_EQ(Tree().GetTreeViewItemPath(Selected()), L"\\a\\b");
  EXPECT_EQ(Tree().GetTreeViewItemPath(TreeRoot()), L"");
  TreeView_SelectItem(Control(IDC_TREE), TreeRoot());
  EXPECT_EQ(Tree().GetSelectedTreeViewPath(), "");

  // A null item gives null back and raises the "item" assert. CreateDummyTreeViewItem raises the
  // same assert, hence two equal entries.
  EXPECT_EQ(Tree().FillTreeViewItem(nullptr, L"a"), nullptr);
  Tree().CreateDummyTreeViewItem(nullptr);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"Assert failed. Condition: item",
                                                 "Assert failed. Condition: item"}));
}

// Mode 1 means files and sets the label and host.fileSelection. Changing the mode while the tree
// is shown still applies it, but raises the currMode assert.
TEST_F(FolderTreeTest, SelectionModeSetsTheLabelAndWarnsWhileTheTreeIsShown) {
  Tree().SetFolderSelectionMode(1);
  WCHAR text[64] = {};
  GetWindowTextW(Control(IDC_STATIC_TREE), text, 64);
  EXPECT_STREQ(text, L"Select file:");
  EXPECT_EQ(host.fileSelection, 1);

  host.currMode = IM_FolderSelect;
  Tree().SetFolderSelectionMode(0);
  GetWindowTextW(Control(IDC_STATIC_TREE), text, 64);
  EXPECT_STREQ(text, L"Select folder:");
  EXPECT_EQ(host.fileSelection, 0);
  EXPECT_EQ(Asserts(), std::vector<std::string>{"Assert failed. Condition: currMode != IM_FolderSelect"});
}

// The storage location (folders) and the navigation program (files) return to the page that
// started them; the page reads the path while the purpose is still set.
TEST_F(FolderTreeTest, FinishingASettingsSelectionReturnsToThePage) {
  MakeFolder("Storage Card/Nav");
  MakeFile("Storage Card/Nav/navi.exe");

  struct Case {
    const char* label;
    int purpose;
    int fileMode;
    const char* path;
    bool ok;
    int boxes;            // "Please select a file" shown
    unsigned mode;        // afterwards
    int purposeAfter;
  } cases[] = {
      {"storage location OK", SP_StorageLocation, 0, "\\Storage Card", true, 0, IM_StorageSettings, SP_StorageLocation},
      {"storage location Cancel", SP_StorageLocation, 0, "\\Storage Card", false, 0, IM_StorageSettings, SP_None},
      {"program OK on a file", SP_NavigationProgram, 1, "\\Storage Card\\Nav\\navi.exe", true, 0, IM_CommonSettings,
       SP_NavigationProgram},
      {"program OK on a folder", SP_NavigationProgram, 1, "\\Storage Card\\Nav", true, 1, IM_FolderSelect,
       SP_NavigationProgram},
      {"program OK on the root", SP_NavigationProgram, 1, "", true, 1, IM_FolderSelect, SP_NavigationProgram},
      {"program Cancel on a folder", SP_NavigationProgram, 1, "\\Storage Card\\Nav", false, 0, IM_CommonSettings,
       SP_None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes.clear();
    // Each purpose starts from the settings page it returns to.
    host.currMode = c.fileMode ? IM_CommonSettings : IM_StorageSettings;
    Tree().SetFolderSelectionMode(c.fileMode);
    Tree().SelectTreeViewPath(c.path);
    // An empty path selects nothing, so the root is selected by hand for the "root" case.
    if (!*c.path) TreeView_SelectItem(Control(IDC_TREE), TreeRoot());
    host.purpose = c.purpose;
    host.SwitchInterface(IM_FolderSelect);

    Tree().FinishFolderSelection(c.ok);
    EXPECT_EQ(host.currMode, c.mode);
    EXPECT_EQ(host.purpose, c.purposeAfter);
    ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes[0].text, L"Please select a file");
      EXPECT_EQ(boxes[0].caption, L"Error");
      EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONHAND));
    }
    // After OK back on a page, the selection still holds the path the page reads.
    if (c.ok && c.mode != IM_FolderSelect) {
      EXPECT_EQ(Tree().GetSelectedTreeViewPath(), c.path);
    }
  }
}

// A FIFO under a program's name is never opened: the walk along a stored path and the end of a
// selection learn that it is there by its attributes, and return at once.
TEST_F(FolderTreeTest, AFifoIsFoundWithoutOpeningIt) {
  MakeFolder("Nav");
  const std::string fifo = Posix("Nav/pipe.exe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  host.currMode = IM_CommonSettings;
  Tree().SetFolderSelectionMode(1);
  {
    // A true Done() is read as the code having waited in an open of the FIFO, per the failure
    // messages.
    FifoRescue rescue(fifo);
    Tree().SelectTreeViewPath("\\Nav\\pipe.exe");
    EXPECT_FALSE(rescue.Done()) << "the walk waited in an open of the FIFO";
  }
  EXPECT_EQ(Tree().GetSelectedTreeViewPath(), "\\Nav\\pipe.exe");
  host.purpose = SP_NavigationProgram;
  host.SwitchInterface(IM_FolderSelect);
  {
    FifoRescue rescue(fifo);
    Tree().FinishFolderSelection(true);
    EXPECT_FALSE(rescue.Done()) << "the selection's end waited in an open of the FIFO";
  }
  // The FIFO's name ends in .exe, so it counts as a program: the selection returns to the common
  // settings without an error box.
  EXPECT_EQ(host.currMode, unsigned{IM_CommonSettings});
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Asserts().empty());
}

// Only the last extension is compared with exe, regardless of case. A name that is just ".exe"
// counts; "exe" without a dot, "navi." and "exe2" do not.
TEST(IsExecutableFileTest, OnlyTheLastExtensionCountsInAnyCase) {
  struct Case {
    const wchar_t* name;
    bool executable;
  } cases[] = {{L"navi.exe", true}, {L"NAVI.EXE", true}, {L"a.b.Exe", true}, {L"a.exe.txt", false},
               {L"exe", false},     {L"navi.", false},   {L".exe", true},     {L"navi.exe2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Util::ApiStringToUtf8(c.name));
    EXPECT_EQ(IsExecutableFile(c.name), c.executable);
  }
}

}  // namespace
