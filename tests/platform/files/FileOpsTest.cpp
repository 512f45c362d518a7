// File operations on CE paths and the last errors their failures leave.
#include <ce/files.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "FileTestFolder.h"

namespace {

class FileOps : public ::testing::Test {
 protected:
  FileTestFolder dir_;
};

TEST_F(FileOps, MoveFileNeverReplacesTheTarget) {
  dir_.Write("old.cpt", "old");
  dir_.Write("new.cpt", "new");
  SetLastError(0);
  EXPECT_FALSE(MoveFile(L"\\new.cpt", L"\\old.cpt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(dir_.Read("old.cpt"), "old");
  EXPECT_EQ(dir_.Read("new.cpt"), "new");

  EXPECT_TRUE(MoveFile(L"\\new.cpt", L"\\renamed.cpt"));
  EXPECT_EQ(dir_.Read("renamed.cpt"), "new");
  EXPECT_EQ(GetFileAttributes(L"\\new.cpt"), INVALID_FILE_ATTRIBUTES);
}

// A file system without no-replace renames: the target is still taken or refused in one step (a
// link), and a folder, which takes no link, still moves.
TEST_F(FileOps, MoveFileWithoutNoReplaceRenamesNeverReplacesEither) {
  ce::SetNoReplaceRenamesUnsupported(true);
  dir_.Write("old.cpt", "old");
  dir_.Write("new.cpt", "new");
  dir_.Folder("folder");
  std::filesystem::create_symlink(dir_.Path() + "/nowhere", dir_.Path() + "/dangling.cpt");
  struct Case {
    const char* label;
    const wchar_t* from;
    const wchar_t* to;
    DWORD error;  // 0: moved
  } cases[] = {
      {"onto a file", L"\\new.cpt", L"\\old.cpt", ERROR_ALREADY_EXISTS},
      {"onto a dangling link", L"\\new.cpt", L"\\dangling.cpt", ERROR_ALREADY_EXISTS},
      {"onto a folder", L"\\new.cpt", L"\\folder", ERROR_ALREADY_EXISTS},
      {"a missing file", L"\\nothing.cpt", L"\\x.cpt", ERROR_FILE_NOT_FOUND},
      {"to a free name", L"\\new.cpt", L"\\renamed.cpt", 0},
      {"a folder to a free name", L"\\folder", L"\\moved", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_EQ(MoveFile(c.from, c.to) != FALSE, c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  ce::SetNoReplaceRenamesUnsupported(false);
  EXPECT_EQ(dir_.Read("old.cpt"), "old");
  EXPECT_EQ(dir_.Read("renamed.cpt"), "new");
  EXPECT_EQ(GetFileAttributes(L"\\new.cpt"), INVALID_FILE_ATTRIBUTES) << "no second name left";
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path() + "/dangling.cpt"));
  EXPECT_NE(GetFileAttributes(L"\\moved"), INVALID_FILE_ATTRIBUTES);
}

// The answers of media without no-replace renames or without links: where no link can be had the
// move looks before it renames. Either way a file is never replaced and a free name is taken.
TEST_F(FileOps, MoveFileOnMediaWithoutNoReplaceRenamesOrLinks) {
  struct Case {
    const char* label;
    int renameError;  // errno of the no-replace rename
    int linkError;    // errno of the link; 0: links are made
    DWORD error;      // of both moves; 0: onto a file refused, to a free name moved
  } cases[] = {
      {"no no-replace renames (EINVAL), links", EINVAL, 0, 0},
      {"no renameat2 (ENOSYS), links", ENOSYS, 0, 0},
      {"no links (ENOSYS), as a FUSE medium answers", EINVAL, ENOSYS, 0},
      {"no links (EPERM), as FAT answers", EINVAL, EPERM, 0},
      {"no links (EOPNOTSUPP)", EINVAL, EOPNOTSUPP, 0},
      {"no more links to the file (EMLINK)", EINVAL, EMLINK, 0},
      {"no links across volumes (EXDEV): copied", EINVAL, EXDEV, 0},
      {"a link refused for want of rights (EACCES)", EINVAL, EACCES, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) std::filesystem::remove_all(entry);
    dir_.Write("old.cpt", "old");
    dir_.Write("new.cpt", "new");
    ce::SetMoveAnswersForTests(c.renameError, c.linkError);
    SetLastError(0);
    const BOOL ontoAFile = MoveFile(L"\\new.cpt", L"\\old.cpt");
    const DWORD ontoAFileError = GetLastError();
    SetLastError(0);
    const BOOL toAFreeName = MoveFile(L"\\new.cpt", L"\\renamed.cpt");
    const DWORD toAFreeNameError = GetLastError();
    ce::SetMoveAnswersForTests(0, 0);
    EXPECT_FALSE(ontoAFile);
    EXPECT_EQ(ontoAFileError, c.error ? c.error : DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_EQ(toAFreeName != FALSE, c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(toAFreeNameError, c.error);
    }
    EXPECT_EQ(dir_.Read("old.cpt"), "old");
    EXPECT_EQ(dir_.Read("renamed.cpt"), c.error ? "" : "new");
    EXPECT_EQ(dir_.Read("new.cpt"), c.error ? "new" : "") << "one name left";
  }
}

// Two recorders that finish files of the same second on such a medium move them to one name at
// once: one takes it, the other is refused as by a file there and takes the next number, as the
// recorder's naming does. No round may end with one file gone or with an empty file left.
TEST_F(FileOps, MovesToOneNameAtOnceOnMediaWithoutLinksLoseNoFile) {
  constexpr int kRounds = 1000;
  const wchar_t* const kNames[] = {L"\\rec.cpt", L"\\rec_002.cpt"};
  ce::SetMoveAnswersForTests(EINVAL, ENOSYS);
  // Released together by spinning on the round's number, not by a wake-up that reaches one first.
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  const auto mover = [&](const wchar_t* from) {
    for (int round = 1; round <= kRounds; ++round) {
      while (started.load() < round) std::this_thread::yield();
      for (const wchar_t* name : kNames) {
        if (MoveFile(from, name) || GetLastError() != ERROR_ALREADY_EXISTS) break;
      }
      ++finished;
    }
  };
  std::thread first(mover, L"\\a.cpt");
  std::thread second(mover, L"\\b.cpt");
  int lost = 0;
  std::string lastFolder;
  for (int round = 1; round <= kRounds; ++round) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) std::filesystem::remove(entry);
    dir_.Write("a.cpt", "a");
    dir_.Write("b.cpt", "b");
    started = round;
    while (finished.load() < 2 * round) std::this_thread::yield();
    const std::string one = dir_.Read("rec.cpt");
    const std::string two = dir_.Read("rec_002.cpt");
    const bool both = (one == "a" && two == "b") || (one == "b" && two == "a");
    if (!both || std::distance(std::filesystem::directory_iterator(dir_.Path()), {}) != 2) {
      ++lost;
      lastFolder.clear();
      for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        lastFolder += entry.path().filename().string() + "=" + dir_.Read(entry.path().filename()) + " ";
    }
  }
  first.join();
  second.join();
  ce::SetMoveAnswersForTests(0, 0);
  EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds; the last: " << lastFolder;
}

TEST_F(FileOps, MoveFileExReplacesTheTargetWhenAsked) {
  dir_.Write("old.avi", "old");
  dir_.Write("new.part", "new");
  dir_.Folder("folder");
  EXPECT_TRUE(MoveFileEx(L"\\new.part", L"\\old.avi", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(dir_.Read("old.avi"), "new");
  EXPECT_EQ(GetFileAttributes(L"\\new.part"), INVALID_FILE_ATTRIBUTES);

  SetLastError(0);
  EXPECT_FALSE(MoveFileEx(L"\\old.avi", L"\\folder", MOVEFILE_REPLACE_EXISTING)) << "a folder stays";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir_.Read("old.avi"), "new");
  dir_.Write("other.avi", "other");
  EXPECT_FALSE(MoveFileEx(L"\\other.avi", L"\\old.avi", 0)) << "without the flag as MoveFile";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
}

// With MOVEFILE_WRITE_THROUGH the folders a move changed are synced once it has renamed, the
// target's first; a sync that fails fails the call, with the file moved (the source's name gone),
// which is how a caller tells it from a rename that failed. Without the flag nothing is synced.
TEST_F(FileOps, MoveFileExWriteThroughSyncsTheFoldersAfterTheRename) {
  constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING;
  constexpr DWORD kThrough = MOVEFILE_WRITE_THROUGH;
  struct Case {
    const char* label;
    const char* from;  // holds "new"; "old.avi" holds "old"
    const char* to;
    DWORD flags;
    int syncError;  // errno of every folder sync; 0: they succeed
    DWORD error;    // last error of a failed call; 0: it succeeds
    std::vector<std::string> synced;  // folders below the root, "" for the root itself
  } cases[] = {
      {"replacing in one folder", "new.part", "old.avi", kReplace | kThrough, 0, 0, {""}},
      {"to a new name in another folder", "sub/new.part", "moved.avi", kThrough, 0, 0, {"", "/sub"}},
      {"without the flag", "new.part", "old.avi", kReplace, 0, 0, {}},
      {"a rename that fails", "new.part", "old.avi", kThrough, 0, ERROR_ALREADY_EXISTS, {}},
      {"a sync that fails", "new.part", "old.avi", kReplace | kThrough, EIO, ERROR_GEN_FAILURE, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) std::filesystem::remove_all(entry);
    dir_.Write("old.avi", "old");
    dir_.Write(c.from, "new");
    const std::string to = c.to;
    std::vector<std::string> synced;
    bool renamedFirst = true;
    ce::SetFolderSyncForTests([&](const std::string& folder, int fd) {
      synced.push_back(folder.substr(dir_.Path().size()));
      renamedFirst = renamedFirst && dir_.Read(to) == "new";
      if (c.syncError == 0) return fsync(fd);
      errno = c.syncError;
      return -1;
    });
    SetLastError(0);
    const BOOL moved = MoveFileEx(ce::ToCePath(dir_.Path() + "/" + c.from).c_str(),
                                  ce::ToCePath(dir_.Path() + "/" + c.to).c_str(), c.flags);
    const DWORD error = GetLastError();
    ce::SetFolderSyncForTests(nullptr);
    EXPECT_EQ(moved != FALSE, c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(synced, c.synced);
    EXPECT_TRUE(renamedFirst) << "a folder was synced before the rename";
    const bool renamed = c.error == 0 || c.syncError != 0;
    EXPECT_EQ(dir_.Read(c.from), renamed ? "" : "new");
    EXPECT_EQ(dir_.Read(c.to), renamed ? "new" : "old");
  }
}

TEST_F(FileOps, FailuresSetTheLastError) {
  dir_.Write("file.txt");
  dir_.Folder("folder");
  dir_.Write("folder/inner.txt");
  struct Case {
    const char* name;
    bool (*call)();
    DWORD error;
  } cases[] = {
      {"delete a missing file", [] { return DeleteFile(L"\\nothing.txt") != FALSE; }, ERROR_FILE_NOT_FOUND},
      {"delete in a missing folder", [] { return DeleteFile(L"\\nowhere\\x.txt") != FALSE; }, ERROR_PATH_NOT_FOUND},
      {"move a missing file", [] { return MoveFile(L"\\nothing.txt", L"\\x.txt") != FALSE; }, ERROR_FILE_NOT_FOUND},
      {"move a missing file over another",
       [] { return MoveFileEx(L"\\nothing.txt", L"\\file.txt", MOVEFILE_REPLACE_EXISTING) != FALSE; },
       ERROR_FILE_NOT_FOUND},
      {"create an existing folder", [] { return CreateDirectory(L"\\folder", NULL) != FALSE; }, ERROR_ALREADY_EXISTS},
      {"create below a missing folder", [] { return CreateDirectory(L"\\a\\b", NULL) != FALSE; }, ERROR_PATH_NOT_FOUND},
      {"remove a full folder", [] { return RemoveDirectory(L"\\folder") != FALSE; }, ERROR_DIR_NOT_EMPTY},
      {"attributes of a missing file",
       [] { return GetFileAttributes(L"\\nothing.txt") != INVALID_FILE_ATTRIBUTES; }, ERROR_FILE_NOT_FOUND},
      {"open for reading in a missing folder", [] { return _wfopen(L"\\nowhere\\x", L"rb") != nullptr; },
       ERROR_PATH_NOT_FOUND},
      {"open a folder for reading", [] { return _wfopen(L"\\folder", L"rb") != nullptr; }, ERROR_ACCESS_DENIED},
      {"copy onto an existing file", [] { return CopyFile(L"\\folder\\inner.txt", L"\\file.txt", TRUE) != FALSE; },
       ERROR_FILE_EXISTS},
      {"free space of a missing folder",
       [] { return GetDiskFreeSpaceEx(L"\\nowhere", NULL, NULL, NULL) != FALSE; }, ERROR_PATH_NOT_FOUND},
      {"blocks of a missing file",
       [] { return GetCompressedFileSize(L"\\nothing.txt", NULL) != INVALID_FILE_SIZE; }, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FileOps, SuccessPaths) {
  EXPECT_TRUE(CreateDirectory(L"\\Storage Card", NULL));
  EXPECT_EQ(GetFileAttributes(L"\\Storage Card\\"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  FILE* f = _wfopen(L"\\Storage Card\\log.txt", L"wt");
  ASSERT_NE(f, nullptr);
  fputs("line\n", f);
  fclose(f);
  EXPECT_EQ(dir_.Read("Storage Card/log.txt"), "line\n");
  EXPECT_TRUE(CopyFile(L"\\Storage Card\\log.txt", L"\\copy.txt", TRUE));
  EXPECT_EQ(dir_.Read("copy.txt"), "line\n");
  EXPECT_TRUE(DeleteFile(L"\\Storage Card\\log.txt"));
  EXPECT_TRUE(RemoveDirectory(L"\\Storage Card"));

  FILE* null = _wfopen(L"nul", L"wb");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(fputs("dropped", null) >= 0, true);
  fclose(null);

  ULARGE_INTEGER freeToCaller, total, totalFree;
  EXPECT_TRUE(GetDiskFreeSpaceEx(L"\\", &freeToCaller, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(freeToCaller.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
}


// What a file takes on its medium: its blocks, which a sparse file has fewer of than its size (a
// damaged entry may read as a size its medium cannot hold), with the high half given apart.
TEST_F(FileOps, BlocksAFileTakes) {
  dir_.Write("written.bin", std::string(64 * 1024, 'x'));
  dir_.Write("sparse.bin");
  std::filesystem::resize_file(dir_.Path() + "/sparse.bin", (ULONGLONG{1} << 32) + 16);
  DWORD high = 7;
  const DWORD written = GetCompressedFileSize(L"\\written.bin", &high);
  EXPECT_EQ(high, 0u);
  EXPECT_GE(written, 64u * 1024);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  high = 7;
  EXPECT_LT(GetCompressedFileSize(L"\\sparse.bin", &high), 64u * 1024);
  EXPECT_EQ(high, 0u) << "none of its 4 GiB are blocks";
}

}  // namespace
