// Controls of a dialog addressed by id: texts, numbers and button checks.
#include "DialogState.h"

#include <climits>
#include <string>

// A missing control gives 0 with no last error set.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return FALSE;
  }
  return SetWindowTextW(item, text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count) {
  // The buffer is emptied first, so it reads as an empty string even when no control matches.
  if (buffer && count > 0) buffer[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
  }
  if (!buffer || count <= 0) return 0;
  return static_cast<UINT>(GetWindowTextW(item, buffer, count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // With isSigned the bits are read as int: 0xFFFFFFFF becomes "-1".
  std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
  }
  int length = GetWindowTextLengthW(item);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), length + 1)));
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == L'-') {
    negative = true;
    ++i;
  }
  // An empty text, or one of only spaces or a lone '-', gives 0 with translated left FALSE.
  if (i == text.size()) return 0;
  unsigned long long value = 0;
  // Signed texts reach down to INT_MIN, unsigned ones up to UINT_MAX.
  unsigned long long limit = isSigned ? (negative ? 1ull + INT_MAX : static_cast<unsigned long long>(INT_MAX))
                                      : static_cast<unsigned long long>(UINT_MAX);
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return 0;
    value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    // Overflow is checked after each digit against the limit: signed "-2147483648" passes, while
    // "2147483648" fails when signed and passes when unsigned.
    if (value > limit) return 0;
  }
  if (translated) *translated = TRUE;
  // Negating in long long and then casting gives the two's-complement bits: "-1" returns
  // 0xFFFFFFFF.
  if (negative) return static_cast<UINT>(-static_cast<long long>(value));
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return FALSE;
  }
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
  }
  return static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Every child whose id lies in [first, last] is set, whatever its class. A check outside the
  // range leaves them all unchecked.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(child);
    if (id < first || id > last) continue;
    SendMessageW(child, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
