// UTF-8 and Windows-1251 conversions: both directions, lengths, size queries, unmappable text.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Two passes: a size query with no buffer returns the count needed, then the real call must write
// exactly that many. An explicit length counts no terminator, so the string has no trailing zero.
std::wstring ToWide(UINT cp, const std::string& s) {
  int n = MultiByteToWideChar(cp, 0, s.data(), int(s.size()), NULL, 0);
  std::wstring out(size_t(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, s.data(), int(s.size()), out.data(), n), n);
  return out;
}

// usedDefault is passed only to the real call, so it reports that conversion alone.
std::string ToNarrow(UINT cp, const std::wstring& s, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, s.data(), int(s.size()), NULL, 0, NULL, NULL);
  std::string out(size_t(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), int(s.size()), out.data(), n, NULL, usedDefault), n);
  return out;
}

TEST(CodePage, RoundTripsTable) {
  struct Case {
    const char* name;
    UINT cp;
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"ascii utf-8", CP_UTF8, "Record 01", L"Record 01"},
      {"ascii 1251", 1251, "Record 01", L"Record 01"},
      {"cyrillic utf-8", CP_UTF8, "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C", L"\x0417\x0430\x043F\x0438\x0441\x044C"},
      {"cyrillic 1251", 1251, "\xC7\xE0\xEF\xE8\xF1\xFC", L"\x0417\x0430\x043F\x0438\x0441\x044C"},
      {"cp_acp is 1251", CP_ACP, "\xA8\xB8\xB9", L"\x0401\x0451\x2116"},
      {"1251 upper half", 1251, "\x80\x88\x96\xA0\xBF", L"\x0402\x20AC\x2013\x00A0\x0457"},
      {"utf-8 outside the bmp", CP_UTF8, "\xF0\x9F\x9A\x97", L"\x0001F697"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs both ways, so the narrow text must be the only encoding its wide text has.
    // The last case's literal is a single wchar_t, as wchar_t holds 32 bits on this platform.
    EXPECT_EQ(ToWide(c.cp, c.narrow), c.wide);
    EXPECT_EQ(ToNarrow(c.cp, c.wide), c.narrow);
  }
}

TEST(CodePage, UnmappableAndInvalidInput) {
  BOOL used = FALSE;
  // Characters with no place in the code page become '?' and set the flag.
  EXPECT_EQ(ToNarrow(1251, L"a\x4E2D" L"b\x00E9", &used), "a?b?");
  EXPECT_TRUE(used);
  // A fully mappable conversion sets the flag back to FALSE, so it reports each call rather than
  // accumulating.
  EXPECT_EQ(ToNarrow(1251, L"\x0416", &used), "\xC6");
  EXPECT_FALSE(used);

  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"lone continuation", "a\x80z", L"a\xFFFDz"},
      {"cut sequence at end", "a\xD0", L"a\xFFFD"},
      {"cut sequence keeps the next character", "\xD0z", L"\xFFFDz"},
      {"overlong slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
      {"surrogate", "\xED\xA0\x80", L"\xFFFD"},
  };
  // Bad UTF-8 becomes U+FFFD without swallowing the valid character after it. The overlong pair
  // gives one replacement per byte, and the three-byte surrogate gives just one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(CP_UTF8, c.utf8), c.wide);
  }
  // With MB_ERR_INVALID_CHARS the same kind of input fails instead of being replaced.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, NULL, 0), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, LengthsAndBufferSizes) {
  // -1 counts the terminator and writes it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xD0\x96x", -1, NULL, 0), 3);
  wchar_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xD0\x96x", -1, wide, 8), 3);
  EXPECT_STREQ(wide, L"\x0416x");
  // UTF-8 needs two bytes for the first character, one for x and one for the terminator, which
  // makes 4. Code page 1251 needs one byte each, so 3.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\x0416x", -1, NULL, 0, NULL, NULL), 4);
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(1251, 0, L"\x0416x", -1, narrow, 8, NULL, NULL), 3);
  EXPECT_STREQ(narrow, "\xC6x");

  struct Case {
    const char* name;
    // Captureless lambdas convert to plain function pointers, and each failure keeps its own
    // buffer inside its own body.
    int (*call)();
    DWORD error;
  } failures[] = {
      {"buffer too small", [] { wchar_t w[3]; return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 3); },
       ERROR_INSUFFICIENT_BUFFER},
      {"zero source length", [] { wchar_t w[8]; return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, w, 8); },
       ERROR_INVALID_PARAMETER},
      {"unknown code page", [] { char n[8]; return WideCharToMultiByte(437, 0, L"abc", -1, n, 8, NULL, NULL); },
       ERROR_INVALID_PARAMETER},
      {"narrow buffer too small", [] { char n[2]; return WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, n, 2, NULL, NULL); },
       ERROR_INSUFFICIENT_BUFFER},
  };
  // The last error is cleared first so it can only come from the call under test. "abc" with -1
  // needs 4 units, but the buffers hold 3 or 2.
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
