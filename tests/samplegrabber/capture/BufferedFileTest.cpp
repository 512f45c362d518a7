// The double-buffered writer: hand-over, byte order, slow flushes and write errors.
#include "BufferedFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "CaptureTestSupport.h"
#include "FifoRescue.h"
#include "FileSizeLimit.h"

// The writer's private state, for the tests that show when a buffer is handed over.
struct BufferedFileProbe {
  static size_t capacity(const BufferedFile& f) { return f.contexts[0].buffer.size(); }
  static DWORD active(const BufferedFile& f) { return f.activeContext; }
  static DWORD buffered(const BufferedFile& f, int i) { return f.contexts[i].bufferedSize; }
  // As if that many bytes had been handed to the file already (a file near 4 GiB without
  // writing one).
  static void handedOver(BufferedFile& f, ULONGLONG bytes) {
    std::lock_guard<BufferedFile> guard(f);
    f.total = bytes;
  }
};

using namespace capture_test;
using Probe = BufferedFileProbe;

namespace {

const char kSettings[] = "<Application><Output maxFlushTime=\"3000\"/></Application>";

std::vector<BYTE> Pattern(size_t size, unsigned seed) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed * 131 + i * 7 + (i >> 9));
  return bytes;
}

class BufferedFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  LogCapture log{folder};
  Settings settings{kSettings};
  fs::path path = folder.path() / "capture.cpt";
  std::wstring name = Util::Utf8ToApiString(path.string());
};

TEST_F(BufferedFileTest, BufferIsHandedOverByTheWriteThatWouldPassIt) {
  struct Row {
    unsigned int bufferSizeKB;
    size_t capacity;
  };
  for (const Row& row : {Row{512, 262144}, Row{513, 262144}, Row{8, 4096}}) {
    SCOPED_TRACE(row.bufferSizeKB);
    fs::remove(path);  // the writer never opens over a file
    BufferedFile file(name, row.bufferSizeKB, 1, 0, 0);
    ASSERT_TRUE(file.isOpened());
    ASSERT_EQ(Probe::capacity(file), row.capacity);
    const std::vector<BYTE> data = Pattern(row.capacity + 1, row.bufferSizeKB);

    // Filled exactly, in two writes.
    file.write(data.data(), 1, row.capacity / 2);
    file.write(&data[row.capacity / 2], 1, row.capacity - row.capacity / 2);
    EXPECT_EQ(Probe::active(file), 0u);
    EXPECT_EQ(Probe::buffered(file, 0), row.capacity);
    EXPECT_EQ(file.size(), row.capacity);
    EXPECT_EQ(fs::file_size(path), 0u) << "a full buffer stays until a write does not fit";

    file.write(&data[row.capacity], 1, 1);
    EXPECT_EQ(Probe::active(file), 1u);
    EXPECT_EQ(Probe::buffered(file, 1), 1u);
    EXPECT_EQ(file.size(), row.capacity + 1);

    file.flushAll();
    EXPECT_EQ(ReadAll(path), data);
    EXPECT_EQ(file.size(), row.capacity + 1);
    EXPECT_TRUE(file.healthy());
  }
}

TEST_F(BufferedFileTest, FileKeepsWriteOrderAcrossHandOversAndDirectWrites) {
  struct Row {
    const char* label;
    unsigned int bufferSizeKB;
    std::vector<size_t> sizes;
  };
  std::vector<size_t> many;
  for (unsigned i = 0; i < 3000; ++i) many.push_back(1 + (i * 2654435761u) % 9000);
  const Row rows[] = {
      {"oversize frames between small ones", 512,
       {100 * 1024, 300 * 1024, 50 * 1024, 300 * 1024, 256 * 1024, 1, 10 * 1024}},
      {"oversize write into an empty buffer", 512, {300 * 1024, 300 * 1024}},
      {"many hand-overs, some direct", 8, many},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<BYTE> expected;
    fs::remove(path);  // the writer never opens over a file
    {
      BufferedFile file(name, row.bufferSizeKB, 1, 0, 0);
      ASSERT_TRUE(file.isOpened());
      for (size_t i = 0; i < row.sizes.size(); ++i) {
        const std::vector<BYTE> chunk = Pattern(row.sizes[i], static_cast<unsigned>(i));
        file.write(chunk.data(), chunk.size(), 1);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        ASSERT_EQ(file.size(), expected.size());
      }
    }
    EXPECT_TRUE(ReadAll(path) == expected);
  }
}

