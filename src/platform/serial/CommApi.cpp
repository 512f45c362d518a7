// The comm calls of <ce/serial.h>: port names to device paths, handles to ComPort objects, and
// each call's result as the device reports it (TRUE, or FALSE with the last error).
#include <ce/handles.h>
#include <ce/serial.h>

#include <cstdlib>
#include <cwctype>
#include <string>

#include "ComPort.h"

namespace {

using ce::serial::ComPort;

// "COM<n>:" -> TROVENA_COM<n>, "GPD:" -> TROVENA_GPD (names in any case, the colon optional).
// Empty when the name is no port name or has no mapping.
std::string DevicePath(LPCWSTR name) {
  // Upper-cases a copy so names match in any case, then drops one trailing colon. Example:
  // "com12:" becomes "COM12", whose digits "12" pick the variable ending in COM12.
  std::wstring text(name);
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  if (!text.empty() && text.back() == L':') text.pop_back();
  std::string variable;
  if (text == L"GPD") {
    variable = "TROVENA_GPD";
  } else if (text.size() > 3 && text.compare(0, 3, L"COM") == 0) {
    std::string digits;
    for (size_t i = 3; i < text.size(); ++i) {
      // Any non-digit after COM rejects the whole name, as in "COM1A".
      if (text[i] < L'0' || text[i] > L'9') return {};
      digits += static_cast<char>(text[i]);
    }
    // At most three digits and no leading zero: "COM012" and "COM1234" give empty, so each port
    // number has one spelling only.
    if (digits.size() > 3 || digits[0] == '0') return {};
    variable = "TROVENA_COM" + digits;
  } else {
    return {};
  }
  // The device path comes from the environment; an unset variable gives empty, which CreateFileW
  // reports as ERROR_FILE_NOT_FOUND.
  const char* path = std::getenv(variable.c_str());
  return path ? std::string(path) : std::string();
}

// Null when the handle names no comm object; every caller then returns FALSE.
std::shared_ptr<ComPort> Port(HANDLE h) {
  return ce::ReferenceHandleAs<ComPort>(h, ce::ObjectKind::Comm);
}

// Turns a ComPort result into the API's BOOL, setting the last error only on failure.
BOOL Result(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attrs,
                   DWORD creation, DWORD flags, HANDLE templateFile) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Only synchronous handles are made; ReadFile, WriteFile and WaitCommEvent likewise refuse an
  // OVERLAPPED pointer.
  if (flags & FILE_FLAG_OVERLAPPED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  // A comm device can only be opened, never created.
  if (creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = DevicePath(name);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<ComPort> port = ComPort::Open(path, &error);
  if (!port) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // The handle table takes the port; a null handle is reported as INVALID_HANDLE_VALUE.
  HANDLE h = ce::InsertHandle(std::move(port));
  if (!h) return INVALID_HANDLE_VALUE;
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  DWORD count = 0;
  // The count is zeroed before any check, so every early failure reports no bytes.
  if (read) *read = 0;
  if (overlapped) return Result(ERROR_NOT_SUPPORTED);
  auto port = Port(file);
  if (!port) return FALSE;
  // A null buffer is accepted only for a zero-length read.
  if (!buffer && toRead) return Result(ERROR_INVALID_PARAMETER);
  const DWORD error = port->Read(buffer, toRead, &count);
  // The count is copied out on failure too, so it carries whatever the port reported (0 if it set
  // nothing).
  if (read) *read = count;
  return Result(error);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
  DWORD count = 0;
  if (written) *written = 0;
  if (overlapped) return Result(ERROR_NOT_SUPPORTED);
  auto port = Port(file);
  if (!port) return FALSE;
  // As in ReadFile, a null buffer is allowed only when nothing is written.
  if (!buffer && toWrite) return Result(ERROR_INVALID_PARAMETER);
  const DWORD error = port->Write(buffer, toWrite, &count);
  if (written) *written = count;
  return Result(error);
}

BOOL GetCommState(HANDLE h, LPDCB dcb) {
  auto port = Port(h);
  if (!port) return FALSE;
  if (!dcb) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->GetState(dcb));
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
  auto port = Port(h);
  if (!port) return FALSE;
  if (!dcb) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->SetState(*dcb));
}

BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue) {
  // The queue sizes are not applied; the call only checks that the handle is a comm port.
  return Port(h) ? TRUE : FALSE;
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = Port(h);
  if (!port) return FALSE;
  if (!timeouts) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->GetTimeouts(timeouts));
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  auto port = Port(h);
  if (!port) return FALSE;
  if (!timeouts) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->SetTimeouts(*timeouts));
}

BOOL SetCommMask(HANDLE h, DWORD mask) {
  auto port = Port(h);
  if (!port) return FALSE;
  return Result(port->SetMask(mask));
}

BOOL GetCommMask(HANDLE h, LPDWORD mask) {
  auto port = Port(h);
  if (!port) return FALSE;
  if (!mask) return Result(ERROR_INVALID_PARAMETER);
  return Result(port->GetMask(mask));
}

BOOL WaitCommEvent(HANDLE h, LPDWORD events, LPOVERLAPPED overlapped) {
  if (overlapped) return Result(ERROR_NOT_SUPPORTED);
  auto port = Port(h);
  if (!port) return FALSE;
  DWORD bits = 0;
  const DWORD error = port->WaitEvent(&bits);
  // The bits reach the caller even when the wait failed; they stay 0 unless the port set them.
  if (events) *events = bits;
  return Result(error);
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  auto port = Port(h);
  if (!port) return FALSE;
  // errors and stat may be null; they go to ClearError as given.
  return Result(port->ClearError(errors, stat));
}
