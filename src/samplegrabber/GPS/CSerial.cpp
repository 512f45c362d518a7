// The serial port operations: each resets lastError, does its platform calls and logs a failure.
#include "CSerial.h"

#include <Log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every operation that needs the port and finds it closed.
#define SERIAL_NOT_OPEN(operation)                         \
  do {                                                     \
    lastError = ERROR_INVALID_HANDLE;                      \
    LOGW(operation " - Device is not opened\n");           \
  } while (0)

// Called by WaitEvent, Write and Read when they get an overlapped record or a time-out other than
// INFINITE; it prints the reason to stderr and aborts, so it never returns.
void CSerial::UnsupportedCall() {
  // No caller does this; the device shows a message box and ends the program.
  std::fprintf(stderr, "Serial library: %s\n",
               "Overlapped I/O and time-outs are not supported, when overlapped I/O is disabled.");
  std::abort();
}

CSerial::~CSerial() {
  if (IsOpen()) {
    LOGW("CSerial::~CSerial - Serial port not closed\n");
    // The qualified call skips any override, which matters because derived parts are already
    // destroyed by the time this destructor runs.
    CSerial::Close();
  }
}

LONG CSerial::Open(LPCTSTR device, DWORD inQueue, DWORD outQueue, bool overlapped) {
  lastError = ERROR_SUCCESS;
  // A second Open fails with ERROR_ALREADY_INITIALIZED and leaves the handle that is already open
  // untouched.
  if (IsOpen()) {
    lastError = ERROR_ALREADY_INITIALIZED;
    LOGW("CSerial::Open - Port already opened\n");
    return lastError;
  }
  // Share mode 0 asks for exclusive access, so the open fails while another handle holds the
  // device.
  HANDLE h = CreateFile(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastError = static_cast<LONG>(::GetLastError());
    return lastError;
  }
  // SetupComm runs only when a queue size is given; if it fails, the handle is closed before
  // portHandle is set, so the port still counts as closed.
  if ((inQueue || outQueue) && !SetupComm(h, inQueue, outQueue)) {
    lastError = static_cast<LONG>(::GetLastError());
    CloseHandle(h);
    return lastError;
  }
  // portHandle must be set first because SetMask and SetupReadTimeouts both check IsOpen.
  // SetupReadTimeouts resets lastError, so Open returns only that step's result; a failed SetMask
  // is logged but a success is still returned.
  portHandle = h;
  SetMask(EV_RXCHAR | EV_BREAK | EV_ERR);
  SetupReadTimeouts(EReadTimeoutNonblocking);
  return lastError;
}

LONG CSerial::Close() {
  lastError = ERROR_SUCCESS;
  // Closing a closed port logs a warning but returns success, so a double Close is harmless to
  // callers.
  if (!IsOpen()) {
    LOGW("CSerial::Close - Method called when device is not open\n");
    return ERROR_SUCCESS;
  }
  CloseHandle(portHandle);
  portHandle = nullptr;
  return ERROR_SUCCESS;
}

LONG CSerial::Setup(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits) {
  lastError = ERROR_SUCCESS;
  // Unlike the other operations, a closed port here returns ERROR_INVALID_HANDLE without a log
  // line.
  if (!IsOpen()) return lastError = ERROR_INVALID_HANDLE;
  // The current DCB is read and only four line fields are changed, so flow-control settings from
  // SetupHandshaking survive a later Setup.
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::Setup - Unable to obtain DCB information\n");
    return lastError;
  }
  dcb.BaudRate = baudRate;
  dcb.ByteSize = dataBits;
  dcb.Parity = parity;
  dcb.StopBits = stopBits;
  // Parity checking follows the parity choice: EVENPARITY sets fParity, NOPARITY clears it.
  dcb.fParity = parity != NOPARITY;
  if (!SetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::Setup - Unable to set DCB information\n");
  }
  return lastError;
}

LONG CSerial::SetEventChar(BYTE eventChar, bool adjustMask) {
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::SetEventChar");
    return lastError;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetEventChar - Unable to obtain DCB information\n");
    return lastError;
  }
  dcb.EvtChar = static_cast<char>(eventChar);
  // The mask is widened with EV_RXFLAG before the DCB is written. If SetMask fails but
  // SetCommState succeeds, SetMask's error is returned even though the event char was set.
  if (adjustMask) SetMask(GetEventMask() | EV_RXFLAG);
  if (!SetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetEventChar - Unable to set DCB information\n");
  }
  return lastError;
}