// The size is 64-bit: a file without maximum size grows past 4 GiB, and the writer compares
// its size with the header's to decide whether a refused file kept records.
TEST_F(BufferedFileTest, SizeCountsPast4GiB) {
  BufferedFile file(name, 8, 1, 0, 0);
  ASSERT_TRUE(file.isOpened());
  Probe::handedOver(file, 0xFFFFFFF0ull);
  const std::vector<BYTE> data = Pattern(32, 1);
  file.write(data.data(), 1, data.size());
  EXPECT_EQ(file.size(), 0x100000010ull);
}

TEST_F(BufferedFileTest, FileThatCannotBeOpenedLeavesANoOpWriter) {
  const std::wstring missing = folder.wide("no such folder/capture.cpt");
  BufferedFile file(missing, 8, 1, 16 << 20, 200 << 20);
  EXPECT_FALSE(file.isOpened());
  EXPECT_FALSE(file.healthy());
  const BYTE byte = 1;
  file.write(&byte, 1, 1);
  file.flushAll();
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(log.count("Failed to open file: '" + folder.prefix() + "no such folder/capture.cpt' ("),
            1u);
  EXPECT_EQ(log.count(". Condition: file\n"), 1u);
}

// A pipe that no program reads, under the name (made between the look for a free name and the
// create), is not waited in: the file fails to open at once, as one that cannot be made, and the
// recorder says so instead of freezing in the open.
TEST_F(BufferedFileTest, APipeWithoutAReaderFailsToOpenAtOnce) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  {
    FifoRescue rescue(path.string());
    BufferedFile file(name, 8, 1, 0, 0);
    EXPECT_FALSE(rescue.Done()) << "waited in an open of the pipe";
    EXPECT_FALSE(file.isOpened());
  }
  EXPECT_EQ(log.count("Failed to open file: '" + path.string() + "' ("), 1u);
}

// The write errors of the stream: the first is logged once with the name and the error text, the
// size counts only what reached the file, and the owner sees that the file is no longer healthy.
TEST_F(BufferedFileTest, FullDeviceMakesTheFileUnhealthy) {
  struct Row {
    const char* label;
    std::vector<size_t> sizes;
  };
  const Row rows[] = {
      {"buffer flush", {4096, 1}},
      {"direct write", {10000}},
  };
  const std::string errorText = GetWin32ErrorText(static_cast<LONG>(Win32ErrorFromErrno(ENOSPC)));
  size_t lines = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    BufferedFile file(L"/dev/full", 8, 1, 0, 0);
    ASSERT_TRUE(file.isOpened());
    EXPECT_TRUE(file.healthy());
    for (size_t n : row.sizes) file.write(Pattern(n, 1).data(), n, 1);
    file.flushAll();
    EXPECT_FALSE(file.healthy());
    EXPECT_EQ(file.size(), 0u);
    // Later writes are dropped and not reported again.
    for (int i = 0; i < 5; ++i) file.write(Pattern(3000, 2).data(), 3000, 1);
    file.flushAll();
    EXPECT_EQ(file.size(), 0u);
    ++lines;
    EXPECT_EQ(log.count("ERROR Failed to write file: '/dev/full' (" + errorText + ")\n"), lines);
    EXPECT_EQ(file.failureError(), static_cast<DWORD>(ERROR_DISK_FULL)) << "the owner can tell why";
  }
}

