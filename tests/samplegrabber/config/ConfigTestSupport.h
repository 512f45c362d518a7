// A scratch folder with its own logger and settings tree for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <ce/files.h>

#include "Config.h"
#include "Log.h"

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::SetFileRoot("");
    char pattern[] = "/tmp/sg_config_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    log = std::make_unique<Log>(dir + "/log.txt", true);
    config = std::make_unique<Config>("", "USR");
  }
  void TearDown() override {
    config.reset();
    log.reset();
    std::filesystem::remove_all(dir);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string DataFile(const std::string& name) {
    return std::string(TROVENA_TEST_DATA) + "/" + name;
  }
  // The log as written so far; the logger turns a check message's "\n" into a blank.
  std::string LogText() const { return ReadFile(dir + "/log.txt"); }
  // Log text written after the mark.
  std::string LogSince(size_t mark) const { return LogText().substr(mark); }
  size_t LogMark() const { return LogText().size(); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::string dir;
  std::unique_ptr<Log> log;
  std::unique_ptr<Config> config;
};