LONG CSerial::SetMask(DWORD mask) {
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::SetMask");
    return lastError;
  }
  if (!SetCommMask(portHandle, mask)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetMask - Unable to set event mask\n");
    return lastError;
  }
  // The cached mask changes only after the platform accepts it, so GetEventMask reports the last
  // mask that was actually applied.
  eventMask = mask;
  return lastError;
}

LONG CSerial::WaitEvent(LPOVERLAPPED overlapped, DWORD timeout) {
  // The precondition is checked first, so a bad call aborts even on a closed port.
  if (overlapped || timeout != INFINITE) UnsupportedCall();
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::WaitEvent");
    return ERROR_INVALID_HANDLE;
  }
  // Without an overlapped record this blocks until a masked event occurs or the mask is changed,
  // and it stores the occurred bits in pendingEvents. The local error is returned because another
  // thread's SetMask may reset lastError meanwhile.
  if (!WaitCommEvent(portHandle, &pendingEvents, nullptr)) {
    const LONG error = static_cast<LONG>(::GetLastError());
    lastError = error;
    LOGW("CSerial::WaitEvent - Unable to wait for COM event\n");
    return error;
  }
  return ERROR_SUCCESS;
}

LONG CSerial::SetupHandshaking(int kind) {
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::SetupHandshaking");
    return lastError;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetupHandshaking - Unable to obtain DCB information\n");
    return lastError;
  }
  switch (kind) {
    case EHandshakeOff:
      dcb.fOutxCtsFlow = false;
      dcb.fOutxDsrFlow = false;
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fRtsControl = RTS_CONTROL_DISABLE;
      dcb.fOutX = false;
      dcb.fInX = false;
      break;
    case EHandshakeHardware:
      dcb.fOutxCtsFlow = true;
      dcb.fOutxDsrFlow = true;
      dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
      dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
      dcb.fOutX = false;
      dcb.fInX = false;
      break;
    case EHandshakeSoftware:
      dcb.fOutxCtsFlow = false;
      dcb.fOutxDsrFlow = false;
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fRtsControl = RTS_CONTROL_DISABLE;
      dcb.fOutX = true;
      dcb.fInX = true;
      break;
    // An unknown kind returns E_INVALIDARG without writing the DCB, so the port keeps its previous
    // handshaking.
    default:
      return lastError = E_INVALIDARG;
  }
  if (!SetCommState(portHandle, &dcb)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetupHandshaking - Unable to set DCB information\n");
  }
  return lastError;
}

LONG CSerial::SetupReadTimeouts(int kind) {
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::SetupReadTimeouts");
    return lastError;
  }
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(portHandle, &timeouts)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetupReadTimeouts - Unable to obtain timeout information\n");
    return lastError;
  }
  switch (kind) {
    case EReadTimeoutNonblocking:
      // A MAXDWORD interval with zero totals makes ReadFile return at once with whatever is
      // already buffered, possibly zero bytes.
      timeouts.ReadIntervalTimeout = MAXDWORD;
      timeouts.ReadTotalTimeoutMultiplier = 0;
      timeouts.ReadTotalTimeoutConstant = 0;
      break;
    case EReadTimeoutBlocking:
      // All zeros means no time-out at all: ReadFile waits until the full requested length has
      // arrived.
      timeouts.ReadIntervalTimeout = 0;
      timeouts.ReadTotalTimeoutMultiplier = 0;
      timeouts.ReadTotalTimeoutConstant = 0;
      break;
    default:
      return lastError = E_INVALIDARG;
  }
  if (!SetCommTimeouts(portHandle, &timeouts)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::SetupReadTimeouts - Unable to set timeout information\n");
  }
  return lastError;
}

