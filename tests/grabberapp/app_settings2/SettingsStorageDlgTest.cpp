// The Storage page: the usage bar and text over the recordings of a scratch storage folder, the
// size checks on OK against the recordings and the folder's free space, the up-down steps, the
// folder picked in the tree (the default folder name added, an unusable folder refused) and
// Cancel putting the folder of the time of entry back.
#include <ce/commctrl.h>
#include <ce/files.h>

#include "LargestFiles.h"
#include "PagesTestSupport.h"
#include "SettingsStorageDlg.h"
#include "StorageLocation.h"

namespace pages_test {
namespace {

constexpr uint64_t kMB = 1048576;

class StoragePageTest : public PagesTest {
 protected:
  void OpenPage() {
    page = Open<CSettingsStorageDlg>(IDD_SETTINGS_STORAGE);
    ASSERT_NE(page, nullptr);
  }
  // A recording of that many megabytes (sparse: only its size counts).
  void Recording(const std::string& name, uint64_t megabytes) {
    std::ofstream(storage / name).close();
    fs::resize_file(storage / name, megabytes * kMB);
  }
  // The storage folder's free megabytes as the page reads them.
  uint64_t FreeMB() const {
    ULARGE_INTEGER free{};
    EXPECT_TRUE(GetDiskFreeSpaceExW(ce::ToCePath(storage.string()).c_str(), &free, nullptr, nullptr));
    return free.QuadPart >> 20;
  }
  void SetSize(const wchar_t* text) {
    page->SetDlgItemText(IDC_STORAGE_EDIT_SIZE, text);
    Pump(50);
  }
  int Bar() const { return static_cast<int>(page->SendDlgItemMessage(IDC_STORAGE_PROGRESS, PBM_GETPOS)); }
  void Spin(int delta) {
    NMUPDOWN change{};
    change.hdr.hwndFrom = ::GetDlgItem(page->m_hWnd, IDC_STORAGE_SPIN_SIZE);
    change.hdr.idFrom = IDC_STORAGE_SPIN_SIZE;
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    EXPECT_EQ(page->SendMessage(WM_NOTIFY, IDC_STORAGE_SPIN_SIZE, reinterpret_cast<LPARAM>(&change)), 0);
  }
  // Picks the folder (CE path) in the main dialog's tree and accepts it.
  void PickFolder(const std::string& path) {
    Click(page, IDC_STORAGE_BUTTON_LOCATION);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_FolderSelect));
    dlg.SelectTreeViewPath(path);
    dlg.FinishFolderSelection(true);
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_StorageSettings));
  }
  // The page entered afresh over a stored size of 700 and no saved file.
  void EnterWithStoredSize700() {
    Settings(R"(<Application><Output maxTotalSize="700"/></Application>)");
    std::error_code ignored;
    fs::remove(ConfigFile(), ignored);
    Enter(IM_StorageSettings);
  }
  std::wstring DefaultLocation() const { return Util::Utf8ToApiString(Util::GetAppFolder() + "TrovenaVideo\\"); }

  CSettingsStorageDlg* page = nullptr;
};

TEST_F(StoragePageTest, FreshSettingsShowSizeZeroAFullBarAndTheUsedMegabytes) {
  Recording("a.cpt", 37);
  Recording("b.txt", 100);  // not a recording
  OpenPage();
  Enter(IM_StorageSettings);
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"0");
  EXPECT_EQ(Bar(), 1000);
  EXPECT_EQ(Text(page, IDC_STORAGE_STATIC_ALLOCATED), L"37 MB");
  EXPECT_EQ(Text(page, IDC_STORAGE_BUTTON_LOCATION), DefaultLocation());
  EXPECT_EQ(Text(page, IDC_STORAGE_STATIC_UNIT), L"MB");
}

TEST_F(StoragePageTest, TheBarShowsTheUsedShareOfTheTypedSize) {
  Recording("a.cpt", 512);
  OpenPage();
  Enter(IM_StorageSettings);
  const struct {
    const wchar_t* size;
    int bar;
  } rows[] = {{L"1024", 500}, {L"2048", 250}, {L"3000", 170}, {L"512", 1000}, {L"100", 1000},
              {L"", 1000},    {L"0", 1000},   {L"1024x", 500}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Util::ApiStringToUtf8(row.size));
    SetSize(row.size);
    EXPECT_EQ(Bar(), row.bar);
  }
}

