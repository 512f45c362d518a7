// The wide formatter with the device's conventions: "%s" is a wide string, "%S" a narrow one,
// "%ld" a 32-bit value. Writes straight into the caller's buffer and stops once it is full, so the
// work and memory of a call are bounded by the buffer, whatever widths and precisions ask for.
#include <ce/kernel.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum class Width { Default, Char, Short, Long32, Long64, Size, Max, Ptrdiff, LongDouble, Wide };

struct Spec {
  std::string flags;  // each flag once
  int width = -1;
  int precision = -1;
  Width length = Width::Default;
};

// The caller's buffer: count characters with room for the terminator. Once a character does not
// fit the sink is full and the rest of the format is not worked out at all.
class Sink {
 public:
  Sink(wchar_t* buffer, size_t count) : m_buffer(buffer), m_count(count) {}
  bool Full() const { return m_full; }
  // Characters that can still be put, plus the one that makes the sink full: producing this many
  // is always enough to know the result is cut.
  size_t Room() const { return m_full ? 0 : m_count - m_used; }
  void Put(wchar_t c) {
    if (m_full) return;
    if (m_used + 1 < m_count) {
      m_buffer[m_used++] = c;
    } else {
      m_full = true;
    }
  }
  void Put(size_t n, wchar_t c) {
    for (n = std::min(n, Room()); n > 0; --n) Put(c);
  }
  void Put(const wchar_t* text, size_t n) {
    for (n = std::min(n, Room()); n > 0; --n) Put(*text++);
  }
  // Terminates the text; the platform's result: its length, or -1 when it was cut.
  int Finish() {
    m_buffer[m_used] = 0;
    if (m_full || m_used > size_t(INT_MAX)) return -1;
    return int(m_used);
  }

 private:
  wchar_t* m_buffer;
  size_t m_count;
  size_t m_used = 0;
  bool m_full = false;
};

// n, limited to what an int holds.
int ToInt(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : int(n); }

// Digits of a width or precision; a number past INT_MAX saturates.
int ReadNumber(const wchar_t*& p) {
  int value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    const int digit = *p - L'0';
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
  }
  return value;
}

void AddFlag(Spec& spec, char flag) {
  if (spec.flags.find(flag) == std::string::npos) spec.flags += flag;
}

// A field of length characters of which text holds at least the first ones that can still show.
void Pad(Sink& out, const wchar_t* text, size_t length, const Spec& spec) {
  const bool left = spec.flags.find('-') != std::string::npos;
  const size_t fill = spec.width > 0 && size_t(spec.width) > length ? size_t(spec.width) - length : 0;
  if (!left) out.Put(fill, L' ');
  out.Put(text, length);
  if (left) out.Put(fill, L' ');
}

