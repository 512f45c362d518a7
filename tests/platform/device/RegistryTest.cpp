// The registry: values and keys, its error codes, and the file it lives in.
#include <ce/files.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "DeviceTestSupport.h"
#include "FifoRescue.h"

namespace {

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        DWORD((text.size() + 1) * sizeof(WCHAR)));
}

// Returns a marker text on any failure or on a type other than REG_SZ, so a failed read cannot
// match the text expected.
std::wstring GetText(HKEY key, const wchar_t* name) {
  // The buffer is zeroed, so a value that fits is null-terminated in the returned string.
  WCHAR buffer[256] = {};
  DWORD size = sizeof buffer, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return L"<unreadable>";
  return buffer;
}

TEST_F(RegistryFixture, ANewRegistryHoldsTheBatteryTimeOuts) {
  // These factory values are answered from memory; the registry file is written only at the first
  // change.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle"), 60);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle"), 180);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), 300);
  // Nothing is written until something changes.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RegistryFixture, ValuesAndKeysSurviveReopening) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Trovena\\Test", 0, nullptr, 0, 0, nullptr, &key,
                            &disposition), ERROR_SUCCESS);
  // The scratch registry has no such key, so this creates a new one.
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  // A double quote, a backslash, a newline and non-ASCII letters all need escaping in the text
  // file, so the round trip tests each one.
  const std::wstring awkward = L"quote \" back\\slash\nline \x0416\x0443\x043A";
  ASSERT_EQ(SetText(key, L"Text", awkward), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Empty", L""), ERROR_SUCCESS);
  DWORD number = 0xDEADBEEF;
  ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  HKEY empty = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Drivers\\Empty", 0, nullptr, 0, 0, nullptr, &empty, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(empty);

  // Setting the file again drops what is in memory and reads the file back, as a restart would.
  ce::SetRegistryFile(file);

  // Key paths match without regard to case, and leading, trailing and doubled backslashes are
  // ignored; value names also ignore case, as the reads of "text" and "NUMBER" show.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"\\software\\TROVENA\\\\test\\", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, L"text"), awkward);
  EXPECT_EQ(GetText(key, L"Empty"), L"");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Trovena\\Test", L"NUMBER"), 0xDEADBEEF);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Drivers\\Empty", 0, nullptr, 0, 0, nullptr, &empty,
                            &disposition), ERROR_SUCCESS);
  // The key written before the reload was kept, even with no values in it.
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(empty);
  // The factory values went into the file with the first change.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), 300);
}

TEST_F(RegistryFixture, TheFirstSpellingOfANameStays) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Case", L"MixedName", 1), ERROR_SUCCESS);
  // The second write changes the value to 2 but keeps the spellings of the first write, "Case" and
  // "MixedName".
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"case", L"MIXEDNAME", 2), ERROR_SUCCESS);
  // The file has \n line endings and writes a DWORD as eight lowercase hex digits.
  EXPECT_NE(FileText().find("[HKEY_LOCAL_MACHINE\\Case]\n\"MixedName\"=dword:00000002\n"), std::string::npos)
      << FileText();
}

TEST_F(RegistryFixture, HandWrittenFileSkipsWhatItCannotRead) {
  // Traced: Good is 0x2a = 42; TooLong has nine hex digits, NotHex holds an x, Unterminated has no
  // closing quote, and NoQuotes has no quotes, so each is dropped; the section under an unknown
  // root is skipped with its values; the repeated section adds Later to key A; \r\n line endings
  // are read.
  Seed("; comment\r\n"
       "[HKEY_LOCAL_MACHINE\\A]\r\n"
       "\"Good\"=dword:0000002a\r\n"
       "\"TooLong\"=dword:123456789\r\n"
       "\"NotHex\"=dword:12x4\r\n"
       "\"Unterminated\"=\"abc\r\n"
       "NoQuotes=dword:1\r\n"
       "\"Text\"=\"ok\"\r\n"
       "[HKEY_NOWHERE\\B]\r\n"
       "\"Lost\"=dword:00000001\r\n"
       "[HKEY_LOCAL_MACHINE\\A]\r\n"
       "\"Later\"=dword:00000007\r\n");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"A", L"Good"), 42);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"A", L"Later"), 7);
  for (const wchar_t* name : {L"TooLong", L"NotHex", L"Unterminated", L"NoQuotes"}) {
    SCOPED_TRACE(testing::Message() << name);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"A", name), -1);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"A", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, L"Text"), L"ok");
  RegCloseKey(key);
  // An existing file is taken as it is: no factory values are added to it.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle"), -1);
}