TEST_F(StoragePageTest, OkChecksTheSizeAgainstRecordingsAndFreeSpace) {
  Recording("a.cpt", 200);
  Recording("b.cpt", 100);
  // The medium's room fixed: other writers on the machine move the real one.
  ce::SetReportedFreeSpace(1000 * kMB + 12345);
  const uint64_t total = 300 + FreeMB();
  ASSERT_EQ(total, 1300u);
  struct Row {
    const char* label;
    const wchar_t* size;
    int answer;             // to the question, 0 when none is expected
    const wchar_t* question;
    const char* stored;     // "" when nothing is saved; "total" for used + free
  };
  const wchar_t* const kBelow = L"Storage size is too small to store already recorded data, use old value?";
  const wchar_t* const kAbove = L"Storage size is too large too fit on disk, shrink it?";
  const Row rows[] = {
      {"below the recordings, OK keeps the stored size", L"200", IDOK, kBelow, "700"},
      {"below the recordings, Cancel stays", L"200", IDCANCEL, kBelow, ""},
      {"0 with recordings is below them", L"0", IDOK, kBelow, "700"},
      {"above the disk, OK shrinks to used + free", L"4000000000", IDOK, kAbove, "total"},
      {"above the disk, Cancel stays", L"4000000000", IDCANCEL, kAbove, ""},
      {"an empty size is the largest", L"", IDOK, kAbove, "total"},
      {"a size that fits", L"400", 0, L"", "400"},
      {"exactly the recordings", L"300", 0, L"", "300"},
  };
  OpenPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EnterWithStoredSize700();
    SetSize(row.size);
    boxes.clear();
    if (row.answer) answers = {row.answer};
    page->onOkClick();
    if (row.answer) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, row.question);
      EXPECT_EQ(boxes[0].caption, L"Warning");
      EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
      EXPECT_EQ(boxes[0].owner, page->m_hWnd);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    const std::string stored = row.stored;
    if (stored.empty()) {
      EXPECT_FALSE(Saved());
      EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_StorageSettings));
      page->onCancelClick();
      continue;
    }
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), stored == "total" ? "1300" : stored);
  }
}

// Less than a megabyte of room and recordings: the store cannot shrink to anything, the location is
// unusable and the user is told so (a size shrunk to 0 would mean no limit); a size of 0 typed by the
// user is no limit as chosen.
TEST_F(StoragePageTest, LessThanAMegabyteOfRoomIsAnUnusableLocation) {
  struct Row {
    const char* label;
    uint64_t free;
    const wchar_t* size;
    std::vector<std::wstring> boxes;
    const char* stored;  // "" when the page stays and nothing is saved
  };
  const Row rows[] = {
      {"a size above the room", kMB - 1, L"100", {L"Storage location is unavailable, please select another one"}, ""},
      {"an empty size", 0, L"", {L"Storage location is unavailable, please select another one"}, ""},
      {"no limit typed", kMB - 1, L"0", {}, "0"},
      {"room for one megabyte", kMB, L"100", {L"Storage size is too large too fit on disk, shrink it?"}, "1"},
  };
  OpenPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ce::SetReportedFreeSpace(row.free);
    EnterWithStoredSize700();
    SetSize(row.size);
    boxes.clear();
    page->onOkClick();
    std::vector<std::wstring> texts;
    for (const ce::MessageBoxCall& box : boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, row.boxes);
    if (*row.stored == 0) {
      EXPECT_FALSE(Saved());
      EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_StorageSettings));
      EXPECT_EQ(config->GetValue("USR/Application/Output.maxTotalSize", 0), 700);
      page->onCancelClick();
    } else {
      EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), row.stored);
    }
  }
}

