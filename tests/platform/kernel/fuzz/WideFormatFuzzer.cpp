// libFuzzer target: the wide formatter with any format (wide characters from the input's byte
// pairs) into a buffer of the size the first two bytes give. Every argument is a pointer to a short
// text, so each conversion reads what it may: strings as text, numbers and '*' widths as the
// pointer's bits (huge widths included). The result is terminated within the buffer and nothing is
// written past it; the work is bounded by the buffer, so no input runs long.
#include <ce/kernel.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t count = 1 + (data[0] | size_t(data[1]) << 8) % 4096;
  std::wstring format;
  for (size_t i = 2; i + 1 < size; i += 2) format += wchar_t(data[i] | data[i + 1] << 8);
  // At most eight arguments are taken (a long double takes two slots): forty are passed.
  size_t taken = 0;
  for (wchar_t c : format) taken += c == L'%' || c == L'*';
  if (taken > 8) return 0;
  static const wchar_t text[] = L"abc";
  const wchar_t* t = text;
  std::vector<wchar_t> buffer(count + 1, L'#');
  const int n = _snwprintf(buffer.data(), count, format.c_str(), t, t, t, t, t, t, t, t, t, t, t, t, t, t,
                           t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t);
  if (buffer[count] != L'#') abort();
  size_t length = 0;
  while (length < count && buffer[length]) ++length;
  if (length == count) abort();
  if (n >= 0 && size_t(n) != length) abort();
  return 0;
}
