// Comm ports over a pseudo-terminal pair: names, exclusive open, DCB to termios, time-outs, the
// event wait and its wake-up, reads, writes, and a device that goes away and comes back.
#include <ce/serial.h>
#include <gtest/gtest.h>

#include <ce/handles.h>

#include <sys/file.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "ComPort.h"
#include "PseudoTerminal.h"

namespace {

class CommPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    setenv("TROVENA_COM7", pty.path().c_str(), 1);
  }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    unsetenv("TROVENA_COM7");
  }
  HANDLE Open(const wchar_t* name = L"COM7:") {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  void OpenPort() {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void ReturnAtOnce() {
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
  }

  PseudoTerminal pty;
  HANDLE port = INVALID_HANDLE_VALUE;
};

// Ends a waiting thread even when a check fails on the way: closing the port ends its wait.
class JoinedWaiter {
 public:
  JoinedWaiter(HANDLE& port, std::function<void()> body) : port_(port), thread_(std::move(body)) {}
  ~JoinedWaiter() {
    if (!thread_.joinable()) return;
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    thread_.join();
  }
  void Join() { thread_.join(); }

 private:
  HANDLE& port_;
  std::thread thread_;
};

TEST_F(CommPortTest, NamesMapThroughTheEnvironment) {
  setenv("TROVENA_GPD", pty.path().c_str(), 1);
  setenv("TROVENA_COM8", "/nonexistent/tty", 1);
  struct Case {
    const wchar_t* name;
    DWORD flags;
    DWORD error;  // 0: opens
  } cases[] = {
      {L"COM7:", 0, 0},
      {L"com7:", 0, 0},
      {L"COM7", 0, 0},
      {L"gpd:", 0, 0},
      {L"COM5:", 0, ERROR_FILE_NOT_FOUND},  // no mapping
      {L"COM8:", 0, ERROR_FILE_NOT_FOUND},  // mapped to a missing device
      {L"COM07:", 0, ERROR_FILE_NOT_FOUND},
      {L"LPT1:", 0, ERROR_FILE_NOT_FOUND},
      {L"COM7:", FILE_FLAG_OVERLAPPED, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name " << c.name << " flags " << c.flags);
    SetLastError(0);
    HANDLE h = CreateFile(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, c.flags,
                          nullptr);
    if (c.error == 0) {
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
      EXPECT_TRUE(CloseHandle(h));
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  unsetenv("TROVENA_GPD");
  unsetenv("TROVENA_COM8");
}

TEST_F(CommPortTest, OpenIsExclusiveUntilClosed) {
  OpenPort();
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseHandle(port));
  port = Open();
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

TEST_F(CommPortTest, ClosedHandleFailsEveryCall) {
  OpenPort();
  HANDLE stale = port;
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  char buffer[4];
  DWORD count = 7;
  DCB dcb{};
  EXPECT_FALSE(ReadFile(stale, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(GetCommState(stale, &dcb));
  EXPECT_FALSE(SetCommMask(stale, EV_RXCHAR));
  EXPECT_FALSE(CloseHandle(stale));
}

TEST_F(CommPortTest, LineSettingsReachTheTerminal) {
  OpenPort();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = 1;
  dcb.fOutX = dcb.fInX = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.EvtChar = '\n';
  ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  // A pseudo-terminal keeps the speed, stop bits and flow control (it forces 8N itself).
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 4800u);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_EQ(back.EvtChar, '\n');
}

TEST_F(CommPortTest, UnsupportedDcbValuesChangeNothing) {
  OpenPort();
  DCB good{};
  ASSERT_TRUE(GetCommState(port, &good));
  good.BaudRate = 4800;
  good.ByteSize = 8;
  good.Parity = NOPARITY;
  good.StopBits = ONESTOPBIT;
  ASSERT_TRUE(SetCommState(port, &good));
  struct Case {
    const char* label;
    void (*spoil)(DCB&);
  } cases[] = {
      {"rate 1234", [](DCB& d) { d.BaudRate = 1234; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"XON equal to XOFF", [](DCB& d) { d.fOutX = 1; d.XonChar = d.XoffChar = 0x11; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DCB bad = good;
    c.spoil(bad);
    EXPECT_FALSE(SetCommState(port, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const termios t = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    DCB back{};
    ASSERT_TRUE(GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, 4800u);
  }
}

TEST_F(CommPortTest, ReturnAtOnceReadTakesWhatHasArrived) {
  OpenPort();
  ReturnAtOnce();
  char buffer[64];
  DWORD count = 99;
  ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(pty.Write("$GPGGA"));
  // The bytes are in the terminal once the event wait says so.
  DWORD events = 0;
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  do {
    ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
  } while (events == 0);
  ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "$GPGGA");
}

TEST_F(CommPortTest, BlockingReadWaitsForTheFullLength) {
  OpenPort();
  COMMTIMEOUTS t{0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  std::thread writer([this] {
    pty.Write("ab");
    pty.Write("cde");
  });
  char buffer[5];
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  writer.join();
  EXPECT_EQ(std::string(buffer, count), "abcde");
}

TEST_F(CommPortTest, TotalReadTimeoutEndsWithFewerBytes) {
  OpenPort();
  COMMTIMEOUTS t{0, 0, 20, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  ASSERT_TRUE(pty.Write("xy"));
  char buffer[16];
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "xy");
}

TEST_F(CommPortTest, WriteReachesTheOtherSide) {
  OpenPort();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(pty.Read(5), "hello");
}

TEST_F(CommPortTest, ClearCommErrorCountsWaitingBytes) {
  OpenPort();
  ReturnAtOnce();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  ASSERT_TRUE(pty.Write("abc"));
  DWORD events = 0;
  do {
    ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
  } while (events == 0);
  DWORD errors = 99;
  COMSTAT stat{};
  ASSERT_TRUE(ClearCommError(port, &errors, &stat));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.cbInQue, 3u);
}

TEST_F(CommPortTest, ReceivedCharactersEndTheWait) {
  OpenPort();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_BREAK | EV_ERR));
  DWORD events = 1234;
  // The mask change itself is the first thing a wait sees.
  ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
  EXPECT_EQ(events, 0u);
  std::thread sender([this] { pty.Write("$"); });
  ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
  sender.join();
  EXPECT_EQ(events, static_cast<DWORD>(EV_RXCHAR));
}

TEST_F(CommPortTest, MaskChangeFromAnotherThreadEndsThePendingWait) {
  OpenPort();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));  // takes the wake-up of the set-up
  BOOL waited = FALSE;
  events = 1234;
  std::thread waiter([&] { waited = WaitCommEvent(port, &events, nullptr); });
  // Whether it lands before or during the wait, the change ends that wait.
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(events, 0u);
}

// A USB receiver that is plugged out and in again comes back under the same name. While it is
// gone the port's wait goes on waiting without waking, reads bring nothing and writes fail; the
// device that appears behind the path is opened with the line settings, time-outs and event mask
// the port had, and the pending wait sees its characters.
TEST_F(CommPortTest, DeviceThatComesBackBehindItsPathIsOpenedAgain) {
  DeviceLink link;
  ASSERT_TRUE(link.PointAt(pty.path()));
  setenv("TROVENA_COM7", link.path().c_str(), 1);
  OpenPort();
  const auto com = ce::ReferenceHandleAs<ce::serial::ComPort>(port, ce::ObjectKind::Comm);
  ASSERT_TRUE(com);
  com->SetReopenPeriod(-1);  // the test says when the port looks at its path again
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 4800;
  dcb.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(port, &dcb));
  ReturnAtOnce();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_ERR));
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));  // takes the wake-up of the set-up

  BOOL waited = FALSE;
  const HANDLE h = port;
  JoinedWaiter waiter(port, [&waited, &events, h] {
    do {
      waited = WaitCommEvent(h, &events, nullptr);
    } while (waited && events == 0);
  });
  pty.CloseMaster();
  EXPECT_FALSE(com->Reconnect());  // the terminal went with its receiver
  char buffer[16];
  DWORD count = 99;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(written, 0u);

  PseudoTerminal next;
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(link.PointAt(next.path()));
  ASSERT_TRUE(com->Reconnect());
  const termios t = next.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  COMMTIMEOUTS timeouts{};
  ASSERT_TRUE(GetCommTimeouts(port, &timeouts));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(port, &mask));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR | EV_ERR));
  ASSERT_TRUE(next.Write("$GP"));
  waiter.Join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(events, static_cast<DWORD>(EV_RXCHAR));
  ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "$GP");
  // Woken by the loss and by the return, never in a loop while the device was away.
  EXPECT_LE(com->GoneWakeUps(), 3);
  // The port holds the new device as it held the first.
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A pseudo-terminal's number goes to the next terminal that anyone opens once nobody holds the old
// one. A port opened on that number itself must leave the stranger alone when its own terminal
// went away; a name that outlives its device (a link) is tried again and finds what it now names.
class PseudoTerminalNumberTest : public CommPortTest {
 protected:
  using Spelling = std::string (*)(const std::string& device, const std::string& link);
  struct Case {
    const char* label;
    Spelling path;  // the path the port is given
    bool triedAgain;
  };

