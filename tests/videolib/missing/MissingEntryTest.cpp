// GetVideoAPI refuses a codec library that lacks any one of its entry points, and one that is
// not there at all. This program's folder is its program folder: each row puts a library there.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Log.h"
#include "videolib.h"

namespace {

namespace fs = std::filesystem;

const char* const kEntryNames[13] = {
    "GetVideoAPIImpl", "Encoder_New",       "Encoder_Release",   "Encoder_Encode",
    "Encoder_GetData", "Encoder_GetState",  "Decoder_New",       "Decoder_Release",
    "Decoder_Decode",  "Decoder_GetData",   "Decoder_GetStride", "Decoder_GetFormat",
    "Decoder_GetState"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsCleared(const VideoAPI& api) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&api);
  for (size_t i = 0; i < sizeof(api); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(GetVideoAPIMissingTest, RefusesALibraryWithoutAnyOneEntryPointAndFreesIt) {
  const fs::path folder = VIDEOLIB_STUB_FOLDER;
  const fs::path installed = folder / "libvideolib.so";
  const fs::path logPath = fs::temp_directory_path() / ("videolib-missing-" + std::to_string(getpid()) + ".txt");

  struct Row {
    std::string label;
    fs::path library;  // empty: no library in the program folder
    std::string expected;
  };
  std::vector<Row> rows;
  rows.push_back({"no library", {}, "Videolib.dll not found. Condition: videoLib"});
  for (int i = 0; i < 13; ++i)
    rows.push_back({std::string("without ") + kEntryNames[i],
                    folder / "stubs" / ("libvideolib_missing_" + std::to_string(i) + ".so"),
                    std::string("Videolib.dll has no entry point ") + kEntryNames[i] +
                        ". Condition: address"});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new file each time (never one rewritten in place), so the loader sees a new library.
    fs::remove(installed);
    if (!row.library.empty()) {
      ASSERT_TRUE(fs::exists(row.library)) << row.library;
      fs::copy_file(row.library, folder / "libvideolib.so.new");
      fs::rename(folder / "libvideolib.so.new", installed);
    }

    VideoAPI api;
    std::memset(&api, 0xA5, sizeof(api));
    HMODULE handle = reinterpret_cast<HMODULE>(&api);
    bool result;
    {
      Log log(logPath.string(), true);
      result = GetVideoAPI(&api, &handle);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(IsCleared(api)) << "no address of an unloaded library stays in the record";
    std::string logText = ReadFile(logPath);
    EXPECT_NE(logText.find(row.expected), std::string::npos) << logText;
    // The refused library is not left loaded.
    if (!row.library.empty()) {
      void* still = dlopen(installed.c_str(), RTLD_NOW | RTLD_NOLOAD);
      EXPECT_EQ(still, nullptr);
      if (still) dlclose(still);
    }
  }
  fs::remove(installed);
  fs::remove(logPath);
}

}  // namespace
