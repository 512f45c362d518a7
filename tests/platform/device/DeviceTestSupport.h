// Test helpers: a scratch folder holding the registry file of each test.
#pragma once

#include <ce/device.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each test gets its own scratch folder with the registry pointed at a file not yet there, so no
// test sees another's changes; TearDown removes the folder and everything in it.
class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ce_device_XXXXXX";
    // mkdtemp rewrites the X's in place, so afterwards pattern holds the name of the folder it
    // made.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir + "/registry.txt";
    ce::SetRegistryFile(file);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Replaces the registry with this text, as a file written by hand.
  void Seed(const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    // Setting the file again after it is written makes the registry read the new text.
    ce::SetRegistryFile(file);
  }
  std::string FileText() const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir;
  std::string file;
};

inline const wchar_t kTimeouts[] = L"\\System\\CurrentControlSet\\Control\\Power\\Timeouts";

// The DWORD value, or -1 when it cannot be read.
inline long long ReadDword(HKEY root, const wchar_t* path, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD ? (long long)value : -1;
}

inline LONG WriteDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  // RegCreateKeyExW makes any missing keys on the path, so a write also builds the path.
  LONG result = RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return result;
}
