// The largest file a path takes: the file system's limit and the process's file-size limit.
#include <ce/files.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "FileTestFolder.h"
#include "FileSizeLimit.h"

namespace {

// The temporary folder (a disk's) and a tmpfs take files far past 4 GiB; the C library answers 32
// bits for a tmpfs, as for every file system it has no figure of, which is no limit. `ulimit -f 400`
// limits every path to 400 KiB, one that cannot be looked at too.
TEST(LargestFileTest, FileSystemAndProcessLimits) {
  FileTestFolder folder;
  struct Row {
    const char* label;
    std::string root;
    const wchar_t* path;
    rlim_t processLimit;
    ULONGLONG largest;
  };
  const Row rows[] = {
      {"the temporary folder", folder.Path(), L"\\", RLIM_INFINITY, ce::kNoFileSizeLimit},
      {"tmpfs", "/dev/shm", L"\\", RLIM_INFINITY, ce::kNoFileSizeLimit},
      {"the temporary folder under ulimit -f 400", folder.Path(), L"\\", 400 * 1024, 409600},
      {"tmpfs under ulimit -f 400", "/dev/shm", L"\\", 400 * 1024, 409600},
      {"a missing path under ulimit -f 400", folder.Path(), L"\\gone\\x.cpt", 400 * 1024, 409600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (!std::filesystem::is_directory(row.root)) continue;
    ce::SetFileRoot(row.root);
    FileSizeLimit limit(row.processLimit);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(ce::GetLargestFileSize(row.path), row.largest);
  }
}

TEST(LargestFileTest, ReportedByATest) {
  FileTestFolder folder;
  ce::SetLargestFileSizeForTests(5000);
  EXPECT_EQ(ce::GetLargestFileSize(L"\\"), 5000u);
  {
    FileSizeLimit limit(400 * 1024);
    ce::SetLargestFileSizeForTests(ce::kNoFileSizeLimit);
    EXPECT_EQ(ce::GetLargestFileSize(L"\\"), ce::kNoFileSizeLimit) << "in place of the process's too";
  }
  ce::SetLargestFileSizeForTests(std::nullopt);
  EXPECT_EQ(ce::GetLargestFileSize(L"\\"), ce::kNoFileSizeLimit) << "the real figure again";
}

}  // namespace
