// FindFirstFile semantics: case-insensitive wildcards, sorted listing without dot entries,
// attributes and sizes, and the errors for an empty result and a missing folder.
#include <ce/files.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTestFolder.h"

namespace {

struct Listing {
  std::vector<std::wstring> names;
  std::vector<WIN32_FIND_DATAW> entries;
  DWORD error = 0;
};

// Collects every entry of a search in order. When the first call fails, only its last error is
// kept and the lists stay empty. When it succeeds, error stays 0, the walk must end with
// ERROR_NO_MORE_FILES, and FindClose must succeed.
Listing List(const wchar_t* pattern) {
  Listing out;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFile(pattern, &data);
  if (h == INVALID_HANDLE_VALUE) {
    out.error = GetLastError();
    return out;
  }
  do {
    out.names.push_back(data.cFileName);
    out.entries.push_back(data);
  } while (FindNextFile(h, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return out;
}

class FindFile : public ::testing::Test {
 protected:
  // Seven files go into rec, and a.cpt is then rewritten with five bytes so its size differs from
  // the one-byte default. The folders rec/sub and empty are also made.
  void SetUp() override {
    for (const char* name : {"B.cpt", "a.cpt", "c.CPT", "x1.cpt", "x22.cpt", "notes.txt", ".hidden.cpt"}) {
      dir_.Write(std::string("rec/") + name);
    }
    dir_.Write("rec/a.cpt", "12345");
    dir_.Folder("rec/sub");
    dir_.Folder("empty");
  }
  FileTestFolder dir_;
};

TEST_F(FindFile, PatternsTable) {
  using Names = std::vector<std::wstring>;
  struct Case {
    const char* name;
    const wchar_t* pattern;
    Names expected;
    DWORD error;
  } cases[] = {
      {"extension in any case, sorted, hidden included", L"\\rec\\*.cpt",
       {L".hidden.cpt", L"a.cpt", L"B.cpt", L"c.CPT", L"x1.cpt", L"x22.cpt"}, 0},
      {"question mark is one character", L"\\rec\\x?.cpt", {L"x1.cpt"}, 0},
      {"star-dot-star lists files and folders", L"\\rec\\*.*",
       {L".hidden.cpt", L"a.cpt", L"B.cpt", L"c.CPT", L"notes.txt", L"sub", L"x1.cpt", L"x22.cpt"}, 0},
      {"plain name matches case-insensitively", L"\\rec\\A.CPT", {L"a.cpt"}, 0},
      {"forward slashes work too", L"/rec/n*", {L"notes.txt"}, 0},
      {"nothing matches", L"\\rec\\*.avi", {}, ERROR_NO_MORE_FILES},
      {"empty folder", L"\\empty\\*.cpt", {}, ERROR_NO_MORE_FILES},
      {"missing folder", L"\\missing\\*.cpt", {}, ERROR_PATH_NOT_FOUND},
  };
  // Names are compared as whole vectors, so the order counts. ".hidden.cpt" comes before "a.cpt",
  // and "a.cpt", "B.cpt", "c.CPT" follow each other regardless of case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listing got = List(c.pattern);
    EXPECT_EQ(got.names, c.expected);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST_F(FindFile, AttributesSizesAndTimes) {
  Listing got = List(L"\\rec\\*");
  // The eight entries are the seven files plus sub, with no dot entries.
  ASSERT_EQ(got.entries.size(), 8u);
  for (const WIN32_FIND_DATAW& e : got.entries) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(e.cFileName)));
    std::wstring name = e.cFileName;
    EXPECT_EQ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, name == L"sub");
    EXPECT_EQ((e.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0, name == L".hidden.cpt");
    EXPECT_EQ(e.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_GT(e.ftLastWriteTime.dwHighDateTime, 0x01D00000u) << "a UTC file time of this century";
  }
  // Index 1 is a.cpt because the sorted listing puts .hidden.cpt first.
  EXPECT_EQ(got.entries[1].nFileSizeLow, 5u);  // a.cpt
  EXPECT_EQ(got.entries[1].nFileSizeHigh, 0u);
}

TEST_F(FindFile, HandlesAreChecked) {
  EXPECT_FALSE(FindNextFile(INVALID_HANDLE_VALUE, nullptr));
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFile(L"\\rec\\*.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // CloseHandle refuses a search handle and leaves it open, so the FindClose after it still
  // succeeds. From then on the handle is stale: FindNextFile fails with ERROR_INVALID_HANDLE, and
  // a second FindClose fails.
  EXPECT_FALSE(CloseHandle(h)) << "a search closes with FindClose";
  EXPECT_TRUE(FindClose(h));
  SetLastError(0);
  EXPECT_FALSE(FindNextFile(h, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(h));
}

}  // namespace
