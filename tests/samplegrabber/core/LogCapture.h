// Test helpers: a temporary folder and a registered logger writing into it.
#pragma once

#include <ce/files.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Log.h"
#include "Util.h"

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sg_core_XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& posix() const { return m_path; }
  // The folder as the program names it: a CE path in UTF-8.
  std::string ce() const { return Util::ApiStringToUtf8(ce::ToCePath(m_path)); }

 private:
  std::string m_path;
};

inline std::string ReadFile(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Registers a logger on "log.txt" in a temporary folder for the life of the object.
class LogCapture {
 public:
  explicit LogCapture(bool verbose = true)
      : m_posix(m_dir.posix() + "/log.txt"), m_log(std::make_unique<Log>(m_dir.ce() + "\\log.txt", verbose)) {}

  Log& log() { return *m_log; }
  const TempDir& dir() const { return m_dir; }
  std::string text() const { return ReadFile(m_posix); }

  // Every line of the file without its "HH:MM:SS " time field and its line feed.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() >= 9 ? line.substr(9) : line);
    return lines;
  }
  std::string last() const {
    const auto lines = messages();
    return lines.empty() ? std::string() : lines.back();
  }

 private:
  TempDir m_dir;
  std::string m_posix;
  std::unique_ptr<Log> m_log;
};
