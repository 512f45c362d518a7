// The removers of files that nobody writes (the storage cleaner, the start-up repair, the export's
// removal of left-over temporaries) against another program's writer on the same folder, which
// renames its file and makes the next one under the same name while a remover holds the old one.
#include <ce/files.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "BufferedFile.h"
#include "BuiltinSettings.h"
#include "CaptureFile.h"
#include "CaptureRepair.h"
#include "Config.h"
#include "AviWriter.h"
#include "ConvertVideos.h"

namespace {

using namespace avi_test;
using capture_test::FileTimeOf;
using capture_test::LogCapture;
using capture_test::TempFolder;
namespace fs = std::filesystem;

// The other program's writer: the file it holds locked, and what it does between a remover's open
// of that file and the remover's lock (the seam): it gives the file its final name, lets it go, and
// makes its next file under the same name, locked at once.
struct OtherWriter {
  std::string name;      // its file's name while written
  std::string finished;  // the name it then gives it
  FILE* file = nullptr;
  ce::FileLock lock;
  int steps = 0;

  void Start(const fs::path& folder, const Bytes& bytes) {
    WriteBytes((folder / name).string(), bytes);
    file = std::fopen((folder / name).c_str(), "ab");
    ASSERT_NE(file, nullptr);
    TakeLock();
  }
  // On a medium without locks the writer holds none, as the recorder does there.
  void TakeLock() {
    if (!lock.Take(file)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
  }
  void Step(const std::wstring& path) {
    if (steps++ != 0) return;
    const std::string opened = ce::ToPosixPath(path);
    const std::string folder = opened.substr(0, opened.size() - name.size());
    ASSERT_EQ(opened, folder + name);
    ASSERT_EQ(std::rename(opened.c_str(), (folder + finished).c_str()), 0);
    lock.Release();
    std::fclose(file);
    file = std::fopen(opened.c_str(), "wbx");
    ASSERT_NE(file, nullptr);
    TakeLock();
  }
  void Stop() {
    lock.Release();
    if (file) std::fclose(file);
    file = nullptr;
  }
};
OtherWriter* g_writer = nullptr;

class RemoversTest : public ::testing::Test {
 protected:
  RemoversTest() : clock(60), config("", "USR") {
    EXPECT_TRUE(config.MountXml("SYS", BuiltinSettings));
    EXPECT_TRUE(config.MountXml("USR", R"(<root><Application><Backlight lock="false"/></Application></root>)"));
  }
  capture_test::DrivenClock clock;
  Config config;
};

void NoProgress(DWORD_PTR, float) {}

// Whichever remover comes between, the writer's new file stays under its name, and the file it
// finished keeps its name and its bytes: the remover held that file, whose name had moved on.
TEST_F(RemoversTest, AFileMadeUnderTheNameOfOneBeingRemovedIsLeftToItsWriter) {
  const ULONGLONG start = FileTimeOf(2011, 1, 31, 11, 30, 5);
  const std::string pending = "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt";
  const std::string closed = "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-06.cpt";
  Recording withRecords = JpegRecording(64, 48, 3, 100000, start);
  withRecords.tail = {1, 2, 3};  // bytes past its last record, which a repair would cut off
  const std::string recordingPath = "rec.cpt";
  struct Row {
    const char* label;
    std::string name;
    std::string finished;
    bool withRecords;  // else empty on the medium, as a live capture file is until its first buffer
    void (*remove)(const TempFolder& folder);
  };
  const Row rows[] = {
      {"the storage cleaner deletes an empty file", pending, closed, false,
       [](const TempFolder& folder) {
         BufferedFile::deleteOldFilesToFreeSpace(folder.wide("capture 2011.01.31 12-40-00 - 7777.77.77 77-77-77.cpt"),
                                                 1, 1 << 30);
       }},
      {"the start-up repair deletes a file without records", pending, closed, false,
       [](const TempFolder& folder) {
         EXPECT_EQ(CaptureFile::RepairPendingFiles(folder.wide(""), CaptureFile::kDefaultOutputMask), 0);
       }},
      {"the start-up repair repairs and renames", pending, closed, true,
       [](const TempFolder& folder) {
         EXPECT_EQ(CaptureFile::RepairPendingFiles(folder.wide(""), CaptureFile::kDefaultOutputMask), 0);
       }},
      {"the export removes a left-over temporary", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part",
       "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi", false,
       [](const TempFolder& folder) {
         const std::string ce = Util::ApiStringToUtf8(ce::ToCePath(folder.path().string()));
         EXPECT_TRUE(ConvertVideos(ce + "\\rec.cpt", ce, &NoProgress, 0, 0, 0));
       }},
  };
  // On a medium without locks a remover has only the name to go by: it still removes by the name only
  // while it leads to the file it opened.
  for (const bool locksUnsupported : {false, true}) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SCOPED_TRACE(locksUnsupported ? "a medium without locks" : "locks kept by the medium");
    TempFolder folder;
    LogCapture log(folder);
    ce::SetFileLocksUnsupported(locksUnsupported);
    WriteRecording(folder.prefix() + recordingPath, JpegRecording(64, 48, 2, 100000, start));
    Bytes bytes;
    if (row.withRecords) {
      WriteRecording(folder.prefix() + "bytes", withRecords);
      bytes = ReadAll(folder.path() / "bytes");
      fs::remove(folder.path() / "bytes");
    }
    OtherWriter writer;
    writer.name = row.name;
    writer.finished = row.finished;
    writer.Start(folder.path(), bytes);
    g_writer = &writer;
    CaptureFile::SetBeforeRemoverLockHook([](const std::wstring& path) { g_writer->Step(path); });
    row.remove(folder);
    CaptureFile::SetBeforeRemoverLockHook(nullptr);
    ce::SetFileLocksUnsupported(false);
    g_writer = nullptr;

    EXPECT_EQ(writer.steps, 1) << "the remover opened the writer's file";
    const fs::path live = folder.path() / row.name;
    EXPECT_TRUE(ce::NamesStream(Util::Utf8ToApiString(live.string()), writer.file)) << "the new file keeps its name";
    EXPECT_EQ(fs::exists(live) ? fs::file_size(live) : 1u, 0u);
    EXPECT_EQ(ReadAll(folder.path() / row.finished), bytes) << "the finished file as its writer left it";
    writer.Stop();
    for (const char* line : {"Removing file: '", "Deleting file left without records", "Renaming file: '",
                             "Repaired file: '", "Removing left-over output file: '"}) {
      EXPECT_EQ(log.count(line), 0u) << line << "\n" << log.text();
    }
  }
  }
}


