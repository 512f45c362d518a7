// The records list and the folder tree on a small dialog of the tests' own (list 1009, OK, Cancel,
// label 1014, tree 1013, progress bar 1010) with a host that notes mode switches, focus and
// playbacks; a file root of its own holding the program folder; settings; scripted message boxes;
// a verbose log.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/desktop.h>
#include <ce/dialog.h>
#include <ce/files.h>
#include <ce/screen.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinSettings.h"
#include "CaptureFile.h"
#include "Config.h"
#include "FolderTree.h"
#include "FullScreen.h"
#include "Language.h"
#include "LogCapture.h"
#include "RecordsHost.h"
#include "RecordsList.h"
#include "UserTestSupport.h"
#include "Util.h"

namespace records_test {

namespace fs = std::filesystem;

constexpr uint64_t kSecond = 10'000'000;
constexpr unsigned kTestDialogId = 9301;

// The UTC file time of a date and time.
inline uint64_t FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// The dialog's side as the main dialog does it: the saved mode follows every mode left without
// the transient bit.
class TestHost : public RecordsHost {
 public:
  HWND DialogWindow() override { return dialog; }
  unsigned CurrentMode() override { return currMode; }
  unsigned SavedMode() override { return savedMode; }
  void SwitchInterface(unsigned mode) override {
    if (!(currMode & IM_Transient)) savedMode = currMode;
    currMode = mode;
    switches.push_back(mode);
  }
  void SetFocusSafe(int id) override { focus.push_back(id); }
  int& SelectionPurpose() override { return purpose; }
  std::vector<FileInfo>& Records() override { return records; }
  double& MarkStart() override { return markStart; }
  double& MarkEnd() override { return markEnd; }
  int& FileSelection() override { return fileSelection; }
  HRESULT PlayRecord(const std::string& clip, double& start, double& end) override {
    played.push_back(clip);
    purposeDuringPlayback = purpose;
    start = playbackMarks[0];
    end = playbackMarks[1];
    return S_OK;
  }

  HWND dialog = nullptr;
  unsigned currMode = IM_MainMenu;
  unsigned savedMode = IM_Start;
  int purpose = SP_None;
  std::vector<FileInfo> records;
  double markStart = 0;
  double markEnd = 0;
  int fileSelection = 0;

  std::vector<unsigned> switches;
  std::vector<int> focus;
  std::vector<std::string> played;
  int purposeDuringPlayback = -1;
  double playbackMarks[2] = {0, 0};  // what the playback gives back
};

inline TestHost*& CurrentHost() {
  static TestHost* host = nullptr;
  return host;
}

// The dialog procedure: the tree's expansions go to the tree code, as the main dialog's map does.
inline INT_PTR CALLBACK TestDialogProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && CurrentHost()) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == IDC_TREE && header->code == TVN_ITEMEXPANDING)
      FolderTree(*CurrentHost()).OnItemExpanding(*reinterpret_cast<const NMTREEVIEW*>(lParam));
  }
  return message == WM_INITDIALOG;
}

class RecordsTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    static const ce::ClockHooks hooks{&UserTest::Micros, &Utc, 60};  // local time is UTC + 1 h
    ce::SetClockHooks(&hooks);
    ResetFullScreenState();
    ASSERT_TRUE(ce::RegisterStandardControls());
    ce::desktop::StartHeadlessPresenter();
    // Made before the log: the process's translations look for their file once, and a missing
    // one must not count among a test's assertions.
    (void)Language::GetInstance();
    logs = std::make_unique<LogCapture>(true);

    char pattern[] = "/tmp/ga_records_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ce::SetFileRoot(root.string());
    appFolder = ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder()));
    fs::create_directories(appFolder);
    fs::create_directories(root / "store");

    MountSettings("");
    ForgetListerSettings();
    ce::SetMessageBoxHook([this](const ce::MessageBoxCall& call) {
      boxes.push_back(call);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });

    ce::RegisterDialogTemplate(kTestDialogId, Template());
    host.dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTestDialogId), nullptr, &TestDialogProc, 0);
    ASSERT_NE(host.dialog, nullptr);
    CurrentHost() = &host;
  }
  void TearDown() override {
    CurrentHost() = nullptr;
    if (host.dialog) DestroyWindow(host.dialog);
    ce::UnregisterDialogTemplate(kTestDialogId);
    ce::SetMessageBoxHook(nullptr);
    settings.reset();
    ForgetListerSettings();
    ResetFullScreenState();
    UserTest::TearDown();
    ce::SetFileRoot("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    logs.reset();
  }

  // A fresh settings tree: the built-in branch and a user branch whose Application element holds
  // the storage folder "\store\" and these children.
  void MountSettings(const std::string& application) {
    settings.reset();
    settings = std::make_unique<Config>("", "USR");
    ASSERT_TRUE(settings->MountXml("SYS", BuiltinSettings));
    ASSERT_TRUE(settings->MountXml("USR", "<root><Application><Output location=\"\\store\\\"/>"
                                          "<Backlight lock=\"false\"/>" + application + "</Application></root>"));
  }

  static ce::DialogItem Item(const wchar_t* cls, int id, DWORD style, int x, int y, int cx, int cy) {
    ce::DialogItem item;
    item.className = cls;
    item.id = id;
    item.style = style | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
  }
  static ce::DialogTemplate Template() {
    ce::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 240;
    t.cy = 320;
    t.items = {Item(WC_LISTBOX, IDC_LIST_RECORDS, WS_VSCROLL | WS_BORDER | WS_TABSTOP, 3, 3, 234, 120),
               Item(WC_STATIC, IDC_STATIC_TREE, 0, 3, 126, 234, 16),
               Item(WC_TREEVIEW, IDC_TREE, TVS_HASBUTTONS | TVS_HASLINES | WS_BORDER | WS_TABSTOP, 3, 144, 234, 130),
               Item(PROGRESS_CLASS, IDC_PROGRESS_CONVERT, 0, 3, 276, 234, 12),
               Item(WC_BUTTON, IDC_BUTTON_OK, BS_PUSHBUTTON | WS_TABSTOP, 3, 292, 60, 24),
               Item(WC_BUTTON, IDC_BUTTON_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 177, 292, 60, 24)};
    return t;
  }

  HWND Control(int id) const { return GetDlgItem(host.dialog, id); }

  // ---- files below the root ----
  fs::path Posix(const std::string& relative) const { return root / relative; }
  void MakeFolder(const std::string& relative) const { fs::create_directories(Posix(relative)); }
  void MakeFile(const std::string& relative, const std::string& bytes = "x") const {
    fs::create_directories(Posix(relative).parent_path());
    std::ofstream(Posix(relative), std::ios::binary) << bytes;
  }
  // A capture file of the storage folder holding only its header (start and end UTC file times).
  std::string MakeCapture(const std::string& name, uint64_t start, uint64_t end) const {
    CptHeader header = CptHeader::Make(false, 64, 48, 100000, start);
    header.endTime = end;
    MakeFile("store/" + name, std::string(reinterpret_cast<const char*>(&header), sizeof header));
    return StorePath(name);
  }
  // The CE path of a file of the storage folder, as the records hold it.
  static std::string StorePath(const std::string& name) { return "\\store\\" + name; }

  // ---- the list ----
  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> rows;
    HWND list = Control(IDC_LIST_RECORDS);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      rows.push_back(text);
    }
    return rows;
  }
  int ListSelection() const { return static_cast<int>(SendMessageW(Control(IDC_LIST_RECORDS), LB_GETCURSEL, 0, 0)); }
  void SelectRow(int row) const { SendMessageW(Control(IDC_LIST_RECORDS), LB_SETCURSEL, static_cast<WPARAM>(row), 0); }

  // ---- the tree ----
  struct TreeItemInfo {
    std::wstring text;
    int image = -1;
    int selectedImage = -1;
    LPARAM data = -1;
    UINT state = 0;
  };
  TreeItemInfo Info(HTREEITEM item) const {
    WCHAR text[260] = {};
    TVITEM tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 260;
    tv.stateMask = 0xFFFFFFFF;
    TreeItemInfo info;
    if (!TreeView_GetItem(Control(IDC_TREE), &tv)) return info;
    info.text = text;
    info.image = tv.iImage;
    info.selectedImage = tv.iSelectedImage;
    info.data = tv.lParam;
    info.state = tv.state;
    return info;
  }
  std::vector<HTREEITEM> Children(HTREEITEM item) const {
    std::vector<HTREEITEM> out;
    for (HTREEITEM c = TreeView_GetChild(Control(IDC_TREE), item); c; c = TreeView_GetNextSibling(Control(IDC_TREE), c))
      out.push_back(c);
    return out;
  }
  // The children's texts; the placeholder reads "<placeholder>".
  std::vector<std::wstring> ChildTexts(HTREEITEM item) const {
    std::vector<std::wstring> out;
    for (HTREEITEM c : Children(item)) {
      const TreeItemInfo info = Info(c);
      out.push_back(info.data == 0 ? L"<placeholder>" : info.text);
    }
    return out;
  }
  HTREEITEM Child(HTREEITEM item, const std::wstring& text) const {
    for (HTREEITEM c : Children(item))
      if (Info(c).text == text) return c;
    return nullptr;
  }
  HTREEITEM TreeRoot() const { return TreeView_GetRoot(Control(IDC_TREE)); }
  HTREEITEM Selected() const { return TreeView_GetSelection(Control(IDC_TREE)); }
  // Expands or collapses the selected item as the user's arrow keys do.
  void UserKey(HTREEITEM item, WPARAM key) const {
    TreeView_SelectItem(Control(IDC_TREE), item);
    SendMessageW(Control(IDC_TREE), WM_KEYDOWN, key, 0);
  }

  std::vector<std::string> Asserts() const {
    std::vector<std::string> out;
    for (const std::string& line : logs->messages())
      if (line.rfind("ASSERT ", 0) == 0) out.push_back(line.substr(7));
    return out;
  }

  static int64_t Utc() { return static_cast<int64_t>(FileTimeOf(2011, 3, 14, 12, 0, 0)); }

  std::unique_ptr<LogCapture> logs;
  fs::path root;
  fs::path appFolder;
  std::unique_ptr<Config> settings;
  TestHost host;
  std::vector<ce::MessageBoxCall> boxes;
  std::deque<int> answers;  // answers of the next boxes; IDOK when none is left
};

}  // namespace records_test
