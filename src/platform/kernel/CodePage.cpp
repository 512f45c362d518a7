// Code pages: UTF-8 and Windows-1251 (CP_ACP) to and from wide text.
#include <ce/kernel.h>

#include <cstring>
#include <string>

namespace {

// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 has no character and
// passes through as U+0098, as the device does.
const wchar_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Three ranges: bytes below 0x80 map to themselves, 0xC0..0xFF map to the contiguous Cyrillic
// block U+0410..U+044F (0xC1 gives U+0411), and only 0x80..0xBF need the table.
wchar_t Cp1251ToWide(unsigned char c) {
  if (c < 0x80) return c;
  if (c >= 0xC0) return wchar_t(0x0410 + (c - 0xC0));
  return kCp1251High[c - 0x80];
}

// Returns -1 for a character the page lacks.
int WideToCp1251(wchar_t w) {
  if (w < 0x80) return int(w);
  if (w >= 0x0410 && w <= 0x044F) return int(w - 0x0410 + 0xC0);
  for (int i = 0; i < 64; ++i) {
    if (kCp1251High[i] == w) return 0x80 + i;
  }
  return -1;
}

enum class Page { Utf8, Cp1251, Unknown };

// CP_ACP, CP_OEMCP and 1251 all mean Windows-1251 here. Any other page is Unknown, which both
// conversions reject with ERROR_INVALID_PARAMETER.
Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_UTF8: return Page::Utf8;
    case CP_ACP:
    case CP_OEMCP:
    case 1251: return Page::Cp1251;
    default: return Page::Unknown;
  }
}

// Decodes one UTF-8 sequence at s[i..n); advances i. Malformed input gives U+FFFD and `bad`.
wchar_t DecodeUtf8(const unsigned char* s, int n, int& i, bool& bad) {
  unsigned c = s[i++];
  if (c < 0x80) return wchar_t(c);
  int extra;
  unsigned cp, min;
  // The lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above would
  // exceed U+10FFFF, so they fall to the malformed branch.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    bad = true;
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // On a missing or non-continuation byte, i is left on that byte, so the caller decodes it
    // again as a new lead. A truncated "\xE2\x82" at the end of the input yields a single U+FFFD.
    if (i >= n || (s[i] & 0xC0) != 0x80) {
      bad = true;
      return 0xFFFD;
    }
    cp = (cp << 6) | (s[i++] & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogate code points
  // and F4 90.. (above U+10FFFF) also become U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    bad = true;
    return 0xFFFD;
  }
  return wchar_t(cp);
}

void EncodeUtf8(wchar_t w, std::string& out) {
  unsigned cp = unsigned(w);
  // A surrogate or out-of-range unit is written as U+FFFD. For example, U+0416 becomes 0xC0|0x10,
  // 0x80|0x16, which is D0 96.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  Page page = PageOf(codePage);
  // srcLen -1 means NUL-terminated input. dstLen 0 is a size query, in which dst may be null.
  if (page == Page::Unknown || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  // With -1 the terminating NUL is counted and converted, so the returned length includes it.
  int n = srcLen == -1 ? int(strlen(src)) + 1 : srcLen;
  std::wstring out;
  out.reserve(size_t(n));
  bool bad = false;
  if (page == Page::Cp1251) {
    for (int i = 0; i < n; ++i) out += Cp1251ToWide(s[i]);
  } else {
    for (int i = 0; i < n;) out += DecodeUtf8(s, n, i, bad);
  }
  // All input is decoded first. With MB_ERR_INVALID_CHARS any malformed sequence fails the whole
  // call; without it, U+FFFD stays in the output.
  if (bad && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  int needed = int(out.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Writes exactly needed units, with no extra terminator beyond what the source length covered.
  out.copy(dst, out.size());
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  Page page = PageOf(codePage);
  if (page == Page::Unknown || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = srcLen == -1 ? int(wcslen(src)) + 1 : srcLen;
  std::string out;
  // Three bytes cover any unit up to U+FFFF. Larger units make the string grow past the
  // reservation.
  out.reserve(size_t(n) * (page == Page::Utf8 ? 3 : 1));
  bool usedDefault = false;
  if (page == Page::Cp1251) {
    // Only the first byte of defaultChar is used, even if it holds more.
    const char fallback = defaultChar ? defaultChar[0] : '?';
    for (int i = 0; i < n; ++i) {
      int c = WideToCp1251(src[i]);
      if (c < 0) {
        usedDefault = true;
        out += fallback;
      } else {
        out += char(c);
      }
    }
  } else {
    for (int i = 0; i < n; ++i) EncodeUtf8(src[i], out);
  }
  // Set even for a size query or a too-small buffer. For UTF-8 it is always FALSE.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  int needed = int(out.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(dst, out.size());
  return needed;
}