std::string NumberFormat(const Spec& spec, int width, const char* length, char conversion) {
  std::string f = "%" + spec.flags;
  if (width > 0) f += std::to_string(width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += length;
  f += conversion;
  return f;
}

// Digits past this many beyond the buffer never change what shows: integer digits there are
// leading zeros, and floating digits there are past the exact expansion of any double (1074
// fraction digits) or long double (under 12000 significant digits, exponents up to 4932).
size_t PrecisionSlack(char conversion, bool longDouble) {
  if (!std::strchr("fFeEgGaA", conversion)) return 32;
  return longDouble ? 12000 : 1100;
}

// Numbers go through the C library's narrow formatter (plain ASCII), with the width and precision
// cut down to what can still show in the buffer. A precision cut by d digits makes the text d
// shorter (except %g without '#', which drops trailing zeros anyway), so the width is cut by d too
// and the padding stays as it was. A field wider than its text plus the room shows the same first
// characters as one exactly that wide.
template <class T>
void AppendNumber(Sink& out, const Spec& spec, const char* length, char conversion, T value) {
  const size_t reach = std::min(out.Room(), size_t(INT_MAX));
  Spec cut = spec;
  int width = spec.width;
  if (cut.precision >= 0) {
    const int most = ToInt(reach + PrecisionSlack(conversion, std::strcmp(length, "L") == 0));
    if (cut.precision > most) {
      const bool dropsZeros =
          (conversion == 'g' || conversion == 'G') && spec.flags.find('#') == std::string::npos;
      const int shorter = cut.precision - most;
      if (!dropsZeros && width > 0) width = width > shorter ? width - shorter : 0;
      cut.precision = most;
    }
  }
  if (width > 0) {
    const int bare = snprintf(nullptr, 0, NumberFormat(cut, 0, length, conversion).c_str(), value);
    if (bare < 0) return;
    width = std::min(width, ToInt(size_t(bare) + reach));
  }
  const std::string f = NumberFormat(cut, width, length, conversion);
  char small[128];
  const int n = snprintf(small, sizeof small, f.c_str(), value);
  if (n < 0) return;
  std::string big;
  const char* text = small;
  if (size_t(n) >= sizeof small) {
    big.resize(size_t(n) + 1);
    snprintf(big.data(), big.size(), f.c_str(), value);
    text = big.c_str();
  }
  for (const char* p = text; *p && !out.Full(); ++p) out.Put(wchar_t(static_cast<unsigned char>(*p)));
}

void AppendInteger(Sink& out, const Spec& spec, char conversion, va_list* args) {
  const bool isSigned = conversion == 'd' || conversion == 'i';
  switch (spec.length) {
    case Width::Long64:
      if (isSigned) return AppendNumber(out, spec, "ll", conversion, va_arg(*args, long long));
      return AppendNumber(out, spec, "ll", conversion, va_arg(*args, unsigned long long));
    case Width::Size:
    case Width::Max:
    case Width::Ptrdiff:
      if (isSigned) return AppendNumber(out, spec, "ll", conversion, (long long)va_arg(*args, intptr_t));
      return AppendNumber(out, spec, "ll", conversion, (unsigned long long)va_arg(*args, uintptr_t));
    case Width::Char:
      if (isSigned) return AppendNumber(out, spec, "", conversion, int((signed char)va_arg(*args, int)));
      return AppendNumber(out, spec, "", conversion, unsigned((unsigned char)va_arg(*args, unsigned)));
    case Width::Short:
      if (isSigned) return AppendNumber(out, spec, "", conversion, int((short)va_arg(*args, int)));
      return AppendNumber(out, spec, "", conversion, unsigned((unsigned short)va_arg(*args, unsigned)));
    default:  // int, and "long", which is 32 bits wide on the device
      if (isSigned) return AppendNumber(out, spec, "", conversion, va_arg(*args, int));
      return AppendNumber(out, spec, "", conversion, va_arg(*args, unsigned));
  }
}

void AppendString(Sink& out, const Spec& spec, bool wide, va_list* args) {
  // The length counts for the padding; no more of the text is converted than can show.
  const size_t limit = spec.precision >= 0 ? size_t(spec.precision) : SIZE_MAX;
  const size_t shown = out.Room();
  if (wide) {
    const wchar_t* s = va_arg(*args, const wchar_t*);
    if (!s) s = L"(null)";
    return Pad(out, s, wcsnlen(s, limit), spec);
  }
  const char* s = va_arg(*args, const char*);
  if (!s) s = "(null)";
  const size_t length = strnlen(s, limit);
  // The device's ANSI page gives one wide character per byte.
  const size_t n = std::min({length, shown, size_t(INT_MAX)});
  std::wstring text(n, L'\0');
  if (n > 0) {
    const int got = MultiByteToWideChar(CP_ACP, 0, s, int(n), text.data(), int(n));
    text.resize(size_t(got > 0 ? got : 0));
  }
  Pad(out, text.data(), text.size() < n ? text.size() : length, spec);
}

void AppendChar(Sink& out, const Spec& spec, bool wide, va_list* args) {
  int value = va_arg(*args, int);
  wchar_t c;
  if (wide) {
    c = wchar_t(value);
  } else {
    char narrow = char(value);
    if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, &c, 1) != 1) c = L'?';
  }
  Pad(out, &c, 1, spec);
}