// A recording whose size reads as the largest a file can have (a damaged directory entry) is past
// any medium's and not counted: the page shows and compares the other figures, where wrapped ones
// took every size for one above the disk and shrank the store to a few bits of the sum.
TEST_F(StoragePageTest, ARecordingOfTheLargestSizeIsNotCounted) {
  largest_files::Folder card;
  if (card.path().empty()) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  // The storage folder on a file system that takes such a file.
  fs::remove(storage);
  fs::create_directory_symlink(card.path(), storage);
  ASSERT_TRUE(largest_files::MakeLargest(storage / "a.cpt"));
  ce::SetReportedFreeSpace(24101 * kMB);
  OpenPage();
  const struct {
    const wchar_t* typed;
    std::vector<std::wstring> asked;
    const char* saved;
  } rows[] = {
      {L"24101", {}, "24101"},
      {L"4294967295", {L"Storage size is too large too fit on disk, shrink it?"}, "24101"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Util::ApiStringToUtf8(row.typed));
    EnterWithStoredSize700();
    EXPECT_EQ(Text(page, IDC_STORAGE_STATIC_ALLOCATED), L"0 MB");
    SetSize(row.typed);
    boxes.clear();
    answers = {IDOK};
    page->onOkClick();
    std::vector<std::wstring> texts;
    for (const ce::MessageBoxCall& box : boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, row.asked);
    EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), row.saved);
  }
}

// A recording whose size its medium cannot hold (a damaged entry; a sparse file shows one) counts
// by the blocks it takes, as the storage cleaner counts it: beside an 8 MB recording, a sparse one
// of twice the medium's size adds nothing, one past 1 EiB with 20 MB of blocks adds those.
TEST_F(StoragePageTest, ARecordingOfADamagedSizeCountsByItsBlocks) {
  largest_files::Folder card;
  if (card.path().empty()) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  fs::remove(storage);
  fs::create_directory_symlink(card.path(), storage);
  const struct {
    const char* label;
    uint64_t length;  // 0: the largest size
    uint64_t blocks;  // bytes written at its start
    const wchar_t* used;
  } rows[] = {
      {"a sparse file twice the medium's size", 2 * fs::space(card.path()).capacity, 0, L"8 MB"},
      {"past 1 EiB with 20 MB of blocks", 0, 20 * kMB, L"28 MB"},
  };
  ce::SetReportedFreeSpace(24101 * kMB);
  OpenPage();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    for (const auto& entry : fs::directory_iterator(card.path())) fs::remove(entry.path());
    std::ofstream(storage / "a.cpt").close();
    fs::resize_file(storage / "a.cpt", 8 * kMB);
    if (row.length) {
      std::ofstream(storage / "b.cpt").close();
      fs::resize_file(storage / "b.cpt", row.length);
    } else {
      ASSERT_TRUE(largest_files::MakeLargest(storage / "b.cpt"));
    }
    if (row.blocks) {
      std::fstream out(storage / "b.cpt", std::ios::in | std::ios::out | std::ios::binary);
      out << std::string(row.blocks, 'x');
    }
    EnterWithStoredSize700();
    EXPECT_EQ(Text(page, IDC_STORAGE_STATIC_ALLOCATED), row.used);
  }
}

TEST_F(StoragePageTest, SizeZeroWithoutRecordingsIsStoredWithoutAQuestion) {
  OpenPage();
  Enter(IM_StorageSettings);
  SetSize(L"0");
  page->onOkClick();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), "0");
}

TEST_F(StoragePageTest, TheArrowsStepByHundredsFromTheRoundedValue) {
  OpenPage();
  Enter(IM_StorageSettings);
  const struct {
    const wchar_t* from;
    int delta;
    const wchar_t* to;
  } rows[] = {{L"250", -1, L"300"}, {L"250", 1, L"200"}, {L"300", 1, L"200"}, {L"300", -1, L"400"},
              {L"50", 1, L"0"},     {L"0", 1, L"0"},     {L"", -1, L"100"},    {L"99", -1, L"100"},
              {L"250", 2, L"100"},
              // The field stores an int: a typed size beyond it is held to the largest one.
              {L"3000000000", -1, L"2147483647"}, {L"3000000000", 1, L"2147483600"},
              {L"2147483647", -1, L"2147483647"}, {L"99999999999", -1, L"2147483647"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Util::ApiStringToUtf8(row.from) + " by " + std::to_string(row.delta));
    SetSize(row.from);
    Spin(row.delta);
    EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), row.to);
  }
}

TEST_F(StoragePageTest, APickedFolderGetsTheDefaultNameOnceAndCancelPutsTheOldOneBack) {
  fs::create_directories(root / "Card" / "TrovenaVideo");
  OpenPage();
  Enter(IM_StorageSettings);
  const struct {
    const char* picked;
    const char* location;
  } rows[] = {{"\\Card", "\\Card\\TrovenaVideo\\"}, {"\\Card\\TrovenaVideo", "\\Card\\TrovenaVideo\\"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.picked);
    PickFolder(row.picked);
    EXPECT_EQ(GetStorageLocationPath(), row.location);
    EXPECT_EQ(Text(page, IDC_STORAGE_BUTTON_LOCATION), Util::Utf8ToApiString(row.location));
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Saved());

  page->onCancelClick();
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_EQ(Util::Utf8ToApiString(GetStorageLocationPath()), DefaultLocation());
  EXPECT_FALSE(Saved());
}

