// One open comm device: the terminal file, its line settings, time-outs and event mask, and the
// two wake-up descriptors that end a pending wait.
#pragma once

#include <ce/handles.h>
#include <ce/serial.h>

#include <linux/serial.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ce::serial {

// Lives in the kernel handle table as an ObjectKind::Comm object; CloseHandle of its last handle
// ends every pending call, and the descriptors go with the last reference.
class ComPort : public KernelObject {
 public:
  // Opens the device path exclusively in raw mode; on failure returns null and sets *error.
  static std::shared_ptr<ComPort> Open(const std::string& path, DWORD* error);
  ~ComPort() override;
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // Each returns ERROR_SUCCESS or the Win32 error code of the failure.
  DWORD GetState(DCB* dcb);
  DWORD SetState(const DCB& dcb);
  DWORD GetTimeouts(COMMTIMEOUTS* timeouts);
  DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);
  DWORD SetMask(DWORD mask);
  DWORD GetMask(DWORD* mask);
  DWORD WaitEvent(DWORD* events);
  DWORD ClearError(DWORD* errors, COMSTAT* stat);
  DWORD Read(void* buffer, DWORD length, DWORD* read);
  DWORD Write(const void* buffer, DWORD length, DWORD* written);

  // Ends every pending and later wait, read and write of this port; the descriptors are
  // released when the last user lets go of the object.
  void OnLastHandleClosed() override;

 private:
  ComPort() : KernelObject(ObjectKind::Comm) {}
  // Waits until the terminal is readable (or writable) for at most timeoutMs (-1: no limit).
  // ERROR_SUCCESS when ready, ERROR_TIMEOUT, or the failure.
  DWORD WaitReady(short events, int timeoutMs);
  // Line-error and break bits counted by the driver since the baseline, which moves on.
  DWORD TakeLineErrors(serial_icounter_struct* baseline);

  int fd = -1;
  // Written by SetMask (another thread wanting a pending WaitEvent back), read by WaitEvent.
  int maskWakeFd = -1;
  // Written once by Close; waits, reads and writes fail once it is readable.
  int closeFd = -1;
  std::atomic<bool> closed{false};

  std::mutex lock;  // guards the fields below
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  DWORD mask = 0;
  bool countsKnown = false;                // the driver keeps line-error counts
  serial_icounter_struct eventCounts{};    // baseline of WaitEvent's EV_BREAK / EV_ERR
  serial_icounter_struct errorCounts{};    // baseline of ClearError
};

}  // namespace ce::serial
