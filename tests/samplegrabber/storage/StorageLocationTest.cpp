// The storage folder: where it is, how the user's choice is stored, creation and free space.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <ce/files.h>

#include "Config.h"
#include "LogCapture.h"
#include "StorageLocation.h"

namespace {

// All bits set: TouchStorageLocation returns this instead of a byte count when the location cannot
// be used.
constexpr uint64_t kUnusable = ~uint64_t{0};

class StorageLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::SetFileRoot("");
    // Each test starts from a fresh tree whose user branch is "USR", the branch SetLocationXml
    // mounts into and the tests read back.
    config = std::make_unique<Config>("", "USR");
  }
  void TearDown() override { config.reset(); }

  // The tree registers only while no other exists: the old one goes first.
  void FreshConfig() {
    config.reset();
    config = std::make_unique<Config>("", "USR");
  }
  void SetLocationXml(const std::string& attribute) {
    // The attribute text goes straight after "Output", so it must start with a space. An empty
    // string gives a bare Output element.
    ASSERT_TRUE(config->MountXml("USR", "<config><Application><Output" + attribute + " /></Application></config>"));
  }
  static uint64_t FreeBytes(const std::string& posix) {
    struct statvfs vfs {};
    if (statvfs(posix.c_str(), &vfs) != 0) return 0;
    // Counts the blocks free to an unprivileged user times the fragment size, or the block size
    // when f_frsize is zero. For example, 1000 blocks of 4096 bytes give 4096000. A failed statvfs
    // gives 0.
    return uint64_t(vfs.f_bavail) * (vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
  }

  LogCapture log;
  std::unique_ptr<Config> config;
};

TEST_F(StorageLocationTest, MissingOrEmptySettingGivesTheFolderBesideTheProgram) {
  const std::string expected = Util::GetAppFolder() + "TrovenaVideo\\";
  EXPECT_EQ("TrovenaVideo", GetDefaultVideoFolderName());
  struct Row {
    const char* label;
    const char* attribute;
  } rows[] = {{"no Output element", nullptr}, {"no location attribute", ""}, {"empty location", " location=\"\""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FreshConfig();
    if (row.attribute != nullptr) SetLocationXml(row.attribute);
    EXPECT_EQ(expected, GetStorageLocationPath());
  }
}

TEST_F(StorageLocationTest, DefaultFolderIsCreatedAtTouch) {
  // The default folder as a POSIX path. It is removed first, so the touch has to create it.
  const std::string posix = ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder() + "TrovenaVideo"));
  std::error_code ignored;
  std::filesystem::remove_all(posix, ignored);

  const uint64_t free = TouchStorageLocation();
  EXPECT_TRUE(std::filesystem::is_directory(posix));
  EXPECT_NE(kUnusable, free);
  std::filesystem::remove_all(posix, ignored);
}

TEST_F(StorageLocationTest, MissingFolderIsCreatedAndItsFreeSpaceReported) {
  const std::string posix = log.dir().posix() + "/videos";
  const std::string location = log.dir().ce() + "\\videos";
  SetLocationXml(" location=\"" + location + "\"");

  const uint64_t free = TouchStorageLocation();
  ASSERT_TRUE(std::filesystem::is_directory(posix));
  ASSERT_NE(kUnusable, free);
  // Other processes write to the same medium meanwhile: allow some drift.
  const uint64_t expected = FreeBytes(posix);
  // The absolute difference, taken without unsigned wrap-around. The bound 256 << 20 is 256 MiB.
  const uint64_t drift = free > expected ? free - expected : expected - free;
  EXPECT_LT(drift, uint64_t{256} << 20) << free << " against " << expected;
  // The log reports kbytes narrowed to 32 bits and then read as signed. For example, 10485760 free
  // bytes show as 10240.
  EXPECT_EQ(Util::StringUtil::format("+++ Storage location at %s is valid and has %d free kbytes", location,
                                     static_cast<int32_t>(static_cast<uint32_t>(free / 1024))),
            log.last());

  // A second touch finds the folder and leaves it as it is.
  std::ofstream(posix + "/kept.cpt") << "x";
  // The second touch must succeed without recreating the folder, so the file written into it
  // survives.
  EXPECT_NE(kUnusable, TouchStorageLocation());
  EXPECT_TRUE(std::filesystem::exists(posix + "/kept.cpt"));
}

TEST_F(StorageLocationTest, UnusableLocations) {
  std::ofstream(log.dir().posix() + "/plain.txt") << "not a folder";
  struct Row {
    const char* label;
    std::string location;
  } rows[] = {
      {"a file, not a folder", log.dir().ce() + "\\plain.txt"},
      {"parent folder missing (removed card)", log.dir().ce() + "\\Storage Card\\TrovenaVideo\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FreshConfig();
    SetLocationXml(" location=\"" + row.location + "\"");
    // Each unusable row gives the same sentinel, and its log line quotes the location exactly as
    // configured.
    EXPECT_EQ(kUnusable, TouchStorageLocation());
    EXPECT_EQ("!!! Storage location at " + row.location + " is invalid", log.last());
  }
  // The failed touch leaves the plain file in place rather than replacing it with a folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(log.dir().posix() + "/plain.txt"));
}

TEST_F(StorageLocationTest, SetWritesTheUserSettingWithoutSavingIt) {
  // The element is made when the user branch lacks it; the path is kept exactly as given.
  const std::string location = "\\Storage Card\\Видео";
  SetStorageLocationPath(location);
  EXPECT_EQ(location, GetStorageLocationPath());
  // Only the log line is converted to CP1251; the stored setting stays UTF-8.
  EXPECT_EQ("+++ Setting storage location to " + Util::Utf8ToCp1251(location), log.last());
  std::string stored;
  ASSERT_TRUE(config->GetString("USR/Application/Output.location", stored));
  EXPECT_EQ(location, stored);
  // No config.xml appears beside the program, so setting the path does not write the configuration
  // to disk.
  EXPECT_FALSE(std::filesystem::exists(Util::GetAppFolder() + "config.xml"));
}

}  // namespace
