// Positional reads and gathered writes: the range asked for, cut at the end of the file or by a
// failing device, and the stream left as it was.
#include <ce/files.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "FileTestFolder.h"

namespace {

TEST(ReadFileAt, ReadsTheRangeAndLeavesTheStreamAlone) {
  FileTestFolder dir;
  dir.Write("data.bin", "0123456789abcdef");
  FILE* f = _wfopen(L"\\data.bin", L"rb");
  ASSERT_NE(f, nullptr);
  char first[4] = {};
  ASSERT_EQ(fread(first, 1, 3, f), 3u);  // the stream's position is 3, its buffer filled

  struct Case {
    const char* label;
    ULONGLONG offset;
    size_t bytes;
    std::string expected;
  } cases[] = {
      {"inside", 4, 5, "45678"},
      {"from the start, behind the stream's position", 0, 2, "01"},
      {"cut at the end", 12, 10, "cdef"},
      {"at the end", 16, 4, ""},
      {"past the end", 1000, 4, ""},
      {"nothing asked", 5, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string buffer(c.bytes, '\0');
    SetLastError(0);
    const size_t n = ce::ReadFileAt(f, c.offset, buffer.data(), c.bytes);
    EXPECT_EQ(buffer.substr(0, n), c.expected);
    EXPECT_EQ(GetLastError(), 0u) << "the end of the file is no error";
  }
  char next[4] = {};
  ASSERT_EQ(fread(next, 1, 3, f), 3u);
  EXPECT_EQ(std::string(next, 3), "345") << "the stream goes on where it was";
  EXPECT_EQ(ftell(f), 6);
  fclose(f);
}

TEST(ReadFileAt, FailuresSetTheLastError) {
  FileTestFolder dir;
  char buffer[4];
  SetLastError(0);
  EXPECT_EQ(ce::ReadFileAt(nullptr, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  FILE* f = _wfopen(L"\\written.bin", L"wb");  // not open for reading
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite("abcd", 1, 4, f), 4u);
  fflush(f);
  SetLastError(0);
  EXPECT_EQ(ce::ReadFileAt(f, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  fclose(f);
}

TEST(WriteFileAt, WritesThePiecesInOrderAndLeavesTheStreamAlone) {
  FileTestFolder dir;
  dir.Write("data.bin", "0123456789");
  FILE* f = _wfopen(L"\\data.bin", L"r+b");
  ASSERT_NE(f, nullptr);
  setvbuf(f, nullptr, _IONBF, 0);
  char first[3] = {};
  ASSERT_EQ(fread(first, 1, 3, f), 3u);

  struct Case {
    const char* label;
    ULONGLONG offset;
    std::vector<std::string> pieces;
    std::string expected;  // the whole file afterwards
  } cases[] = {
      {"inside, with an empty piece", 2, {"ab", "", "c"}, "01abc56789"},
      {"across the end", 8, {"xy", "z"}, "01abc567xyz"},
      {"past the end: a gap of zeros", 13, {"!"}, std::string("01abc567xyz\0\0!", 14)},
      {"nothing", 4, {}, std::string("01abc567xyz\0\0!", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<ce::FilePiece> pieces;
    size_t total = 0;
    for (const std::string& p : c.pieces) {
      pieces.push_back({p.data(), p.size()});
      total += p.size();
    }
    SetLastError(0);
    EXPECT_EQ(ce::WriteFileAt(f, c.offset, pieces.data(), pieces.size()), total);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(dir.Read("data.bin"), c.expected);
  }
  char next[3] = {};
  ASSERT_EQ(fread(next, 1, 3, f), 3u);
  EXPECT_EQ(std::string(next, 3), "bc5") << "the stream goes on where it was, over the new bytes";
  fclose(f);
}

// More pieces than one call to the system takes.
TEST(WriteFileAt, ManyPieces) {
  FileTestFolder dir;
  std::string expected;
  std::vector<std::string> bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
  std::vector<ce::FilePiece> pieces;
  for (const std::string& b : bytes) {
    pieces.push_back({b.data(), b.size()});
    expected += b;
  }
  FILE* f = _wfopen(L"\\many.bin", L"wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ce::WriteFileAt(f, 0, pieces.data(), pieces.size()), expected.size());
  fclose(f);
  EXPECT_EQ(dir.Read("many.bin"), expected);
}

// Cut short by the file size limit (the signal it raises ignored): what fits is written, the count
// says how much, and the last error why.
TEST(WriteFileAt, ShortWrites) {
  FileTestFolder dir;
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  const std::string piece(300, 'p');
  const std::vector<ce::FilePiece> pieces(10, ce::FilePiece{piece.data(), piece.size()});

  FILE* f = _wfopen(L"\\limited.bin", L"wb");
  ASSERT_NE(f, nullptr);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  SetLastError(0);
  const size_t written = ce::WriteFileAt(f, 0, pieces.data(), pieces.size());
  const DWORD error = GetLastError();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  fclose(f);
  EXPECT_EQ(written, 1000u);
  EXPECT_EQ(error, (DWORD)ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(dir.Read("limited.bin"), std::string(1000, 'p'));

  FILE* full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  SetLastError(0);
  EXPECT_EQ(ce::WriteFileAt(full, 0, pieces.data(), pieces.size()), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  fclose(full);

  SetLastError(0);
  EXPECT_EQ(ce::WriteFileAt(nullptr, 0, pieces.data(), pieces.size()), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace

// The file is cut (or extended with zeros) to the length, with what the stream still buffered
// written first, and the stream goes on where it was; a stream that is not a file's is refused.
TEST(SetFileLength, CutsOrExtendsTheFile) {
  FileTestFolder dir;
  FILE* f = _wfopen(L"\\cut.bin", L"wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite("0123456789", 1, 10, f), 10u);  // still in the stream's buffer
  struct Case {
    const char* label;
    ULONGLONG length;
    std::string expected;
  } cases[] = {
      {"cut", 4, "0123"},
      {"the same length", 4, "0123"},
      {"extended", 6, std::string("0123\0\0", 6)},
      {"emptied", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(ce::SetFileLength(f, c.length));
    EXPECT_EQ(dir.Read("cut.bin"), c.expected);
  }
  EXPECT_EQ(ftell(f), 10) << "the position stays";
  fclose(f);
  SetLastError(0);
  EXPECT_FALSE(ce::SetFileLength(nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  FILE* in = _wfopen(L"\\cut.bin", L"rb");  // not open for writing
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(ce::SetFileLength(in, 0));
  EXPECT_NE(GetLastError(), 0u);
  fclose(in);
}
