// One serial port without overlapped I/O: open and close, line settings, read time-outs, the
// comm event mask, event waits, reads and writes. Each operation stores its result in lastError,
// returns it, and logs a failure at LL_Warning.
#pragma once

#include <ce/serial.h>

#include <atomic>
#include <cstddef>

class CSerial {
 public:
  enum EHandshake { EHandshakeOff = 0, EHandshakeHardware = 1, EHandshakeSoftware = 2 };
  enum EReadTimeout { EReadTimeoutNonblocking = 0, EReadTimeoutBlocking = 1 };

  CSerial() = default;
  virtual ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Exclusive read/write open; event mask EV_RXCHAR | EV_BREAK | EV_ERR, non-blocking reads.
  virtual LONG Open(LPCTSTR device, DWORD inQueue = 0, DWORD outQueue = 0, bool overlapped = false);
  virtual LONG Close();
  virtual LONG Setup(DWORD baudRate = CBR_9600, BYTE dataBits = 8, BYTE parity = NOPARITY,
                     BYTE stopBits = ONESTOPBIT);
  virtual LONG SetEventChar(BYTE eventChar, bool adjustMask = true);
  virtual LONG SetMask(DWORD mask);
  // Takes no overlapped record and only INFINITE (anything else ends the process).
  virtual LONG WaitEvent(LPOVERLAPPED overlapped = nullptr, DWORD timeout = INFINITE);
  virtual LONG SetupHandshaking(int kind);
  virtual LONG SetupReadTimeouts(int kind);
  virtual int GetBaudrate();
  virtual int GetDataBits();
  virtual int GetParity();
  virtual int GetStopBits();
  virtual int GetHandshaking();
  virtual DWORD GetEventMask();
  virtual BYTE GetEventChar();
  virtual LONG Write(const char* text, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
                     DWORD timeout = INFINITE);
  virtual LONG Write(const void* data, size_t length, DWORD* written = nullptr,
                     LPOVERLAPPED overlapped = nullptr, DWORD timeout = INFINITE);
  virtual LONG Read(void* buffer, size_t length, DWORD* read = nullptr,
                    LPOVERLAPPED overlapped = nullptr, DWORD timeout = INFINITE);

  bool IsOpen() const { return portHandle != nullptr; }
  LONG GetLastErrorCode() const { return lastError; }

 protected:
  // Shows the precondition failure of Read, Write and WaitEvent and ends the process.
  [[noreturn]] static void UnsupportedCall();

  // Written by every operation; the mask change of StopListener comes from another thread.
  std::atomic<LONG> lastError{0};
  HANDLE portHandle = nullptr;  // set and cleared only while no listener runs
  DWORD pendingEvents = 0;      // written by WaitEvent, read by the listener thread only
  // Set by SetMask (also from the thread that stops the listener), read by the listener.
  std::atomic<DWORD> eventMask{0};
};
