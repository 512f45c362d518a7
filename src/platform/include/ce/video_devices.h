// The system calls through which the platform reaches V4L2 devices (the device manager's listing
// of /dev and the camera backend's open, ioctl, mmap, poll and close). Tests put an emulated
// camera underneath, so that the backend's own calls run unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pollfd;

namespace ce {

// Each call behaves as the system call of its name: on failure -1 (MAP_FAILED for Mmap) with
// errno set. Called from any thread.
class VideoDeviceCalls {
 public:
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void* Mmap(void* address, size_t length, int protection, int flags, int fd, int64_t offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  virtual int Poll(pollfd* fds, unsigned long count, int timeoutMs) = 0;
  // The names of the entries of /dev ("video0", "null", ...), in no particular order.
  virtual std::vector<std::string> DeviceNames() = 0;

 protected:
  ~VideoDeviceCalls() = default;
};

// The calls in use: the system's unless a test put others in place. A camera keeps the calls it
// was opened with until it is closed.
VideoDeviceCalls& VideoDevices();
// Test hook: the calls from now on; null goes back to the system's. Set while no camera is open.
void SetVideoDevicesForTests(VideoDeviceCalls* calls);

}  // namespace ce