// The DCB getters share one shape: -1 (or the given failure value) when the port is closed or the
// DCB cannot be read.
#define SERIAL_READ_DCB(operation, failure)                                  \
  lastError = ERROR_SUCCESS;                                                 \
  if (!IsOpen()) {                                                           \
    SERIAL_NOT_OPEN(operation);                                              \
    return failure;                                                          \
  }                                                                          \
  DCB dcb{};                                                                 \
  dcb.DCBlength = sizeof(DCB);                                               \
  if (!GetCommState(portHandle, &dcb)) {                                     \
    lastError = static_cast<LONG>(::GetLastError());                         \
    LOGW(operation " - Unable to obtain DCB information\n");                 \
    return failure;                                                          \
  }

int CSerial::GetBaudrate() {
  SERIAL_READ_DCB("CSerial::GetBaudrate", -1);
  return static_cast<int>(dcb.BaudRate);
}

int CSerial::GetDataBits() {
  SERIAL_READ_DCB("CSerial::GetDataBits", -1);
  return dcb.ByteSize;
}

int CSerial::GetParity() {
  SERIAL_READ_DCB("CSerial::GetParity", -1);
  // When parity checking is off, this reports NOPARITY whatever the Parity field holds.
  return dcb.fParity ? dcb.Parity : NOPARITY;
}

int CSerial::GetStopBits() {
  SERIAL_READ_DCB("CSerial::GetStopBits", -1);
  return dcb.StopBits;
}

int CSerial::GetHandshaking() {
  SERIAL_READ_DCB("CSerial::GetHandshaking", -1);
  // Hardware is tested first. A mixed setting, such as DTR handshaking without RTS handshaking and
  // no XON/XOFF, reports EHandshakeOff.
  if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE && dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
    return EHandshakeHardware;
  if (dcb.fOutX && dcb.fInX) return EHandshakeSoftware;
  return EHandshakeOff;
}

BYTE CSerial::GetEventChar() {
  // A failure returns 0 here, so only GetLastErrorCode tells a failure apart from an event char of
  // zero.
  SERIAL_READ_DCB("CSerial::GetEventChar", 0);
  return static_cast<BYTE>(dcb.EvtChar);
}

// The cached mask is returned without asking the port.
DWORD CSerial::GetEventMask() {
  lastError = ERROR_SUCCESS;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::GetEventMask");
    return 0;
  }
  return eventMask;
}

LONG CSerial::Write(const char* text, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout) {
  // The length comes from strlen, so the text must be null-terminated, and the terminator itself
  // is not sent.
  return Write(static_cast<const void*>(text), std::strlen(text), written, overlapped, timeout);
}

LONG CSerial::Write(const void* data, size_t length, DWORD* written, LPOVERLAPPED overlapped,
                    DWORD timeout) {
  if (overlapped || timeout != INFINITE) UnsupportedCall();
  lastError = ERROR_SUCCESS;
  DWORD local = 0;
  // The count pointer is optional. It is zeroed before the open check, so a caller sees 0 written
  // bytes on every failure path.
  if (!written) written = &local;
  *written = 0;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::Write");
    return lastError;
  }
  if (!WriteFile(portHandle, data, static_cast<DWORD>(length), written, nullptr)) {
    lastError = static_cast<LONG>(::GetLastError());
    LOGW("CSerial::Write - Unable to write the data\n");
  }
  return lastError;
}

LONG CSerial::Read(void* buffer, size_t length, DWORD* read, LPOVERLAPPED overlapped,
                   DWORD timeout) {
  if (overlapped || timeout != INFINITE) UnsupportedCall();
  lastError = ERROR_SUCCESS;
  DWORD local = 0;
  // As in Write, a null count pointer is replaced by a local one, and the count is zeroed before
  // any early return.
  if (!read) read = &local;
  *read = 0;
  if (!IsOpen()) {
    SERIAL_NOT_OPEN("CSerial::Read");
    // The constant is returned, not lastError, for the same reason as the ReadFile result below.
    return ERROR_INVALID_HANDLE;
  }
  // The result comes from this call alone: the listener reads while another thread may change
  // the mask (and so lastError).
  if (!ReadFile(portHandle, buffer, static_cast<DWORD>(length), read, nullptr)) {
    const LONG error = static_cast<LONG>(::GetLastError());
    lastError = error;
    LOGW("CSerial::Read - Unable to read the data\n");
    return error;
  }
  return ERROR_SUCCESS;
}
