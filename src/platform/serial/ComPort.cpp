// A comm device on a Linux terminal: termios for the DCB, poll for waits and time-outs, eventfd
// for the wake-ups that another thread sends.
//
// A device that goes away (the terminal hangs up: a USB receiver plugged out) is dropped at once,
// so that the driver can give its name to the device that comes back; the waits and reads of the
// port then try the path every kReopenPeriodMs, and a device found there is opened with the
// port's line settings. Time-outs and the event mask belong to the port and stay as they were. A
// path that is a pseudo-terminal's own node is never tried again: its number belongs to whichever
// terminal is opened next.
// One thread waits on a port at a time (WaitEvent or a read or write that waits); SetMask and
// Reconnect may come from another.
#include "ComPort.h"

#include "DcbTermios.h"

#include <fcntl.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ce::serial {
namespace {

// A terminal that went away reports one of these; the device treats it as a removed port.
DWORD ErrorFromErrno(int err) {
  if (err == EIO || err == ENXIO || err == ENODEV) return ERROR_DEVICE_NOT_CONNECTED;
  return Win32ErrorFromErrno(err);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sets or clears one modem line; terminals without modem lines (pseudo-terminals) ignore it.
void SetModemLine(int fd, int line, bool on) {
  (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void Drain(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) > 0) {
  }
}

void Signal(int fd) {
  const uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
}

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

// Opens the terminal at path for the port alone, raw, its reads never blocking in the terminal
// itself (every wait is a poll with its own time-out); the descriptor with its settings in *raw,
// or -1 with *error.
int OpenTerminal(const std::string& path, termios* raw, DWORD* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorFromErrno(errno);
    return -1;
  }
  auto fail = [fd, error](DWORD code) {
    *error = code;
    ::close(fd);
    return -1;
  };
  if (!isatty(fd)) return fail(ERROR_INVALID_NAME);
  // TIOCEXCL keeps other openers out (except privileged ones); the lock covers those and a second
  // open from this process.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
  (void)ioctl(fd, TIOCEXCL);

  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(ErrorFromErrno(errno));
  const speed_t speed = cfgetospeed(&t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (SpeedRate(speed) == 0) {
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(ErrorFromErrno(errno));
  *raw = t;
  return fd;
}

// True when path is the node of the pseudo-terminal opened as fd itself, not a link to it. Its
// number goes to the next terminal that anyone opens once this one is gone, so the path must not
// be tried again; a link outlives its device and is pointed at the next one by whoever made it.
bool NamesPseudoTerminal(const std::string& path, int fd) {
  struct stat node {};
  struct stat device {};
  if (lstat(path.c_str(), &node) != 0 || S_ISLNK(node.st_mode) || fstat(fd, &device) != 0 ||
      !S_ISCHR(device.st_mode))
    return false;
  const unsigned number = major(device.st_rdev);
  return (number >= UNIX98_PTY_SLAVE_MAJOR &&
          number < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
         number == PTY_SLAVE_MAJOR;
}

// Puts terminal settings made from the DCB on the terminal, with the DCB's modem lines.
DWORD ApplySettings(int fd, const termios& t, const DCB& d) {
  if (tcsetattr(fd, TCSANOW, &t) != 0) return ErrorFromErrno(errno);
  if (d.fDtrControl != DTR_CONTROL_HANDSHAKE)
    SetModemLine(fd, TIOCM_DTR, d.fDtrControl == DTR_CONTROL_ENABLE);
  if (d.fRtsControl == RTS_CONTROL_ENABLE || d.fRtsControl == RTS_CONTROL_DISABLE)
    SetModemLine(fd, TIOCM_RTS, d.fRtsControl == RTS_CONTROL_ENABLE);
  return ERROR_SUCCESS;
}

}  // namespace

std::shared_ptr<ComPort> ComPort::Open(const std::string& path, DWORD* error) {
  termios t{};
  const int device = OpenTerminal(path, &t, error);
  if (device < 0) return nullptr;
  std::shared_ptr<ComPort> port(new ComPort(path, !NamesPseudoTerminal(path, device)));
  port->fd = device;
  port->settings = t;
  port->dcb = DcbFromTermios(t);
  port->maskWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  port->closeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  port->deviceWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (port->maskWakeFd < 0 || port->closeFd < 0 || port->deviceWakeFd < 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  serial_icounter_struct counts{};
  port->countsKnown = ioctl(port->fd, TIOCGICOUNT, &counts) == 0;
  port->eventCounts = counts;
  port->errorCounts = counts;
  *error = ERROR_SUCCESS;
  return port;
}

ComPort::~ComPort() {
  for (int descriptor : {fd, maskWakeFd, closeFd, deviceWakeFd})
    if (descriptor >= 0) ::close(descriptor);
}

void ComPort::OnLastHandleClosed() {
  if (closed.exchange(true)) return;
  Signal(closeFd);
}

DWORD ComPort::GetState(DCB* out) {
  std::lock_guard<std::mutex> guard(lock);
  *out = dcb;
  return ERROR_SUCCESS;
}

DWORD ComPort::SetState(const DCB& in) {
  std::lock_guard<std::mutex> guard(lock);
  termios t = settings;
  if (!gone && tcgetattr(fd, &t) != 0) return ErrorFromErrno(errno);
  if (!TermiosFromDcb(in, &t)) return ERROR_INVALID_PARAMETER;
  if (!gone) {
    const DWORD error = ApplySettings(fd, t, in);
    // A device on its way out takes the settings when it comes back.
    if (error != ERROR_SUCCESS && error != ERROR_DEVICE_NOT_CONNECTED) return error;
  }
  settings = t;
  dcb = in;
  return ERROR_SUCCESS;
}

DWORD ComPort::GetTimeouts(COMMTIMEOUTS* out) {
  std::lock_guard<std::mutex> guard(lock);
  *out = timeouts;
  return ERROR_SUCCESS;
}

DWORD ComPort::SetTimeouts(const COMMTIMEOUTS& in) {
  std::lock_guard<std::mutex> guard(lock);
  timeouts = in;
  return ERROR_SUCCESS;
}

DWORD ComPort::SetMask(DWORD newMask) {
  {
    std::lock_guard<std::mutex> guard(lock);
    mask = newMask;
  }
  // The count stays in the eventfd until a wait takes it: a wait that starts after this call
  // returns at once, so a stop request is never lost between a flag check and the wait.
  Signal(maskWakeFd);
  return ERROR_SUCCESS;
}

DWORD ComPort::GetMask(DWORD* out) {
  std::lock_guard<std::mutex> guard(lock);
  *out = mask;
  return ERROR_SUCCESS;
}

DWORD ComPort::TakeLineErrors(serial_icounter_struct* baseline) {
  if (!countsKnown) return 0;
  serial_icounter_struct now{};
  if (ioctl(fd, TIOCGICOUNT, &now) != 0) return 0;
  DWORD errors = 0;
  if (now.frame != baseline->frame) errors |= CE_FRAME;
  if (now.overrun != baseline->overrun) errors |= CE_OVERRUN;
  if (now.parity != baseline->parity) errors |= CE_RXPARITY;
  if (now.brk != baseline->brk) errors |= CE_BREAK;
  if (now.buf_overrun != baseline->buf_overrun) errors |= CE_RXOVER;
  *baseline = now;
  return errors;
}

DWORD ComPort::WaitEvent(DWORD* events) {
  *events = 0;
  for (;;) {
    // While the device is gone the wait wakes only to try the path again.
    const int reopenIn = gone ? PaceReopen() : -1;
    DWORD current;
    uint64_t device;
    bool present;
    {
      std::lock_guard<std::mutex> guard(lock);
      current = mask;
      device = deviceNumber;
      present = !gone;
    }
    pollfd fds[4] = {
        {closeFd, POLLIN, 0},
        {maskWakeFd, POLLIN, 0},
        {deviceWakeFd, POLLIN, 0},
        // Without EV_RXCHAR in the mask, waiting characters would wake the poll forever; the wait
        // then only watches for a hang-up. A device that is gone is not watched (poll skips -1).
        {present ? fd : -1, static_cast<short>((current & EV_RXCHAR) ? POLLIN : 0), 0},
    };
    if (poll(fds, 4, present ? -1 : reopenIn) < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (!present) ++goneWakeUps;
    if (fds[0].revents || closed) return ERROR_INVALID_HANDLE;
    if (fds[1].revents) {
      Drain(maskWakeFd);
      return ERROR_SUCCESS;  // the mask changed: no event bits
    }
    if (fds[2].revents) {
      Drain(deviceWakeFd);  // dropped or back: look again at what to wait on
      continue;
    }
    if (fds[3].revents & kHangUp) {
      DropDevice(device);
      continue;
    }
    if (fds[3].revents & POLLIN) {
      DWORD bits = EV_RXCHAR;
      std::lock_guard<std::mutex> guard(lock);
      const DWORD errors = TakeLineErrors(&eventCounts);
      if (errors & CE_BREAK) bits |= EV_BREAK;
      if (errors & ~CE_BREAK) bits |= EV_ERR;
      bits &= mask;
      if (bits) {
        *events = bits;
        return ERROR_SUCCESS;
      }
    }
  }
}

DWORD ComPort::ClearError(DWORD* errors, COMSTAT* stat) {
  std::lock_guard<std::mutex> guard(lock);
  // A device that is gone has no errors and nothing waiting.
  const DWORD taken = gone ? 0 : TakeLineErrors(&errorCounts);
  if (errors) *errors = taken;
  if (stat) {
    *stat = COMSTAT{};
    if (gone) return ERROR_SUCCESS;
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) == 0 && count > 0) stat->cbInQue = static_cast<DWORD>(count);
    count = 0;
    if (ioctl(fd, TIOCOUTQ, &count) == 0 && count > 0) stat->cbOutQue = static_cast<DWORD>(count);
  }
  return ERROR_SUCCESS;
}

DWORD ComPort::WaitReady(short events, int timeoutMs) {
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    const int reopenIn = gone ? PaceReopen() : -1;
    uint64_t device;
    const bool present = DevicePresent(&device);
    if (!present && events != POLLIN) return ERROR_DEVICE_NOT_CONNECTED;
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    if (!present && reopenIn >= 0 && (wait < 0 || reopenIn < wait)) wait = reopenIn;
    pollfd fds[3] = {{closeFd, POLLIN, 0}, {deviceWakeFd, POLLIN, 0}, {present ? fd : -1, events, 0}};
    const int n = poll(fds, 3, wait);
    if (n < 0) {
      if (errno != EINTR) return ErrorFromErrno(errno);
      continue;
    }
    if (!present) ++goneWakeUps;
    if (fds[0].revents || closed) return ERROR_INVALID_HANDLE;
    if (fds[1].revents) {
      Drain(deviceWakeFd);
      continue;
    }
    if (fds[2].revents & kHangUp) {
      DropDevice(device);
      continue;
    }
    if (fds[2].revents) return ERROR_SUCCESS;
    if (deadline >= 0 && NowMs() >= deadline) return ERROR_TIMEOUT;
  }
}

DWORD ComPort::Read(void* buffer, DWORD length, DWORD* read) {
  *read = 0;
  if (closed) return ERROR_INVALID_HANDLE;
  // A read while the device is gone brings nothing, unless the device is back by now.
  if (gone) PaceReopen();
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> guard(lock);
    to = timeouts;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  // One read of what is there; false on a failure (stored in *error). A terminal that hung up
  // reads as empty (or fails as not connected): its device is dropped and the read brings nothing.
  auto readSome = [&](DWORD* error) {
    uint64_t device;
    if (!DevicePresent(&device)) return true;
    const ssize_t n = ::read(fd, out + *read, length - *read);
    if (n > 0) *read += static_cast<DWORD>(n);
    if (n == 0) DropIfHungUp();
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      *error = ErrorFromErrno(errno);
      if (*error != ERROR_DEVICE_NOT_CONNECTED) return false;
      DropDevice(device);
    }
    return true;
  };
  DWORD error = ERROR_SUCCESS;
  if (length == 0) return ERROR_SUCCESS;

  const bool returnAtOnce = to.ReadIntervalTimeout == MAXDWORD &&
                            to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
  if (returnAtOnce) return readSome(&error) ? ERROR_SUCCESS : error;

  // The device's special form: wait up to the constant for the first byte, then return what is there.
  const bool firstByte = to.ReadIntervalTimeout == MAXDWORD &&
                         to.ReadTotalTimeoutMultiplier == MAXDWORD &&
                         to.ReadTotalTimeoutConstant != 0 && to.ReadTotalTimeoutConstant != MAXDWORD;
  int64_t deadline = -1;
  DWORD interval = 0;
  if (firstByte) {
    deadline = NowMs() + to.ReadTotalTimeoutConstant;
  } else {
    if (to.ReadTotalTimeoutMultiplier || to.ReadTotalTimeoutConstant)
      deadline = NowMs() + static_cast<int64_t>(to.ReadTotalTimeoutMultiplier) * length +
                 to.ReadTotalTimeoutConstant;
    if (to.ReadIntervalTimeout != MAXDWORD) interval = to.ReadIntervalTimeout;
  }
  while (*read < length) {
    if (!readSome(&error)) return error;
    if (*read == length || (firstByte && *read > 0)) break;
    int wait = -1;
    if (deadline >= 0) wait = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    if (interval && *read > 0 && (wait < 0 || static_cast<int>(interval) < wait))
      wait = static_cast<int>(interval);
    if (wait == 0) break;
    const DWORD ready = WaitReady(POLLIN, wait);
    if (ready == ERROR_TIMEOUT) break;
    if (ready != ERROR_SUCCESS) return ready;
  }
  return ERROR_SUCCESS;
}

DWORD ComPort::Write(const void* buffer, DWORD length, DWORD* written) {
  *written = 0;
  if (closed) return ERROR_INVALID_HANDLE;
  if (gone) PaceReopen();
  uint64_t device;
  if (!DevicePresent(&device)) return ERROR_DEVICE_NOT_CONNECTED;
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> guard(lock);
    to = timeouts;
  }
  int64_t deadline = -1;
  if (to.WriteTotalTimeoutMultiplier || to.WriteTotalTimeoutConstant)
    deadline = NowMs() + static_cast<int64_t>(to.WriteTotalTimeoutMultiplier) * length +
               to.WriteTotalTimeoutConstant;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (*written < length) {
    if (gone) return ERROR_DEVICE_NOT_CONNECTED;
    const ssize_t n = ::write(fd, in + *written, length - *written);
    if (n > 0) {
      *written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      const DWORD error = ErrorFromErrno(errno);
      if (error == ERROR_DEVICE_NOT_CONNECTED) DropDevice(device);
      return error;
    }
    int wait = -1;
    if (deadline >= 0) {
      wait = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
      if (wait == 0) break;  // a write time-out completes with fewer bytes
    }
    const DWORD ready = WaitReady(POLLOUT, wait);
    if (ready == ERROR_TIMEOUT) break;
    if (ready != ERROR_SUCCESS) return ready;
  }
  return ERROR_SUCCESS;
}

