// The wide formatter: "%s" is wide, "%S" narrow, "%ld" 32-bit; output always terminated.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <string>

namespace {

template <class... A>
std::wstring Fmt(const wchar_t* format, A... args) {
  wchar_t buffer[256];
  int n = _snwprintf(buffer, 256, format, args...);
  EXPECT_GE(n, 0);
  return buffer;
}

TEST(WideFormat, ConversionsTable) {
  struct Case {
    const char* name;
    std::wstring got;
    const wchar_t* expected;
  } cases[] = {
      {"%s is wide", Fmt(L"[%s]", L"\x0416ok"), L"[\x0416ok]"},
      {"%S is narrow 1251", Fmt(L"[%S]", "\xC6ok"), L"[\x0416ok]"},
      {"%hs and %ls", Fmt(L"%hs/%ls", "n", L"w"), L"n/w"},
      {"%c and %C", Fmt(L"%c%C", L'\x0416', 'x'), L"\x0416x"},
      {"width and precision on strings", Fmt(L"|%5s|%-4s|%.2s|", L"ab", L"c", L"xyz"), L"|   ab|c   |xy|"},
      {"integers", Fmt(L"%d %u %x %X %02d %5d", -3, 4000000000u, 255, 255, 7, 42), L"-3 4000000000 ff FF 07    42"},
      {"%ld is 32-bit", Fmt(L"%ld %lu %lX", (LONG)-5, (DWORD)0xFFFFFFFF, (DWORD)0xABCDEF01), L"-5 4294967295 ABCDEF01"},
      {"64-bit", Fmt(L"%I64d %lld", (__int64)-9000000000LL, 9000000000LL), L"-9000000000 9000000000"},
      {"hex with 0x%08X", Fmt(L"0x%08X", 0x1234u), L"0x00001234"},
      {"floats", Fmt(L"%.2f %5.1f %g", 3.14159, 2.0, 0.5), L"3.14   2.0 0.5"},
      {"percent and star", Fmt(L"%% %*d %.*s", 4, 9, 2, L"abc"), L"%    9 ab"},
      {"null strings", Fmt(L"%s %S", (const wchar_t*)nullptr, (const char*)nullptr), L"(null) (null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(WideFormat, TruncatesAndAlwaysTerminates) {
  struct Case {
    const char* name;
    size_t count;
    int result;
    const wchar_t* text;
  } cases[] = {
      {"fits", 8, 5, L"hello"},
      {"exactly count chars", 5, -1, L"hell"},
      {"much longer", 3, -1, L"he"},
      {"count 1", 1, -1, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wchar_t buffer[16];
    wmemset(buffer, L'#', 16);
    EXPECT_EQ(_snwprintf(buffer, c.count, L"%s", L"hello"), c.result);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.count], L'#') << "nothing written past count";
  }
  std::wstring big(3000, L'x');
  wchar_t out[1024];
  EXPECT_EQ(wsprintf(out, L"%s", big.c_str()), 1023);
  EXPECT_EQ(std::wstring(out), big.substr(0, 1023));
}

}  // namespace
