// Advisory file locks: one holder at a time across opens of the same file, kept past the stream's
// close until released, and the failure of a file system without locks.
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

}  // namespace
