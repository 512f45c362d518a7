// A scratch folder that the CE root points into for one test; removed afterwards.
#pragma once

#include <ce/files.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class FileTestFolder {
 public:
  // mkdtemp fills in the six X's of the pattern in place and creates the folder. The previous CE
  // root is saved before the new one is set, so the destructor can put it back.
  FileTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ce_files_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    savedRoot_ = ce::GetFileRoot();
    ce::SetFileRoot(path_);
  }
  ~FileTestFolder() {
    // The root is restored before the folder goes. Removal errors land in an error code, so the
    // destructor never throws.
    ce::SetFileRoot(savedRoot_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Writes a file at a path relative to the folder ("sub/x.cpt").
  void Write(const std::string& relative, const std::string& bytes = "x") const {
    // Parent folders are made first, so "sub/x.cpt" works. A file that cannot be opened is left
    // unwritten without any report.
    std::filesystem::path full = path_ + "/" + relative;
    std::filesystem::create_directories(full.parent_path());
    FILE* f = fopen(full.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(path_ + "/" + relative); }
  // A missing file reads as "", the same as an empty one; the tests rely on this to check that a
  // name is gone.
  std::string Read(const std::string& relative) const {
    std::string out;
    if (FILE* f = fopen((path_ + "/" + relative).c_str(), "rb")) {
      char buffer[256];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
      fclose(f);
    }
    return out;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string savedRoot_;
};