TEST_F(RegistryFixture, QueryResults) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"No\\Such\\Key", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key), ERROR_SUCCESS);

  DWORD value = 0, size = 0, type = 0;
  // A missing value fails with ERROR_FILE_NOT_FOUND and also sets the thread's last error.
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  size = 0;  // size only
  EXPECT_EQ(RegQueryValueExW(key, L"BattUserIdle", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, DWORD(REG_DWORD));

  BYTE small[2] = {0xAA, 0xAA};
  size = sizeof small;
  // When the buffer is too small, the call returns ERROR_MORE_DATA, sets size to the 4 bytes
  // needed, and leaves the buffer untouched.
  EXPECT_EQ(RegQueryValueExW(key, L"BattUserIdle", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small[0], 0xAA);

  // A data buffer without a size pointer is refused.
  EXPECT_EQ(RegQueryValueExW(key, L"BattUserIdle", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);

  HKEY text = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"T", 0, nullptr, 0, 0, nullptr, &text, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(SetText(text, L"S", L"abc"), ERROR_SUCCESS);
  size = 0;
  EXPECT_EQ(RegQueryValueExW(text, L"S", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // The size of a text value counts its terminator: "abc" takes four WCHARs.
  EXPECT_EQ(size, 4 * sizeof(WCHAR));
  RegCloseKey(text);

  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // After a close, the handle is unknown, both to a second close and to a query.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(key, L"BattUserIdle", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryFixture, KeysOpenedBeforeAReloadAreStale) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key), ERROR_SUCCESS);
  // Reading the file again leaves keys opened earlier unusable for queries, though closing them
  // still succeeds.
  ce::SetRegistryFile(file);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"BattUserIdle", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryFixture, SetAndDeleteRejections) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"V", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  const BYTE bytes[8] = {};
  struct Case {
    const char* label;
    DWORD type;
    const BYTE* data;
    DWORD size;
    LONG result;
  } cases[] = {
      {"dword of 2 bytes", REG_DWORD, bytes, 2, ERROR_INVALID_PARAMETER},
      {"dword without data", REG_DWORD, nullptr, 4, ERROR_INVALID_PARAMETER},
      {"text without data", REG_SZ, nullptr, 8, ERROR_INVALID_PARAMETER},
      {"binary", REG_BINARY, bytes, 8, ERROR_NOT_SUPPORTED},
      {"multi-string", REG_MULTI_SZ, bytes, 8, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RegSetValueExW(key, L"X", 0, c.type, c.data, c.size), c.result);
  }
  DWORD size = 0;
  // None of the refused sets created the value X.
  EXPECT_EQ(RegQueryValueExW(key, L"X", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // Deleting a value that is not there fails; the delete that follows matches the name without
  // regard to case.
  EXPECT_EQ(RegDeleteValueW(key, L"X"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(key, L"X", L"v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"x"), ERROR_SUCCESS);
  RegCloseKey(key);
  // After the reload, X is still gone, so the delete reached the file.
  ce::SetRegistryFile(file);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"V", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"X", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Every change is on the medium when the call returns: the file's folder is synced once the new
// file has the name. A folder that cannot be synced fails the change, which the file holds all the
// same: so does the registry in memory.
TEST_F(RegistryFixture, AChangeSyncsTheFolderAfterTheRename) {
  std::vector<std::string> atSync;  // the file's text at each sync
  int syncError = 0;
  ce::SetFolderSyncForTests([&](const std::string& folder, int fd) {
    EXPECT_TRUE(std::filesystem::equivalent(folder, dir));
    // No file + ".new" is left when the folder is synced, so the new file has already taken its
    // name.
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    atSync.push_back(FileText());
    // The first change syncs for real; once syncError is set, the sync fails with that errno.
    if (syncError == 0) return fsync(fd);
    errno = syncError;
    return -1;
  });
  // 10 is written as 0000000a and 20 as 00000014, the texts searched for below.
  const LONG written = WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle", 10);
  syncError = EIO;
  const LONG failed = WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend", 20);
  ce::SetFolderSyncForTests(nullptr);
  EXPECT_EQ(written, ERROR_SUCCESS);
  // The failed sync gives ERROR_CANTWRITE, yet the text seen at that sync already holds 20.
  EXPECT_EQ(failed, ERROR_CANTWRITE);
  ASSERT_EQ(atSync.size(), 2u);
  EXPECT_NE(atSync[0].find("\"BattUserIdle\"=dword:0000000a"), std::string::npos) << atSync[0];
  EXPECT_NE(atSync[1].find("\"BattSuspend\"=dword:00000014"), std::string::npos) << atSync[1];
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), 20) << "as the file holds it";
}

// A change that the file holds, its folder not synced after: what the registry reads afterwards is
// what a restart reads from the file.
TEST_F(RegistryFixture, AChangeTheFileHoldsStaysThoughItsFolderCannotBeSynced) {
  // Returns 1 or -1, so it fits the same long long read as ReadDword.
  const auto keyExists = [](const wchar_t* path) -> long long {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ERROR_SUCCESS) return -1;
    RegCloseKey(key);
    return 1;
  };
  struct Case {
    const char* label;
    std::function<LONG()> change;
    std::function<long long()> read;  // -1: absent
    long long after;
  } cases[] = {
      {"a changed value", [] { return WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend", 20); },
       [] { return ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"); }, 20},
      {"a new value", [] { return WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"Extra", 7); },
       [] { return ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"Extra"); }, 7},
      {"a deleted value",
       [] {
         HKEY key = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key) != ERROR_SUCCESS) return LONG(-1);
         const LONG result = RegDeleteValueW(key, L"BattUserIdle");
         RegCloseKey(key);
         return result;
       },
       [] { return ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle"); }, -1},
      {"a new key",
       [] {
         HKEY key = nullptr;
         const LONG result =
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"New\\Branch", 0, nullptr, 0, 0, nullptr, &key, nullptr);
         if (key) RegCloseKey(key);
         return result;
       },
       [&] { return keyExists(L"New\\Branch"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing the file and reading it again starts each case from the factory values, so
    // BattUserIdle exists to be deleted.
    std::filesystem::remove(file);
    ce::SetRegistryFile(file);
    // Every folder sync in this case fails with EIO.
    ce::SetFolderSyncForTests([](const std::string&, int) {
      errno = EIO;
      return -1;
    });
    const LONG result = c.change();
    ce::SetFolderSyncForTests(nullptr);
    EXPECT_EQ(result, ERROR_CANTWRITE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANTWRITE));
    EXPECT_EQ(c.read(), c.after) << "in memory";
    // Reading the file again shows that memory and file agree after the failed sync.
    ce::SetRegistryFile(file);
    EXPECT_EQ(c.read(), c.after) << "after a restart";
  }
}

// A FIFO under the registry file's name is not waited in for a writer: the registry starts as the
// factory's, and the first change puts a file in its place.
TEST_F(RegistryFixture, AFifoAsTheFileGivesTheFactoryRegistry) {
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  {
    FifoRescue rescue(file);
    ce::SetRegistryFile(file);
    // The FIFO is read as no registry file, so the factory BattSuspend of 300 comes back.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), 300);
    EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
  }
  // The first change puts a regular file holding the new value in the FIFO's place.
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend", 20), ERROR_SUCCESS);
  EXPECT_NE(FileText().find("\"BattSuspend\"=dword:00000014"), std::string::npos) << FileText();
}

// A FIFO under the name of the file a change is written to first is no file of the registry's: a
// change neither waits in its open (Record would freeze before its first capture file) nor writes
// into it, but puts its own file there and is kept.
TEST_F(RegistryFixture, AFifoUnderTheTemporaryNameIsReplacedWithoutWaiting) {
  // file + ".new" is the name a change writes first, the name the sync test finds gone at each
  // sync.
  const std::string temporary = file + ".new";
  ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
  {
    FifoRescue rescue(temporary);
    EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend", 20), ERROR_SUCCESS);
    EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
  }
  // symlink_status checks the name itself, not what a link would point to.
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
  EXPECT_NE(FileText().find("\"BattSuspend\"=dword:00000014"), std::string::npos) << FileText();
  // No FIFO or file is left under the temporary name.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
}

TEST_F(RegistryFixture, AChangeThatCannotBeWrittenIsUndone) {
  // The folder does not exist, so no change can be written to the file.
  ce::SetRegistryFile(dir + "/no/such/folder/registry.txt");
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle", 0), ERROR_CANTWRITE);
  // The failed change is undone in memory: BattUserIdle keeps its factory value of 60.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle"), 60);
  EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"NewValue", 1), ERROR_CANTWRITE);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"NewValue"), -1);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"New\\Branch", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_CANTWRITE);
  // Not even the first key on the path, New, is left behind.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"New", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"BattSuspend"), ERROR_CANTWRITE);
  RegCloseKey(key);
  // The refused delete leaves BattSuspend at its factory value of 300.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), 300);
}

}  // namespace
