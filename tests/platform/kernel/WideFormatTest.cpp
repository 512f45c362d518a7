// The wide formatter: "%s" is wide, "%S" narrow, "%ld" 32-bit; output always terminated.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {
// The largest single allocation made through operator new while a probe is armed on this thread.
thread_local bool t_probing = false;
// Thread-local, so allocations made on other threads are never counted.
thread_local size_t t_largest = 0;
}  // namespace

// malloc and free on both sides, so the pair matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  // Sizes are recorded only while a probe is armed; a zero size asks malloc for 1 byte, so success
  // yields a non-null pointer and only a real failure throws.
  if (t_probing && size > t_largest) t_largest = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms free, matching the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Construction resets the largest size and arms recording; destruction disarms it. A nested probe
// would reset the count and disarm the outer one early.
class AllocationProbe {
 public:
  AllocationProbe() {
    t_largest = 0;
    t_probing = true;
  }
  ~AllocationProbe() { t_probing = false; }
  size_t Largest() const { return t_largest; }
};

// Formats into 256 characters and returns the text up to its terminator; a result that does not
// fit makes n -1 and fails the check.
template <class... A>
std::wstring Fmt(const wchar_t* format, A... args) {
  wchar_t buffer[256];
  int n = _snwprintf(buffer, 256, format, args...);
  EXPECT_GE(n, 0);
  return buffer;
}

// Every row is formatted while the array is built, then compared in order.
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

// The result is the character count only if the text and its terminator fit; otherwise -1, with
// the text cut to count-1 characters. Example: count 5 and "hello" give "hell" and -1.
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
    // The '#' fill shows any write past count.
    wmemset(buffer, L'#', 16);
    EXPECT_EQ(_snwprintf(buffer, c.count, L"%s", L"hello"), c.result);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.count], L'#') << "nothing written past count";
  }
  std::wstring big(3000, L'x');
  wchar_t out[1024];
  // wsprintf takes no size and assumes a 1024-character buffer: 3000 characters are cut to 1023
  // plus the terminator, and it returns 1023.
  EXPECT_EQ(wsprintf(out, L"%s", big.c_str()), 1023);
  EXPECT_EQ(std::wstring(out), big.substr(0, 1023));
}

