// BSTR: a wide text preceded by its byte length, always terminated.
#include <ce/com.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {
// A 32-bit byte count sits just before the pointer handed out; Header steps back to it.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<BYTE*>(text) - kPrefix); }
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The limit keeps the block size within 0x7FFFFFFF: the largest allowed length, 1073741820,
  // needs 4 + 1073741821*2 = 2147483646 bytes.
  if (length > (0x7FFFFFFFu - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + (size_t(length) + 1) * sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  // The stored count excludes the terminator: 5 characters store 10.
  uint32_t bytes = length * sizeof(OLECHAR);
  std::memcpy(block, &bytes, kPrefix);
  auto* result = reinterpret_cast<BSTR>(block + kPrefix);
  if (text != nullptr) {
    std::memcpy(result, text, size_t(length) * sizeof(OLECHAR));
  } else {
    // With no text, the string is length characters of zero.
    std::memset(result, 0, size_t(length) * sizeof(OLECHAR));
  }
  result[length] = L'\0';
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(Header(text));
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : *Header(text); }

// The character count is the byte count halved: 10 bytes give 5. A null string gives 0.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
