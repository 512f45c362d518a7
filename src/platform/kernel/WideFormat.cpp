// The wide formatter with the device's conventions: "%s" is a wide string, "%S" a narrow one,
// "%ld" a 32-bit value. Formats fully into a string, then copies what fits.
#include <ce/kernel.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum class Width { Default, Char, Short, Long32, Long64, Size, Max, Ptrdiff, LongDouble, Wide };

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Width length = Width::Default;
};

void Pad(std::wstring& out, const std::wstring& text, const Spec& spec) {
  const bool left = spec.flags.find('-') != std::string::npos;
  size_t fill = spec.width > 0 && size_t(spec.width) > text.size() ? size_t(spec.width) - text.size() : 0;
  if (!left) out.append(fill, L' ');
  out += text;
  if (left) out.append(fill, L' ');
}

// Numbers go through the C library's narrow formatter: the output is plain ASCII.
void AppendNarrow(std::wstring& out, const char* text) {
  for (const char* p = text; *p; ++p) out += wchar_t(static_cast<unsigned char>(*p));
}

std::string NumberFormat(const Spec& spec, const char* length, char conversion) {
  std::string f = "%" + spec.flags;
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += length;
  f += conversion;
  return f;
}

template <class T>
void AppendNumber(std::wstring& out, const Spec& spec, const char* length, char conversion, T value) {
  std::string f = NumberFormat(spec, length, conversion);
  char small[128];
  int n = snprintf(small, sizeof small, f.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    AppendNarrow(out, small);
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  snprintf(big.data(), big.size(), f.c_str(), value);
  AppendNarrow(out, big.c_str());
}

void AppendInteger(std::wstring& out, const Spec& spec, char conversion, va_list* args) {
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

void AppendString(std::wstring& out, const Spec& spec, bool wide, va_list* args) {
  std::wstring text;
  if (wide) {
    const wchar_t* s = va_arg(*args, const wchar_t*);
    if (!s) s = L"(null)";
    size_t n = wcslen(s);
    if (spec.precision >= 0 && size_t(spec.precision) < n) n = size_t(spec.precision);
    text.assign(s, n);
  } else {
    const char* s = va_arg(*args, const char*);
    if (!s) s = "(null)";
    size_t n = strlen(s);
    if (spec.precision >= 0 && size_t(spec.precision) < n) n = size_t(spec.precision);
    if (n > 0) {
      text.resize(n);
      int got = MultiByteToWideChar(CP_ACP, 0, s, int(n), text.data(), int(n));
      text.resize(size_t(got > 0 ? got : 0));
    }
  }
  Pad(out, text, spec);
}

void AppendChar(std::wstring& out, const Spec& spec, bool wide, va_list* args) {
  int value = va_arg(*args, int);
  wchar_t c;
  if (wide) {
    c = wchar_t(value);
  } else {
    char narrow = char(value);
    if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, &c, 1) != 1) c = L'?';
  }
  Pad(out, std::wstring(1, c), spec);
}

std::wstring Format(const wchar_t* format, va_list* args) {
  std::wstring out;
  for (const wchar_t* p = format; *p;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    const wchar_t* start = p++;
    Spec spec;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0') spec.flags += char(*p++);
    if (*p == L'*') {
      spec.width = va_arg(*args, int);
      if (spec.width < 0) {
        spec.flags += '-';
        spec.width = -spec.width;
      }
      ++p;
    } else {
      while (*p >= L'0' && *p <= L'9') spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p++ - L'0');
    }
    if (*p == L'.') {
      ++p;
      spec.precision = 0;
      if (*p == L'*') {
        spec.precision = va_arg(*args, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (*p >= L'0' && *p <= L'9') spec.precision = spec.precision * 10 + (*p++ - L'0');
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
      out.append(start, p);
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
        out += L'%';
        break;
      default:
        out.append(start, p);
        break;
    }
  }
  return out;
}

}  // namespace

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  if (!buffer || count == 0 || !format) {
    if (buffer && count > 0) buffer[0] = 0;
    return -1;
  }
  va_list copy;
  va_copy(copy, args);
  std::wstring text = Format(format, &copy);
  va_end(copy);
  if (text.size() >= count) {
    text.copy(buffer, count - 1);
    buffer[count - 1] = 0;
    return -1;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return int(text.size());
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