  // Opens the port on a terminal, lets the terminal go and opens the next one. *taken when
  // another program's terminal took the number in between: nothing was shown.
  void LoseTheTerminalAndOpenTheNext(const Case& c, bool* taken) {
    *taken = false;
    PseudoTerminal first;
    ASSERT_TRUE(first.ok());
    DeviceLink link;
    ASSERT_TRUE(link.PointAt(first.path()));
    setenv("TROVENA_COM7", c.path(first.path(), link.path()).c_str(), 1);
    OpenPort();
    const auto com = ce::ReferenceHandleAs<ce::serial::ComPort>(port, ce::ObjectKind::Comm);
    ASSERT_TRUE(com);
    com->SetReopenPeriod(-1);  // the test says when the port looks at its path again
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 4800;
    ASSERT_TRUE(SetCommState(port, &dcb));

    first.Release();
    ASSERT_TRUE(link.PointAt("/nonexistent/receiver"));  // a device's name goes with it
    EXPECT_FALSE(com->Reconnect());  // the port lets its terminal go, and with it the number
    PseudoTerminal next;
    ASSERT_TRUE(next.ok());
    *taken = next.path() != first.path();
    if (!*taken) {
      ASSERT_TRUE(link.PointAt(next.path()));
      EXPECT_EQ(com->Reconnect(), c.triedAgain);

      // A terminal the port took is raw at the port's rate and locked; one it left is as it was.
      const termios t = next.SlaveSettings();
      EXPECT_EQ(cfgetospeed(&t) == static_cast<speed_t>(B4800), c.triedAgain);
      EXPECT_EQ((t.c_lflag & (ICANON | ECHO)) == 0, c.triedAgain);
      const bool lockFree = flock(next.slave(), LOCK_EX | LOCK_NB) == 0;
      EXPECT_EQ(lockFree, !c.triedAgain);
      if (lockFree) flock(next.slave(), LOCK_UN);
      DWORD written = 99;
      SetLastError(0);
      EXPECT_EQ(WriteFile(port, "x", 1, &written, nullptr), c.triedAgain ? TRUE : FALSE);
      EXPECT_EQ(GetLastError(), c.triedAgain ? 0u : static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    }
    ASSERT_TRUE(CloseHandle(port));
    port = INVALID_HANDLE_VALUE;
  }
};

TEST_F(PseudoTerminalNumberTest, IsNotTriedAgainOnceItsTerminalIsGone) {
  const Case cases[] = {
      {"the terminal's own name", [](const std::string& d, const std::string&) { return d; }, false},
      {"its name by another way",
       [](const std::string& d, const std::string&) {
         return "/dev/pts/../pts/" + d.substr(d.rfind('/') + 1);
       },
       false},
      {"a link to the terminal", [](const std::string&, const std::string& l) { return l; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Other tests open terminals beside this one; a number they take is freed soon.
    bool taken = true;
    for (int attempt = 0; taken && attempt < 50; ++attempt) {
      ASSERT_NO_FATAL_FAILURE(LoseTheTerminalAndOpenTheNext(c, &taken));
    }
    if (taken) GTEST_SKIP() << "other programs' terminals kept taking the number";
  }
}

TEST_F(CommPortTest, CloseHandleEndsAPendingWait) {
  OpenPort();
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(port, &events, nullptr));
  BOOL waited = TRUE;
  DWORD error = 0;
  HANDLE h = port;
  std::thread waiter([&] {
    waited = WaitCommEvent(h, &events, nullptr);
    error = GetLastError();
  });
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  waiter.join();
  EXPECT_FALSE(waited);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