// No descriptor left for the duplicate a lock is taken on (EMFILE): whether another program writes
// the file is not known, so every remover keeps it. The descriptors run out between the remover's
// open and its lock, and come back once the lock was tried (for the export: at its output's create).
rlimit g_descriptors{};
bool g_usedUp = false;
int g_timesUsedUp = 0;
void UseUpDescriptors(const std::wstring&) {
  if (g_usedUp) return;
  ++g_timesUsedUp;
  const int lowestFree = fcntl(0, F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &g_descriptors), 0);
  rlimit none = g_descriptors;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  g_usedUp = true;
}
void GiveDescriptorsBack(const std::wstring& = L"") {
  if (g_usedUp) {
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &g_descriptors), 0);
  }
  g_usedUp = false;
}

TEST_F(RemoversTest, AFileThatCannotBeLockedIsKept) {
  struct Row {
    const char* label;
    std::string name;
    void (*remove)(const TempFolder& folder);
  };
  const Row rows[] = {
      {"the storage cleaner, an empty file", "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-06.cpt",
       [](const TempFolder& folder) {
         BufferedFile::deleteOldFilesToFreeSpace(folder.wide("capture 2011.01.31 12-40-00 - 7777.77.77 77-77-77.cpt"),
                                                 1, 1 << 30);
       }},
      {"the start-up repair, a file without records", "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt",
       [](const TempFolder& folder) {
         EXPECT_EQ(CaptureFile::RepairPendingFiles(folder.wide(""), CaptureFile::kDefaultOutputMask), 0);
       }},
      {"the export, a left-over temporary", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part",
       [](const TempFolder& folder) {
         const std::string ce = Util::ApiStringToUtf8(ce::ToCePath(folder.path().string()));
         AviWriter::SetAfterCreateHook(&GiveDescriptorsBack);
         EXPECT_TRUE(ConvertVideos(ce + "\\rec.cpt", ce, &NoProgress, 0, 0, 0));
         AviWriter::SetAfterCreateHook(nullptr);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder folder;
    LogCapture log(folder);
    WriteRecording(folder.prefix() + "rec.cpt", JpegRecording(64, 48, 2, 100000, FileTimeOf(2011, 1, 31, 11, 30, 5)));
    WriteBytes(folder.prefix() + row.name, {});
    g_timesUsedUp = 0;
    CaptureFile::SetBeforeRemoverLockHook(&UseUpDescriptors);
    row.remove(folder);
    CaptureFile::SetBeforeRemoverLockHook(nullptr);
    GiveDescriptorsBack();
    EXPECT_EQ(g_timesUsedUp, 1) << "the remover opened the file";
    EXPECT_TRUE(fs::exists(folder.path() / row.name)) << log.text();
  }
}


// Another program on the same folder renames or removes files between a remover's listing and its
// use of them: nothing failed, so no assertion and no error; each file is named at most once.
std::vector<std::string> g_goneNames;
void RemoveListed(const std::list<std::string>& found) {
  for (const std::string& entry : found) {
    const fs::path path = ce::ToPosixPath(Util::Utf8ToApiString(entry));
    for (const std::string& name : g_goneNames)
      if (path.filename() == name) fs::remove(path);
  }
}

TEST_F(RemoversTest, AFileGoneSinceTheListingIsPassedOver) {
  struct Row {
    const char* label;
    std::vector<std::string> gone;
    void (*remove)(const TempFolder& folder);
  };
  const Row rows[] = {
      {"the storage cleaner's sum and removal",
       {"capture 2011.01.01 12-00-00 - 2011.01.01 12-10-00.cpt", "capture 2011.01.02 12-00-00 - 2011.01.02 12-10-00.cpt"},
       [](const TempFolder& folder) {
         BufferedFile::deleteOldFilesToFreeSpace(folder.wide("capture 2011.01.31 12-40-00 - 7777.77.77 77-77-77.cpt"),
                                                 1, 2);
       }},
      {"the start-up repair", {"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt"},
       [](const TempFolder& folder) {
         EXPECT_EQ(CaptureFile::RepairPendingFiles(folder.wide(""), CaptureFile::kDefaultOutputMask), 0);
       }},
      {"the export's removal of a left-over temporary", {"capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part"},
       [](const TempFolder& folder) {
         const std::string ce = Util::ApiStringToUtf8(ce::ToCePath(folder.path().string()));
         EXPECT_TRUE(ConvertVideos(ce + "\\rec.cpt", ce, &NoProgress, 0, 0, 0));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder folder;
    LogCapture log(folder);
    WriteRecording(folder.prefix() + "rec.cpt", JpegRecording(64, 48, 2, 100000, FileTimeOf(2011, 1, 31, 11, 30, 5)));
    for (const std::string& name : row.gone) WriteBytes(folder.prefix() + name, {1, 2, 3, 4});
    g_goneNames = row.gone;
    Util::SetAfterListingHook(&RemoveListed);
    row.remove(folder);
    Util::SetAfterListingHook(nullptr);
    const std::string text = log.text();
    for (const std::string& name : row.gone) {
      EXPECT_FALSE(fs::exists(folder.path() / name));
      EXPECT_LE(log.count(name), 1u) << text;
    }
    EXPECT_EQ(log.count(" ASSERT "), 0u) << text;
    EXPECT_EQ(log.count(" ERROR "), 0u) << text;
  }
}

}  // namespace
