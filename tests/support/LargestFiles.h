// Sparse files whose size reads as the largest a file can have (2^63 - 1 bytes, as a damaged
// directory entry may show one), in a scratch folder on a file system that takes them: the system's
// temporary folder, or else /dev/shm (tmpfs takes them, ext4 stops at 16 TiB). Shared by the tests
// of the sums of sizes (the storage check, the Storage page, the storage cleaner).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace largest_files {

inline constexpr uint64_t kLargestSize = INT64_MAX;

// Makes a sparse file of kLargestSize bytes at the path; false when the file system refuses.
inline bool MakeLargest(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool made = ftruncate(fd, static_cast<off_t>(kLargestSize)) == 0;
  close(fd);
  if (!made) unlink(path.c_str());
  return made;
}

// A fresh folder where MakeLargest succeeds, removed with everything in it; path() is empty when
// no candidate file system takes such a file.
class Folder {
 public:
  Folder() {
    for (const std::filesystem::path& base : {std::filesystem::temp_directory_path(), std::filesystem::path("/dev/shm")}) {
      std::string pattern = (base / "largest_XXXXXX").string();
      if (!mkdtemp(pattern.data())) continue;
      if (MakeLargest(std::filesystem::path(pattern) / "probe")) {
        unlink((std::filesystem::path(pattern) / "probe").c_str());
        m_path = pattern;
        return;
      }
      std::error_code ignored;
      std::filesystem::remove_all(pattern, ignored);
    }
  }
  ~Folder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace largest_files
