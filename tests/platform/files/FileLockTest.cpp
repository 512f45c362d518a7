// Advisory file locks: one holder at a time across opens of the same file, kept past the stream's
// close until released, the failure of a file system without locks, and whether a name still leads
// to the locked file.
#include <ce/files.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileTestFolder.h"

namespace {

// Whether another process could take the lock on the file now.
bool FreeForAnotherProcess(const std::string& posixPath) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = fopen(posixPath.c_str(), "rb");
    _exit(f && flock(fileno(f), LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, OneHolderUntilReleasedEvenPastTheStreamsClose) {
  FileTestFolder dir;
  dir.Write("rec.cpt", "records");
  const std::string path = dir.Path() + "/rec.cpt";
  FILE* writer = _wfopen(L"\\rec.cpt", L"r+b");
  ASSERT_NE(writer, nullptr);
  ce::FileLock held;
  ASSERT_TRUE(held.Take(writer));
  EXPECT_TRUE(held.held());

  FILE* other = _wfopen(L"\\rec.cpt", L"rb");
  ASSERT_NE(other, nullptr);
  ce::FileLock refused;
  SetLastError(0);
  EXPECT_FALSE(refused.Take(other)) << "another open of the file, in this process too";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(refused.held());
  EXPECT_FALSE(FreeForAnotherProcess(path));

  fclose(writer);
  EXPECT_FALSE(FreeForAnotherProcess(path)) << "kept past the stream's close";
  EXPECT_FALSE(refused.Take(other));
  ce::FileLock moved = std::move(held);
  EXPECT_FALSE(held.held());
  EXPECT_TRUE(moved.held());
  moved.Release();
  EXPECT_TRUE(FreeForAnotherProcess(path));
  EXPECT_TRUE(refused.Take(other));
  fclose(other);
  EXPECT_FALSE(FreeForAnotherProcess(path)) << "until released or destroyed";
}

TEST(FileLock, AFileSystemWithoutLocks) {
  FileTestFolder dir;
  dir.Write("rec.cpt");
  FILE* f = _wfopen(L"\\rec.cpt", L"rb");
  ASSERT_NE(f, nullptr);
  ce::SetFileLocksUnsupported(true);
  ce::FileLock lock;
  SetLastError(0);
  EXPECT_FALSE(lock.Take(f));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  ce::SetFileLocksUnsupported(false);
  EXPECT_TRUE(lock.Take(f));
  EXPECT_FALSE(lock.Take(nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(lock.held()) << "a new take gives up the old lock first";
  fclose(f);
}

// A remover that locked a file it opened by its name deletes or renames by the name only while the
// name leads to that file itself: not once its writer renamed it and made another file there, nor
// when the name is a link to it (the link's own entry is not the file).
TEST(FileLock, WhetherANameStillLeadsToTheLockedFile) {
  struct Row {
    const char* label;
    void (*change)(const std::string& folder);  // after the lock is taken
    bool named;
  };
  const Row rows[] = {
      {"unchanged", [](const std::string&) {}, true},
      {"renamed, another file made under the name",
       [](const std::string& folder) {
         ASSERT_EQ(rename((folder + "/rec.cpt").c_str(), (folder + "/done.cpt").c_str()), 0);
         FILE* next = fopen((folder + "/rec.cpt").c_str(), "wbx");
         ASSERT_NE(next, nullptr);
         fclose(next);
       },
       false},
      {"renamed, the name left free",
       [](const std::string& folder) { ASSERT_EQ(rename((folder + "/rec.cpt").c_str(), (folder + "/done.cpt").c_str()), 0); },
       false},
      {"a link to it under the name",
       [](const std::string& folder) {
         ASSERT_EQ(rename((folder + "/rec.cpt").c_str(), (folder + "/done.cpt").c_str()), 0);
         ASSERT_EQ(symlink("done.cpt", (folder + "/rec.cpt").c_str()), 0);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FileTestFolder dir;
    dir.Write("rec.cpt", "records");
    FILE* file = _wfopen(L"\\rec.cpt", L"rb");
    ASSERT_NE(file, nullptr);
    ce::FileLock lock;
    EXPECT_FALSE(lock.IsNamedBy(L"\\rec.cpt")) << "no lock held";
    ASSERT_TRUE(lock.Take(file));
    fclose(file);
    row.change(dir.Path());
    EXPECT_EQ(lock.IsNamedBy(L"\\rec.cpt"), row.named);
  }
}

}  // namespace