// Widths and precisions past INT_MAX saturate; a huge field is cut to the buffer without being
// built first: the result is the buffer's worth, and no allocation is bigger than a small bound.
TEST(WideFormat, HugeWidthsAndPrecisionsAreCutWithoutBuildingThem) {
  // A 16-character buffer holds 15 characters plus the terminator, so each expected text is 15
  // characters long.
  const std::wstring spaces(15, L' ');
  const std::wstring zeros(15, L'0');
  struct Case {
    const char* name;
    // A std::function lets cases with different argument types share one loop.
    std::function<int(wchar_t*, size_t)> call;
    std::wstring text;
  } cases[] = {
      {"width past INT_MAX", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%2147483648d", 5); }, spaces},
      {"precision past INT_MAX", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%.2147483648d", 5); }, zeros},
      {"digits far past INT_MAX",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%099999999999999999999d", -5); },
       L"-" + std::wstring(14, L'0')},
      {"width 30000000", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%30000000d", 5); }, spaces},
      {"width 2000000000", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%2000000000d", 5); }, spaces},
      {"left-aligned", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%-2000000000d|", 5); },
       L"5" + std::wstring(14, L' ')},
      {"star width INT_MIN", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%*d|", INT_MIN, 5); },
       L"5" + std::wstring(14, L' ')},
      {"64-bit precision", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%.2000000000I64d", -1LL); },
       L"-" + std::wstring(14, L'0')},
      {"hex with prefix", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%#.2000000000x", 255u); },
       L"0x" + std::wstring(13, L'0')},
      {"float precision", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%.2000000000f", 1.5); },
       L"1.5" + std::wstring(12, L'0')},
      {"float width", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%2000000000.3f", 1.5); }, spaces},
      {"zero-padded float", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%+02000000000.1e", 2.0); },
       L"+" + std::wstring(14, L'0')},
      {"long double precision",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%.2000000000Lf", 0.25L); },
       L"0.25" + std::wstring(11, L'0')},
      {"string width", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%2000000000s", L"ab"); }, spaces},
      {"narrow string width",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%-2000000000S|", "ab"); },
       L"ab" + std::wstring(13, L' ')},
      {"char width", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%2000000000c", L'x'); }, spaces},
      {"pointer precision",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%.2000000000p", (void*)0x10); }, zeros},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wchar_t buffer[17];
    wmemset(buffer, L'#', 17);
    AllocationProbe probe;
    // Every field here is wider than 15 characters, so each call is cut and returns -1.
    EXPECT_EQ(c.call(buffer, 16), -1);
    // A width of 2000000000 built in full would need gigabytes; staying under 64 KiB shows the
    // field is cut as it is written.
    EXPECT_LT(probe.Largest(), size_t(64 * 1024));
    EXPECT_EQ(std::wstring(buffer), c.text);
    EXPECT_EQ(buffer[16], L'#');
  }
  wchar_t line[1024];
  AllocationProbe probe;
  EXPECT_EQ(wsprintf(line, L"%2000000000d", 7), 1023);
  EXPECT_LT(probe.Largest(), size_t(64 * 1024));
  EXPECT_EQ(std::wstring(line), std::wstring(1023, L' '));
}

// Cut to any buffer, a field shows the first characters of its whole text, however the width and
// precision are cut down inside.
TEST(WideFormat, CutResultIsThePrefixOfTheWholeText) {
  struct Case {
    const char* name;
    std::function<int(wchar_t*, size_t)> call;
  } cases[] = {
      {"%+050d", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%+050d]", -123); }},
      {"%-#40x", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%-#40x]", 0xBEEFu); }},
      {"%#060o", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%#060o]", 8u); }},
      {"%.70I64u", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%.70I64u]", ~0ULL); }},
      {"% 70.60d", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[% 70.60d]", 42); }},
      {"%045.3f", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%045.3f]", -3.14159); }},
      {"%.1200f of 1/3", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%.1200f]", 1.0 / 3); }},
      {"%.1200f near 1", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%.1200f]", 0.9999999999999999); }},
      {"%.1200e", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%.1200e]", 1e-300); }},
      {"%#.1200g", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%#.1200g]", 2.0 / 3); }},
      {"%.1200Lf", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%.1200Lf]", 1.0L / 3); }},
      {"%1300.1200a", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%1300.1200a]", 0.1); }},
      {"%1300d", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%1300d]", 9); }},
      {"%30s", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%30s]", L"abcdefghij"); }},
      {"%12s of a longer text",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%12s]", L"abcdefghijklmnop"); }},
      {"%-30.3S", [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%-30.3S]", "abcdef"); }},
      {"%20S of a longer text",
       [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%20S]", "abcdefghijklmnopqrstuvwxyz"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4096 holds the widest whole text here, such as the 1300-wide field with its brackets.
    std::vector<wchar_t> whole(4096);
    const int length = c.call(whole.data(), whole.size());
    ASSERT_GT(length, 0);
    // Every count from 1 to 40 is tried, then counts past 40 step by 97, stopping past length+1.
    for (size_t count = 1; count <= size_t(length) + 1; count += count < 40 ? 1 : 97) {
      SCOPED_TRACE(count);
      std::vector<wchar_t> cut(count + 1, L'#');
      // Only a count greater than the length leaves room for the terminator. Example: length 52
      // gives 52 for count 53 and -1 for count 10.
      EXPECT_EQ(c.call(cut.data(), count), count > size_t(length) ? length : -1);
      // The cut text is the first count-1 characters of the whole text, or all of it once it fits.
      EXPECT_EQ(std::wstring(cut.data()), std::wstring(whole.data(), std::min(count - 1, size_t(length))));
      // Nothing is written at cut[count], just past the given size.
      EXPECT_EQ(cut[count], L'#');
    }
  }
}

}  // namespace
