// Comm devices of the platform layer: "COMn:" and "GPD:" ports opened with CreateFile, their line
// settings (DCB), time-outs, event mask and event wait, reads and writes.
//
// A port name maps to a device path through the environment: TROVENA_COM<n> for "COM<n>:" (for
// example TROVENA_COM2=/dev/ttyUSB0) and TROVENA_GPD for "GPD:". A name without a mapping fails
// with ERROR_FILE_NOT_FOUND. A port is open at most once at a time (ERROR_ACCESS_DENIED otherwise)
// and is closed with CloseHandle.
//
// A port outlives its device: when the device goes away (a USB receiver plugged out), waits go on
// waiting, reads bring nothing and writes fail with ERROR_DEVICE_NOT_CONNECTED, while the port
// tries its path twice a second; the device that appears there is opened with the port's line
// settings, time-outs and event mask, and the port goes on with it.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#ifndef ERROR_ALREADY_INITIALIZED
#define ERROR_ALREADY_INITIALIZED 1247L
#endif

// ---- Opening -------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_OVERLAPPED 0x40000000u

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Only comm device names are accepted ("COM1:" ... and "GPD:", any case), with OPEN_EXISTING.
// Overlapped I/O is not supported (ERROR_NOT_SUPPORTED). Failure: INVALID_HANDLE_VALUE.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attrs,
                   DWORD creation, DWORD flags, HANDLE templateFile);
#define CreateFile CreateFileW

// Reads and writes follow the port's COMMTIMEOUTS. An overlapped record is refused.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);

// ---- Line settings -------------------------------------------------------------------------
#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// The device control block, 28 bytes as on the device.
typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;
static_assert(sizeof(DCB) == 28, "DCB keeps the device layout");

// SetCommState maps BaudRate (the CBR_ rates up to 115200 and the Linux rates 230400, 460800,
// 921600), ByteSize 5..8, Parity, StopBits, RTS/CTS (fOutxCtsFlow or RTS_CONTROL_HANDSHAKE) and
// XON/XOFF (fOutX, fInX, XonChar, XoffChar) to the terminal; other fields are kept as given.
// An unsupported value fails with ERROR_INVALID_PARAMETER and changes nothing.
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
// The driver's queue sizes are its own on Linux: the call only checks the handle.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

// ---- Time-outs -----------------------------------------------------------------------------
#ifndef MAXDWORD
#define MAXDWORD 0xffffffff
#endif

typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

// ReadIntervalTimeout MAXDWORD with both totals 0: a read returns at once with what has arrived.
// All read fields 0: a read waits for the full length. Otherwise the totals and the interval limit
// the read as on the device.
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);

// ---- Events --------------------------------------------------------------------------------
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

// Changing the mask wakes a WaitCommEvent of another thread, which then returns TRUE with no event
// bits. The wake-up is kept until a wait takes it, so a mask change just before a wait begins
// makes that wait return at once.
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
// Waits for received characters (EV_RXCHAR), a break (EV_BREAK) or a line error (EV_ERR) of the
// mask; through the absence of a device that went away, until one is back behind the path. A
// closed handle fails the wait. Overlapped waits are refused.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped);

// ---- Errors --------------------------------------------------------------------------------
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_TXFULL 0x0100

typedef struct _COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

// Line errors and breaks counted by the driver since the previous call (0 where the driver keeps
// no counts, as on a pseudo-terminal), and the bytes waiting in each direction.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
