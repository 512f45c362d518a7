// GetVideoAPI with the codec library of this build in the program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Log.h"
#include "videolib.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

class GetVideoAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_logPath = fs::temp_directory_path() /
                ("videolib-binding-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    m_log = std::make_unique<Log>(m_logPath.string(), true);
  }
  void TearDown() override {
    m_log.reset();
    fs::remove(m_logPath);
  }
  std::string LogText() const {
    std::ifstream in(m_logPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path m_logPath;
  std::unique_ptr<Log> m_log;
};

// One round of what a capture writer and a playback stream do with the library: load it, make
// an encoder and a decoder, code one frame, release them and free the library.
void UseLibraryOnce(int codec) {
  VideoAPI api;
  HMODULE module = NULL;
  ASSERT_TRUE(GetVideoAPI(&api, &module));
  const int w = 176, h = 144;
  std::vector<unsigned char> picture(w * h * 3 / 2, 128);
  VideoAPI::Handle e = api.Encoder.New(w, h, 1000000, codec, 150 * 1024, 0, "AUTO", "ARM");
  EXPECT_STREQ(api.Encoder.GetState(e), "");
  int n = api.Encoder.Encode(e, picture.data(), picture.data() + w * h * 5 / 4,
                             picture.data() + w * h);
  EXPECT_GT(n, 0);
  if (codec == 1 && n > 0) {
    VideoAPI::Handle d = api.Decoder.New(w, h, 100000, 1, "AUTO", "ARM");
    EXPECT_EQ(api.Decoder.Decode(d, api.Encoder.GetData(e), n), 1);
    EXPECT_EQ(api.Decoder.GetFormat(d), VideoAPI::YUV420);
    api.Decoder.Release(d);
  }
  api.Encoder.Release(e);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(GetVideoAPITest, FillsTheRecordFromTheLibraryInTheProgramFolder) {
  VideoAPI api;
  HMODULE module = NULL;
  ASSERT_TRUE(GetVideoAPI(&api, &module));
  EXPECT_NE(module, nullptr);
  const void* entries[] = {
      reinterpret_cast<const void*>(api.Encoder.New),
      reinterpret_cast<const void*>(api.Encoder.Release),
      reinterpret_cast<const void*>(api.Encoder.Encode),
      reinterpret_cast<const void*>(api.Encoder.GetData),
      reinterpret_cast<const void*>(api.Encoder.GetState),
      reinterpret_cast<const void*>(api.Decoder.New),
      reinterpret_cast<const void*>(api.Decoder.Release),
      reinterpret_cast<const void*>(api.Decoder.Decode),
      reinterpret_cast<const void*>(api.Decoder.GetData),
      reinterpret_cast<const void*>(api.Decoder.GetStride),
      reinterpret_cast<const void*>(api.Decoder.GetFormat),
      reinterpret_cast<const void*>(api.Decoder.GetState),
  };
  for (size_t i = 0; i < std::size(entries); ++i) EXPECT_NE(entries[i], nullptr) << "entry " << i;
  // The entries are the library's own: a null handle's state is its answer.
  EXPECT_STREQ(api.Encoder.GetState(NULL), "no encoder");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LogText().find("ASSERT"), std::string::npos) << LogText();

  // The module out-parameter may be left out; the library then stays loaded.
  VideoAPI again;
  EXPECT_TRUE(GetVideoAPI(&again));
  EXPECT_NE(again.Decoder.GetState, nullptr);
}

TEST_F(GetVideoAPITest, NoRecordIsAFailedCheck) {
  HMODULE module = NULL;
  EXPECT_FALSE(GetVideoAPI(NULL, &module));
  EXPECT_NE(LogText().find("ASSERT Assert failed. Condition: api"), std::string::npos) << LogText();
}

TEST_F(GetVideoAPITest, LoadsAndFreesRepeatedlyFromSeveralThreads) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    UseLibraryOnce(round % 2);
  }
  // Each capture writer and playback stream loads the library for itself, on its own thread.
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t] {
      for (int round = 0; round < 8; ++round) UseLibraryOnce((round + t) % 2);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(LogText().find("ASSERT"), std::string::npos) << LogText();
}

// The libraries the codec library brings at run time keep thread-local data of their own (the
// JPEG library's processor features): a leak check while threads that coded are alive reads
// every thread's blocks of it, and finds nothing lost.
TEST_F(GetVideoAPITest, ALeakCheckWhileThreadsThatCodedAreAliveFindsNothing) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a leak check needs the AddressSanitizer build";
#else
  VideoAPI api;
  HMODULE module = NULL;
  ASSERT_TRUE(GetVideoAPI(&api, &module));
  std::mutex lock;
  std::condition_variable changed;
  int coded = 0, ended = 0;
  bool checked = false;
  constexpr int kThreads = 64;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      const int w = 64, h = 48;
      std::vector<unsigned char> picture(w * h * 3 / 2, 128);
      VideoAPI::Handle e = api.Encoder.New(w, h, 1000000, 0, 150 * 1024, 0, "AUTO", "ARM");  // JPEG
      const int n = api.Encoder.Encode(e, picture.data(), picture.data() + w * h * 5 / 4, picture.data() + w * h);
      api.Encoder.Release(e);
      std::unique_lock<std::mutex> guard(lock);
      coded += n > 0;
      ++ended;
      changed.notify_all();
      changed.wait(guard, [&] { return checked; });
    });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return ended == kThreads; });
  }
  EXPECT_EQ(coded, kThreads);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  {
    std::lock_guard<std::mutex> guard(lock);
    checked = true;
  }
  changed.notify_all();
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(FreeLibrary(module));
#endif
}

}  // namespace