void Format(Sink& out, const wchar_t* format, va_list* args) {
  for (const wchar_t* p = format; *p && !out.Full();) {
    if (*p != L'%') {
      out.Put(*p++);
      continue;
    }
    const wchar_t* start = p++;
    Spec spec;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0') AddFlag(spec, char(*p++));
    if (*p == L'*') {
      const int width = va_arg(*args, int);
      if (width < 0) AddFlag(spec, '-');
      spec.width = width == INT_MIN ? INT_MAX : (width < 0 ? -width : width);
      ++p;
    } else if (*p >= L'0' && *p <= L'9') {
      spec.width = ReadNumber(p);
    }
    if (*p == L'.') {
      ++p;
      if (*p == L'*') {
        spec.precision = va_arg(*args, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    if (p[0] == L'h' && p[1] == L'h') {
      spec.length = Width::Char, p += 2;
    } else if (*p == L'h') {
      spec.length = Width::Short, ++p;
    } else if (p[0] == L'l' && p[1] == L'l') {
      spec.length = Width::Long64, p += 2;
    } else if (*p == L'l') {
      spec.length = Width::Long32, ++p;
    } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      spec.length = Width::Long64, p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      spec.length = Width::Long32, p += 3;
    } else if (*p == L'I' || *p == L'z') {
      spec.length = Width::Size, ++p;
    } else if (*p == L'j') {
      spec.length = Width::Max, ++p;
    } else if (*p == L't') {
      spec.length = Width::Ptrdiff, ++p;
    } else if (*p == L'q') {
      spec.length = Width::Long64, ++p;
    } else if (*p == L'L') {
      spec.length = Width::LongDouble, ++p;
    } else if (*p == L'w') {
      spec.length = Width::Wide, ++p;
    }
    const wchar_t conversion = *p;
    if (!conversion) {
      out.Put(start, size_t(p - start));
      break;
    }
    ++p;
    switch (conversion) {
      case L'd':
      case L'i':
      case L'u':
      case L'x':
      case L'X':
      case L'o':
        AppendInteger(out, spec, char(conversion), args);
        break;
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A':
        if (spec.length == Width::LongDouble) {
          AppendNumber(out, spec, "L", char(conversion), va_arg(*args, long double));
        } else {
          AppendNumber(out, spec, "", char(conversion), va_arg(*args, double));
        }
        break;
      case L's':
        AppendString(out, spec, spec.length != Width::Short, args);
        break;
      case L'S':
        AppendString(out, spec, spec.length == Width::Long32 || spec.length == Width::Wide, args);
        break;
      case L'c':
        AppendChar(out, spec, spec.length != Width::Short, args);
        break;
      case L'C':
        AppendChar(out, spec, spec.length == Width::Long32 || spec.length == Width::Wide, args);
        break;
      case L'p': {
        // Pointers print by their low 32 bits, eight upper-case digits, as on the device.
        Spec hex = spec;
        if (hex.precision < 0) hex.precision = 8;
        AppendNumber(out, hex, "", 'X', unsigned(uintptr_t(va_arg(*args, void*))));
        break;
      }
      case L'n':
        (void)va_arg(*args, void*);  // never written to, as on the device's hardened runtime
        break;
      case L'%':
        out.Put(L'%');
        break;
      default:
        out.Put(start, size_t(p - start));
        break;
    }
  }
}

}  // namespace

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  if (!buffer || count == 0 || !format) {
    if (buffer && count > 0) buffer[0] = 0;
    return -1;
  }
  Sink out(buffer, count);
  va_list copy;
  va_copy(copy, args);
  Format(out, format, &copy);
  va_end(copy);
  return out.Finish();
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int wsprintfW(wchar_t* buffer, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buffer, 1024, format, args);
  va_end(args);
  return n < 0 ? int(wcslen(buffer)) : n;
}