// A file whose folder is removed while it is written (the file unlinked with it, so that writes
// would still succeed into nothing) fails at its next flush, as a write error; what it held is
// lost with it, nothing after it goes to the stream.
TEST_F(BufferedFileTest, AFileWhoseFolderIsRemovedFailsAtItsNextFlush) {
  const fs::path storage = folder.path() / "storage";
  fs::create_directory(storage);
  const fs::path inside = storage / "capture.cpt";
  BufferedFile file(Util::Utf8ToApiString(inside.string()), 8, 1, 0, 0);
  ASSERT_TRUE(file.isOpened());
  file.write(Pattern(5000, 1).data(), 5000, 1);
  file.flushAll();
  EXPECT_TRUE(file.healthy());
  EXPECT_EQ(file.failureError(), 0u);

  fs::remove_all(storage);
  file.write(Pattern(5000, 2).data(), 5000, 1);
  file.flushAll();
  EXPECT_FALSE(file.healthy());
  EXPECT_EQ(file.failureError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(log.count("ERROR Failed to write file: '" + inside.string() + "' ("), 1u);
}

TEST_F(BufferedFileTest, StorageThatFillsUpMidBufferKeepsTheWrittenPrefix) {
  const std::vector<BYTE> data = Pattern(4 * 4096, 3);
  DWORD sizeAfterFailure = 0;
  bool healthyAfterFailure = true;
  {
    BufferedFile file(name, 8, 1, 0, 0);
    ASSERT_TRUE(file.isOpened());
    {
      FileSizeLimit limit(10000);
      ASSERT_TRUE(limit.ok());
      for (size_t at = 0; at < data.size(); at += 1000)
        file.write(&data[at], 1, std::min<size_t>(1000, data.size() - at));
      file.flushAll();
    }
    // Space that comes back later lets no gap into the file: nothing more is written to it.
    const std::vector<BYTE> more = Pattern(3 * 4096, 4);
    file.write(more.data(), 1, 1000);
    file.write(more.data(), 1, more.size());
    file.flushAll();
    sizeAfterFailure = file.size();
    healthyAfterFailure = file.healthy();
  }
  EXPECT_FALSE(healthyAfterFailure);
  EXPECT_EQ(sizeAfterFailure, 10000u);
  EXPECT_TRUE(ReadAll(path) == std::vector<BYTE>(data.begin(), data.begin() + 10000));
  EXPECT_EQ(log.count("ERROR Failed to write file: '" + path.string() + "' ("), 1u);
}

// Whether the line is in the log within a bound, so that a writer that never logs it fails the test
// instead of hanging it.
bool LoggedWithinBound(const LogCapture& log, const std::string& line) {
  for (int round = 0; round < 3000; ++round) {
    if (log.text().find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A reader of a pipe that starts reading the data only after the writer has logged the slow flush:
// the flush stays blocked in the pipe until then, so the writer's wait is bound to pass its limit.
TEST(BufferedFileSlowTest, SlowFlushIsReportedAndTheWriterWaitsForIt) {
  TempFolder folder;
  const fs::path dataPipe = folder.path() / "data.cpt";
  ASSERT_EQ(mkfifo(dataPipe.c_str(), 0600), 0);
  // The reading end is opened first so that the writer's open does not block.
  const int dataFd = open(dataPipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(dataFd, 0);

  const size_t capacity = 256 * 1024;  // four times what the pipe holds
  const std::vector<BYTE> data = Pattern(capacity + 1, 9);
  std::vector<BYTE> received;
  bool warned = false;
  {
    LogCapture log(folder);
    Settings settings("<Application><Output maxFlushTime=\"0\"/></Application>");
    std::thread reader([&] {
      char buffer[4096];
      warned = LoggedWithinBound(log, "ERROR Flushing took too long...");
      pollfd d{dataFd, POLLIN, 0};
      while (received.size() < data.size() && poll(&d, 1, 30000) > 0) {
        const ssize_t n = read(dataFd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        received.insert(received.end(), buffer, buffer + n);
      }
    });
    {
      BufferedFile file(Util::Utf8ToApiString(dataPipe.string()), 512, 1, 0, 0);
      EXPECT_TRUE(file.isOpened());
      file.write(data.data(), 1, capacity);
      file.write(&data[capacity], 1, 1);  // hands the full buffer over: it blocks in the pipe
      file.flushAll();
      EXPECT_TRUE(file.healthy());
      EXPECT_EQ(file.size(), data.size());
    }
    reader.join();
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(received == data);
  close(dataFd);
}

// The flush thread is held in a pipe on the first buffer while the writer hands over the second
// and waits for the first: both are handed over at once, and they must reach the file in order.
TEST(BufferedFileSlowTest, BufferHandedOverWhileTheOtherIsWrittenFollowsIt) {
  TempFolder folder;
  const fs::path dataPipe = folder.path() / "data.cpt";
  ASSERT_EQ(mkfifo(dataPipe.c_str(), 0600), 0);
  const int dataFd = open(dataPipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(dataFd, 0);

  const size_t capacity = 256 * 1024;
  const std::vector<BYTE> data = Pattern(2 * capacity + 1, 11);
  std::vector<BYTE> received;
  bool warned = false;
  {
    LogCapture log(folder);
    Settings settings("<Application><Output maxFlushTime=\"0\"/></Application>");
    // Reads nothing until the writer reports that it waits for the first buffer.
    std::thread reader([&] {
      char buffer[4096];
      warned = LoggedWithinBound(log, "ERROR Flushing took too long...");
      pollfd d{dataFd, POLLIN, 0};
      while (received.size() < data.size() && poll(&d, 1, 30000) > 0) {
        const ssize_t n = read(dataFd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        received.insert(received.end(), buffer, buffer + n);
      }
    });
    {
      BufferedFile file(Util::Utf8ToApiString(dataPipe.string()), 512, 1, 0, 0);
      EXPECT_TRUE(file.isOpened());
      file.write(data.data(), 1, capacity);
      file.write(&data[capacity], 1, capacity);  // hands the first over: it blocks in the pipe
      file.write(&data[2 * capacity], 1, 1);     // hands the second over, waits for the first
      EXPECT_EQ(file.size(), data.size());
    }
    reader.join();
  }
  EXPECT_TRUE(warned);
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
  close(dataFd);
}

}  // namespace
