// Positional reads: the range asked for, cut at the end of the file, and the stream left as it was.
#include <ce/files.h>
#include <gtest/gtest.h>

#include <string>

#include "FileTestFolder.h"

namespace {

// The first fread moves the stream to position 3 and fills its buffer. The table then reads ranges
// before, inside and past that position. At the end, an fread that yields "345" with ftell 6 shows
// that ReadFileAt left both the buffer and the position alone.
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
    // The buffer is as long as the request, but only the first n bytes are compared. This checks
    // the count as well as the content: in the 16-byte file, offset 12 with 10 bytes asked gives n
    // = 4, "cdef".
    std::string buffer(c.bytes, '\0');
    // Clearing the last error first lets the check below tell a short read at the end of the file
    // apart from a read that failed and set an error.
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

// Both failures return 0 and differ only in the last error: a null stream is an invalid parameter,
// and a stream opened "wb" is an invalid handle.
TEST(ReadFileAt, FailuresSetTheLastError) {
  FileTestFolder dir;
  char buffer[4];
  SetLastError(0);
  EXPECT_EQ(ce::ReadFileAt(nullptr, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  FILE* f = _wfopen(L"\\written.bin", L"wb");  // not open for reading
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite("abcd", 1, 4, f), 4u);
  // Flushing puts the four bytes in the file, so the file is not empty and the 0 comes from the
  // stream's write-only mode.
  fflush(f);
  SetLastError(0);
  EXPECT_EQ(ce::ReadFileAt(f, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  fclose(f);
}

}  // namespace