bool ComPort::DevicePresent(uint64_t* device) {
  std::lock_guard<std::mutex> guard(lock);
  *device = deviceNumber;
  return !gone;
}

void ComPort::DropDevice(uint64_t device) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (gone || device != deviceNumber) return;
    // The number goes over to an event nobody signals; the terminal's last descriptor goes with it.
    const int parked = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (parked >= 0) {
      (void)dup3(parked, fd, O_CLOEXEC);
      ::close(parked);
    }
    // Without a descriptor to park on, the dead terminal stays until the device comes back.
    gone = true;
    nextReopenMs = NowMs() + std::max(reopenPeriodMs, 0);
  }
  Signal(deviceWakeFd);
}

bool ComPort::DropIfHungUp() {
  uint64_t device;
  if (!DevicePresent(&device)) return false;
  pollfd p{fd, 0, 0};
  if (poll(&p, 1, 0) != 1 || !(p.revents & kHangUp)) return false;
  DropDevice(device);
  return true;
}

bool ComPort::Reconnect() {
  if (closed) return false;
  DropIfHungUp();
  if (!gone) return true;
  if (!reopens) return false;
  termios t{};
  DWORD error = ERROR_SUCCESS;
  const int device = OpenTerminal(path, &t, &error);
  if (device < 0) return false;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The port's own settings, not the new terminal's: it goes on as it was set up.
    const bool usable = gone && !closed && TermiosFromDcb(dcb, &t) &&
                        ApplySettings(device, t, dcb) == ERROR_SUCCESS &&
                        dup3(device, fd, O_CLOEXEC) >= 0;
    ::close(device);
    if (!usable) return !gone;
    settings = t;
    serial_icounter_struct counts{};
    countsKnown = ioctl(fd, TIOCGICOUNT, &counts) == 0;
    eventCounts = counts;
    errorCounts = counts;
    ++deviceNumber;
    gone = false;
  }
  Signal(deviceWakeFd);
  return true;
}

int ComPort::PaceReopen() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!gone || !reopens || reopenPeriodMs < 0) return -1;
    const int64_t now = NowMs();
    if (now < nextReopenMs) return static_cast<int>(nextReopenMs - now);
    nextReopenMs = now + reopenPeriodMs;
  }
  if (Reconnect()) return -1;
  std::lock_guard<std::mutex> guard(lock);
  return reopenPeriodMs;
}

void ComPort::SetReopenPeriod(int milliseconds) {
  {
    std::lock_guard<std::mutex> guard(lock);
    reopenPeriodMs = milliseconds;
    nextReopenMs = NowMs() + std::max(milliseconds, 0);
  }
  Signal(deviceWakeFd);  // a pending wait takes the new period
}

}  // namespace ce::serial
