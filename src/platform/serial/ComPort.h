// One open comm device: the terminal file, its line settings, time-outs and event mask, and the
// wake-up descriptors that end or renew a pending wait. The port outlives its device: a device that
// goes away (a USB receiver plugged out) is dropped, and the one that appears behind the same path
// later is opened again with the port's settings, unless the path names a pseudo-terminal itself.
#pragma once

#include <ce/handles.h>
#include <ce/serial.h>

#include <linux/serial.h>
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ce::serial {

// Lives in the kernel handle table as an ObjectKind::Comm object; CloseHandle of its last handle
// ends every pending call, and the descriptors go with the last reference.
class ComPort : public KernelObject {
 public:
  // While the device is gone, the port tries its path again this often (from its waits and reads).
  static constexpr int kReopenPeriodMs = 500;

  // Opens the device path exclusively in raw mode; on failure returns null and sets *error.
  static std::shared_ptr<ComPort> Open(const std::string& path, DWORD* error);
  ~ComPort() override;
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // Each returns ERROR_SUCCESS or the Win32 error code of the failure. While the device is gone,
  // waits go on waiting, reads bring nothing, writes fail with ERROR_DEVICE_NOT_CONNECTED, and
  // line settings are kept for the device that comes back.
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

  // Drops a device that hung up and, while the device is gone, tries the path once; true when a
  // device is open afterwards. The port's own waits and reads call it every kReopenPeriodMs. A
  // path that names a pseudo-terminal itself (/dev/pts/N) is not tried: once its terminal is gone,
  // the number goes to a stranger's.
  bool Reconnect();
  // Test seams: SetReopenPeriod(-1) leaves every try to Reconnect; GoneWakeUps counts the times a
  // wait woke while the device was gone.
  void SetReopenPeriod(int milliseconds);
  int GoneWakeUps() const { return goneWakeUps; }

 private:
  ComPort(std::string devicePath, bool reopensPath)
      : KernelObject(ObjectKind::Comm), path(std::move(devicePath)), reopens(reopensPath) {}
  // Waits until the terminal is readable (or writable) for at most timeoutMs (-1: no limit).
  // ERROR_SUCCESS when ready, ERROR_TIMEOUT, ERROR_DEVICE_NOT_CONNECTED for a write while the
  // device is gone, or the failure. A read's wait goes on through the device's absence.
  DWORD WaitReady(short events, int timeoutMs);
  // Line-error and break bits counted by the driver since the baseline, which moves on.
  DWORD TakeLineErrors(serial_icounter_struct* baseline);

  // The device's absence. All three run without lock held.
  // Drops the device opened as number `device` (a later one stays), parking fd.
  void DropDevice(uint64_t device);
  // Drops the device when it has hung up; true when it did.
  bool DropIfHungUp();
  // While the device is gone: tries the path when a try is due. The milliseconds until the next
  // try, or -1 when no try is timed (the device is back, its path is not tried again, or the test
  // drives the tries).
  int PaceReopen();
  // The device number and whether it is there, taken together.
  bool DevicePresent(uint64_t* device);

  const std::string path;
  // False when path is a pseudo-terminal's own node: a device gone from it stays gone.
  const bool reopens;
  // The device, under one number for the port's life: a device that is gone is replaced by a
  // parked descriptor (an event nobody signals), the device that comes back takes the number
  // again, so that no call of another thread ever reaches a stranger's file.
  int fd = -1;
  // Written by SetMask (another thread wanting a pending WaitEvent back), read by WaitEvent.
  int maskWakeFd = -1;
  // Written once by Close; waits, reads and writes fail once it is readable.
  int closeFd = -1;
  // Written whenever the device is dropped or opened again: a pending wait looks again at what
  // it waits on.
  int deviceWakeFd = -1;
  std::atomic<bool> closed{false};
  std::atomic<bool> gone{false};  // written under lock
  std::atomic<int> goneWakeUps{0};

  std::mutex lock;  // guards the fields below, and the number fd stands for
  DCB dcb{};
  termios settings{};  // the terminal settings that dcb stands for
  COMMTIMEOUTS timeouts{};
  DWORD mask = 0;
  uint64_t deviceNumber = 0;  // counts the devices opened behind the path
  int reopenPeriodMs = kReopenPeriodMs;
  int64_t nextReopenMs = 0;  // steady clock
  bool countsKnown = false;                // the driver keeps line-error counts
  serial_icounter_struct eventCounts{};    // baseline of WaitEvent's EV_BREAK / EV_ERR
  serial_icounter_struct errorCounts{};    // baseline of ClearError
};

}  // namespace ce::serial
