// The system's calls behind ce::VideoDevices, and the test hook that replaces them.
#include <ce/video_devices.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace ce {

namespace {

// Forwards each call unchanged to the POSIX function of the same name, so error returns and errno
// come straight from the system.
class SystemCalls final : public VideoDeviceCalls {
 public:
  int Open(const char* path, int flags) override { return open(path, flags); }
  int Close(int fd) override { return close(fd); }
  int Ioctl(int fd, unsigned long request, void* argument) override { return ioctl(fd, request, argument); }
  void* Mmap(void* address, size_t length, int protection, int flags, int fd, int64_t offset) override {
    return mmap(address, length, protection, flags, fd, static_cast<off_t>(offset));
  }
  int Munmap(void* address, size_t length) override { return munmap(address, length); }
  int Poll(pollfd* fds, unsigned long count, int timeoutMs) override {
    return poll(fds, static_cast<nfds_t>(count), timeoutMs);
  }
  std::vector<std::string> DeviceNames() override {
    std::vector<std::string> names;
    // Every entry name under /dev is listed unfiltered, "." and ".." included; if /dev cannot be
    // opened the list is empty.
    if (DIR* dir = opendir("/dev")) {
      while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
      closedir(dir);
    }
    return names;
  }
};

SystemCalls g_system;
// Atomic, so a test can swap the calls while other threads read them; it starts at the system
// calls.
std::atomic<VideoDeviceCalls*> g_calls{&g_system};

}  // namespace

VideoDeviceCalls& VideoDevices() { return *g_calls.load(); }

// Passing nullptr restores the system calls.
void SetVideoDevicesForTests(VideoDeviceCalls* calls) { g_calls.store(calls != nullptr ? calls : &g_system); }

}  // namespace ce