TEST_F(StoragePageTest, OkStoresAPickedFolderAndACancelledTreeChangesNothing) {
  fs::create_directories(root / "Card");
  OpenPage();
  Enter(IM_StorageSettings);
  PickFolder("\\Card");
  EXPECT_TRUE(fs::is_directory(root / "Card" / "TrovenaVideo"));
  SetSize(L"123");
  // The tree opened and cancelled: the page comes back as the user left it.
  Click(page, IDC_STORAGE_BUTTON_LOCATION);
  dlg.FinishFolderSelection(false);
  Pump(200);
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"123");
  EXPECT_EQ(GetStorageLocationPath(), "\\Card\\TrovenaVideo\\");
  page->onOkClick();
  EXPECT_EQ(SavedAttribute("Application/Output", "location"), "\\Card\\TrovenaVideo\\");
  EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), "123");
}

TEST_F(StoragePageTest, AnUnusableFolderIsRefused) {
  // A file where the storage folder would have to be.
  fs::create_directories(root / "Bad");
  std::ofstream(root / "Bad" / "TrovenaVideo").close();
  OpenPage();
  Enter(IM_StorageSettings);
  PickFolder("\\Bad");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Storage location is unavailable, please select another one");
  EXPECT_EQ(boxes[0].caption, L"Error");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONHAND));
  EXPECT_EQ(Util::Utf8ToApiString(GetStorageLocationPath()), DefaultLocation());
  EXPECT_EQ(Text(page, IDC_STORAGE_BUTTON_LOCATION), DefaultLocation());

  // A stored folder that cannot be used: no usage text, a full bar, and OK stays on the page.
  Settings(R"(<Application><Output location="\Bad\TrovenaVideo\" maxTotalSize="100"/></Application>)");
  dlg.SwitchInterface(IM_SettingsMenu);
  Enter(IM_StorageSettings);
  EXPECT_EQ(Text(page, IDC_STORAGE_STATIC_ALLOCATED), L"");
  EXPECT_EQ(Bar(), 1000);
  boxes.clear();
  page->onOkClick();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_StorageSettings));
  EXPECT_FALSE(Saved());
}

TEST_F(StoragePageTest, AFirstShowingStraightFromTheStartUpCheckLoadsThePage) {
  fs::create_directories(root / "Card");
  Settings(R"(<Application><Output location="\Card\TrovenaVideo\" maxTotalSize="500"/></Application>)");
  OpenPage();
  // As at start-up with an unusable folder: the page's mode is the saved one before it is shown.
  dlg.currMode = IM_StorageSettings;
  dlg.SwitchInterface(IM_Start);
  dlg.SwitchInterface(IM_StorageSettings);
  Pump(200);
  ASSERT_EQ(dlg.savedMode, static_cast<unsigned>(IM_StorageSettings));
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"500");
  EXPECT_EQ(Text(page, IDC_STORAGE_BUTTON_LOCATION), L"\\Card\\TrovenaVideo\\");
  // Cancel keeps the user's folder rather than an empty one (the default).
  page->onCancelClick();
  EXPECT_EQ(GetStorageLocationPath(), "\\Card\\TrovenaVideo\\");
}

TEST_F(StoragePageTest, EditingShowsThePanelAndATapBesideEndsIt) {
  OpenPage();
  Enter(IM_StorageSettings);
  dlg.m_startTimer = 0;
  HWND edit = ::GetDlgItem(page->m_hWnd, IDC_STORAGE_EDIT_SIZE);
  ::SetFocus(edit);
  Pump(50);
  EXPECT_TRUE(GetFullScreenState().panelShown);
  // A tap on the page outside its controls moves the focus to the main dialog's OK.
  page->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(400, 500));
  Pump(50);
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  EXPECT_FALSE(GetFullScreenState().panelShown);
  EXPECT_NE(dlg.m_startTimer, 0u);
}

}  // namespace
}  // namespace pages_test
