// A comm device on a Linux terminal: termios for the DCB, poll for waits and time-outs, eventfd
// for the wake-ups that another thread sends.
#include "ComPort.h"

#include "DcbTermios.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

std::shared_ptr<ComPort> ComPort::Open(const std::string& path, DWORD* error) {
  std::shared_ptr<ComPort> port(new ComPort());
  port->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd < 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  if (!isatty(port->fd)) {
    *error = ERROR_INVALID_NAME;
    return nullptr;
  }
  // TIOCEXCL keeps other openers out (except privileged ones); the lock covers those and a second
  // open from this process.
  if (flock(port->fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
    return nullptr;
  }
  (void)ioctl(port->fd, TIOCEXCL);

  termios t{};
  if (tcgetattr(port->fd, &t) != 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  const speed_t speed = cfgetospeed(&t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // Reads never block in the terminal itself: every wait is a poll with its own time-out.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (SpeedRate(speed) == 0) {
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
  }
  if (tcsetattr(port->fd, TCSANOW, &t) != 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  port->dcb = DcbFromTermios(t);

  port->maskWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  port->closeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (port->maskWakeFd < 0 || port->closeFd < 0) {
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
  if (fd >= 0) ::close(fd);
  if (maskWakeFd >= 0) ::close(maskWakeFd);
  if (closeFd >= 0) ::close(closeFd);
}

void ComPort::OnLastHandleClosed() {
  if (closed.exchange(true)) return;
  const uint64_t one = 1;
  (void)!write(closeFd, &one, sizeof one);
}

DWORD ComPort::GetState(DCB* out) {
  std::lock_guard<std::mutex> guard(lock);
  *out = dcb;
  return ERROR_SUCCESS;
}

DWORD ComPort::SetState(const DCB& in) {
  std::lock_guard<std::mutex> guard(lock);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return ErrorFromErrno(errno);
  if (!TermiosFromDcb(in, &t)) return ERROR_INVALID_PARAMETER;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return ErrorFromErrno(errno);
  if (in.fDtrControl != DTR_CONTROL_HANDSHAKE)
    SetModemLine(fd, TIOCM_DTR, in.fDtrControl == DTR_CONTROL_ENABLE);
  if (in.fRtsControl == RTS_CONTROL_ENABLE || in.fRtsControl == RTS_CONTROL_DISABLE)
    SetModemLine(fd, TIOCM_RTS, in.fRtsControl == RTS_CONTROL_ENABLE);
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
  const uint64_t one = 1;
  (void)!write(maskWakeFd, &one, sizeof one);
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
    DWORD current;
    {
      std::lock_guard<std::mutex> guard(lock);
      current = mask;
    }
    pollfd fds[3] = {
        {closeFd, POLLIN, 0},
        {maskWakeFd, POLLIN, 0},
        // Without EV_RXCHAR in the mask, waiting characters would wake the poll forever; the wait
        // then only watches for a hang-up.
        {fd, static_cast<short>((current & EV_RXCHAR) ? POLLIN : 0), 0},
    };
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (fds[0].revents || closed) return ERROR_INVALID_HANDLE;
    if (fds[1].revents) {
      Drain(maskWakeFd);
      return ERROR_SUCCESS;  // the mask changed: no event bits
    }
    if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) return ERROR_DEVICE_NOT_CONNECTED;
    if (fds[2].revents & POLLIN) {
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
  const DWORD taken = TakeLineErrors(&errorCounts);
  if (errors) *errors = taken;
  if (stat) {
    *stat = COMSTAT{};
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) == 0 && count > 0) stat->cbInQue = static_cast<DWORD>(count);
    count = 0;
    if (ioctl(fd, TIOCOUTQ, &count) == 0 && count > 0) stat->cbOutQue = static_cast<DWORD>(count);
  }
  return ERROR_SUCCESS;
}

DWORD ComPort::WaitReady(short events, int timeoutMs) {
  for (;;) {
    pollfd fds[2] = {{closeFd, POLLIN, 0}, {fd, events, 0}};
    const int64_t start = NowMs();
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno != EINTR) return ErrorFromErrno(errno);
      if (timeoutMs >= 0) timeoutMs = static_cast<int>(std::max<int64_t>(0, timeoutMs - (NowMs() - start)));
      continue;
    }
    if (fds[0].revents || closed) return ERROR_INVALID_HANDLE;
    if (n == 0) return ERROR_TIMEOUT;
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return ERROR_DEVICE_NOT_CONNECTED;
    return ERROR_SUCCESS;
  }
}

DWORD ComPort::Read(void* buffer, DWORD length, DWORD* read) {
  *read = 0;
  if (closed) return ERROR_INVALID_HANDLE;
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> guard(lock);
    to = timeouts;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  // One read of what is there; false on a failure (stored in *error).
  auto readSome = [&](DWORD* error) {
    const ssize_t n = ::read(fd, out + *read, length - *read);
    if (n > 0) *read += static_cast<DWORD>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      *error = ErrorFromErrno(errno);
      return false;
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
    const ssize_t n = ::write(fd, in + *written, length - *written);
    if (n > 0) {
      *written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return ErrorFromErrno(errno);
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

}  // namespace ce::serial
