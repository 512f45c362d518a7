// The bounded narrow formatter and the string-to-number conversions.
#include <cstdarg>
#include <limits>

#include "Log.h"
#include "Util.h"

namespace Util::StringUtil {

namespace detail {

// Formats into a stack buffer and copies it up to its first zero, so a result never passes 4095
// characters; a null format returns an empty string without reading the arguments.
std::string FormatRaw(const char* format, ...) {
  if (format == nullptr) return std::string();
  // 4095 characters and the terminator; vsnprintf cuts a longer output there.
  char buffer[4096];
  // Cleared first so that the copy reads an empty string should vsnprintf write nothing.
  buffer[0] = '\0';
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return std::string(buffer);
}

}  // namespace detail

namespace {

// Leading decimal digits; no sign, no blanks. Empty text or digits beyond the type: no value.
template <typename T>
std::optional<T> ParseDigits(const std::string& text) {
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  // Reading stops at the first non-digit: "12ab" reads 12 and "ab" reads 0.
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so the value before multiplying stays at most the type's maximum
    // and the 64-bit arithmetic cannot wrap; for unsigned int, "4294967296" fails on its last
    // digit.
    if (value > static_cast<unsigned long long>(std::numeric_limits<T>::max())) return std::nullopt;
  }
  return static_cast<T>(value);
}

template <typename T>
T ParseOrDefault(const std::string& text, T defaultValue, const char* typeName) {
  // Only an empty text or an overflow gives no value here, so sp("", 5) logs the assertion with
  // the text converted to Windows-1251 and returns 5, while sp("ab", 5) returns 0.
  if (const std::optional<T> value = parse<T>(text)) return *value;
  (void)CHECK_MSG(false, "Error converting string '%s' to type '%s'", Utf8ToCp1251(text), typeName);
  return defaultValue;
}

}  // namespace

std::string toString(int value) { return format("%d", value); }
std::string toString(bool value) { return value ? "true" : "false"; }

template <>
std::optional<int> parse<int>(const std::string& text) {
  return ParseDigits<int>(text);
}

template <>
std::optional<unsigned int> parse<unsigned int>(const std::string& text) {
  return ParseDigits<unsigned int>(text);
}

template <>
std::optional<bool> parse<bool>(const std::string& text) {
  // Any other spelling, such as "yes" or " true", gives no value.
  if (text == "1" || text == "true" || text == "TRUE" || text == "True") return true;
  if (text == "0" || text == "false" || text == "FALSE" || text == "False") return false;
  return std::nullopt;
}

int sp(const std::string& text, int defaultValue) { return ParseOrDefault(text, defaultValue, "int"); }

unsigned int sp(const std::string& text, unsigned int defaultValue) {
  return ParseOrDefault(text, defaultValue, "unsigned int");
}

}  // namespace Util::StringUtil
