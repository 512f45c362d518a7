// CSerial and CSerialEx on a pseudo-terminal: results, failure texts, the listener thread and its
// stop.
#include <CSerialEx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "GpsTestSupport.h"
#include "PseudoTerminal.h"

namespace {

// A port whose listener reports each event, and can be held inside OnSerialEvent.
class TestPort : public CSerialEx {
 public:
  // delivered and entered reset themselves after one wait; release is manual-reset, so once set it
  // stays set and lets every later held call through, including the destructor's.
  TestPort() {
    delivered = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    entered = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  // release is set before the stop: a listener held in OnSerialEvent would otherwise never return,
  // and StopListener(INFINITE) would wait forever.
  ~TestPort() override {
    SetEvent(release);
    if (IsListening()) StopListener(INFINITE);
    if (IsOpen()) Close();
    CloseHandle(delivered);
    CloseHandle(entered);
    CloseHandle(release);
  }
  // Runs on the listener thread. With hold set, it signals entered and blocks until release, so a
  // test can catch the thread inside the callback. Each call appends what Read returns to
  // received, asking for no more than the space left, then signals delivered.
  void OnSerialEvent(DWORD events, DWORD errors) override {
    if (hold) {
      SetEvent(entered);
      WaitForSingleObject(release, INFINITE);
    }
    lastEvents = events;
    DWORD n = 0;
    Read(received + receivedLength, sizeof received - receivedLength, &n);
    receivedLength += n;
    SetEvent(delivered);
  }
  // Exposes the port's handle so that tests can check its settings with GetCommTimeouts.
  HANDLE Handle() const { return portHandle; }
  using CSerialEx::IsListening;
  using CSerialEx::ListenerThread;

  bool hold = false;
  DWORD lastEvents = 0;
  char received[256] = {};
  DWORD receivedLength = 0;
  HANDLE delivered, entered, release;
};

class SerialPortTest : public ::testing::Test {
 protected:
  // Open(L"COM6:") in these tests reaches the pseudo-terminal whose path is put in TROVENA_COM6
  // here; TearDown removes it again.
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    setenv("TROVENA_COM6", pty.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TROVENA_COM6"); }

  LogCapture log;
  PseudoTerminal pty;
};

TEST_F(SerialPortTest, ClosedPortOperationsReturnSixAndSaySo) {
  TestPort port;
  // Opening a name with no device behind it fails with ERROR_FILE_NOT_FOUND and writes no Open
  // line.
  EXPECT_EQ(port.Open(L"COM96:"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(log.Contains("CSerial::Open"));
  char buffer[8];
  // count starts at 5, so the check after the loop shows that Read set it to 0 even though the
  // port was never open.
  DWORD count = 5;
  struct Case {
    const char* text;  // the not-open text, null: no line
    std::function<long()> call;
    long result;
  } cases[] = {
      {"CSerial::Read - Device is not opened\n",
       [&] { return port.Read(buffer, sizeof buffer, &count); }, 6},
      {"CSerial::Write - Device is not opened\n", [&] { return port.Write("x"); }, 6},
      {"CSerial::SetMask - Device is not opened\n", [&] { return port.SetMask(EV_RXCHAR); }, 6},
      {"CSerial::WaitEvent - Device is not opened\n", [&] { return port.WaitEvent(); }, 6},
      {"CSerial::SetupReadTimeouts - Device is not opened\n",
       [&] { return port.SetupReadTimeouts(0); }, 6},
      {"CSerial::SetupHandshaking - Device is not opened\n",
       [&] { return port.SetupHandshaking(1); }, 6},
      {"CSerial::SetEventChar - Device is not opened\n",
       [&] { return port.SetEventChar('\n'); }, 6},
      {"CSerial::GetBaudrate - Device is not opened\n", [&] { return port.GetBaudrate(); }, -1},
      {"CSerial::GetHandshaking - Device is not opened\n",
       [&] { return port.GetHandshaking(); }, -1},
      {"CSerial::GetEventMask - Device is not opened\n",
       [&] { return static_cast<long>(port.GetEventMask()); }, 0},
      {nullptr, [&] { return port.Setup(4800); }, 6},
  };
  // Every call on the closed port leaves 6 as the last error; most also return 6, the getters
  // return -1 or 0, and all but Setup log their own not-opened line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "Setup");
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(port.GetLastErrorCode(), 6);
    if (c.text) {
      EXPECT_TRUE(log.Logged(std::string("!!! ") + c.text));
    }
  }
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(log.Contains("CSerial::Setup -"));
  // Close on a closed port returns 0 yet still logs that the port was not open.
  EXPECT_EQ(port.Close(), 0);
  EXPECT_TRUE(log.Logged("!!! CSerial::Close - Method called when device is not open\n"));
}

TEST_F(SerialPortTest, OpenSetupAndLineSettings) {
  TestPort port;
  ASSERT_EQ(port.Open(L"COM6:"), 0);
  // Open sets this mask and read timeouts of interval MAXDWORD and constant 0; ReadAndWrite relies
  // on a read then returning at once.
  EXPECT_EQ(port.GetEventMask(), static_cast<DWORD>(EV_RXCHAR | EV_BREAK | EV_ERR));
  COMMTIMEOUTS timeouts{};
  ASSERT_TRUE(GetCommTimeouts(port.Handle(), &timeouts));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);

  // A second Open fails with 1247 and leaves the first opening in place.
  EXPECT_EQ(port.Open(L"COM6:"), 1247);
  EXPECT_TRUE(log.Logged("!!! CSerial::Open - Port already opened\n"));
  EXPECT_TRUE(port.IsOpen());

  ASSERT_EQ(port.Setup(4800, 8, NOPARITY, ONESTOPBIT), 0);
  EXPECT_EQ(port.GetBaudrate(), 4800);
  EXPECT_EQ(port.GetDataBits(), 8);
  EXPECT_EQ(port.GetParity(), NOPARITY);
  EXPECT_EQ(port.GetStopBits(), ONESTOPBIT);
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(port.Setup(4801), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(log.Logged("!!! CSerial::Setup - Unable to set DCB information\n"));

  // An unsupported kind changes nothing.
  EXPECT_EQ(port.SetupReadTimeouts(2), E_INVALIDARG);
  ASSERT_TRUE(GetCommTimeouts(port.Handle(), &timeouts));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(port.SetupReadTimeouts(CSerial::EReadTimeoutBlocking), 0);
  ASSERT_TRUE(GetCommTimeouts(port.Handle(), &timeouts));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);

  struct Handshake {
    int kind;
    LONG result;
    int reported;
  } kinds[] = {{1, 0, 1}, {2, 0, 2}, {0, 0, 0}, {3, E_INVALIDARG, 0}};
  // The order matters: kind 3 is rejected and GetHandshaking still reports 0, the kind set by the
  // row before it.
  for (const Handshake& h : kinds) {
    SCOPED_TRACE(h.kind);
    EXPECT_EQ(port.SetupHandshaking(h.kind), h.result);
    EXPECT_EQ(port.GetHandshaking(), h.reported);
  }

  // Setting an event character also adds EV_RXFLAG to the event mask.
  EXPECT_EQ(port.SetEventChar('\n'), 0);
  EXPECT_EQ(port.GetEventChar(), '\n');
  EXPECT_TRUE(port.GetEventMask() & EV_RXFLAG);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, ReadAndWrite) {
  TestPort port;
  ASSERT_EQ(port.Open(L"COM6:"), 0);
  DWORD written = 0;
  EXPECT_EQ(port.Write("$GPGGA\r\n", &written), 0);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(pty.Read(8), "$GPGGA\r\n");
  char buffer[16];
  // read starts at 99, so the check shows that Read wrote 0 rather than leaving it untouched.
  DWORD read = 99;
  EXPECT_EQ(port.Read(buffer, sizeof buffer, &read), 0);  // nothing has arrived
  EXPECT_EQ(read, 0u);
}

TEST_F(SerialPortTest, ListenerDeliversReceivedCharacters) {
  TestPort port;
  // With the fourth argument true, Open starts the listener thread; a second StartListener returns
  // 0 and starts no other.
  ASSERT_EQ(port.Open(L"COM6:", 0, 0, true), 0);
  ASSERT_TRUE(port.IsListening());
  const HANDLE thread = port.ListenerThread();
  EXPECT_EQ(port.StartListener(), 0);
  EXPECT_EQ(port.ListenerThread(), thread);  // still the one thread
  ASSERT_TRUE(pty.Write("$GP"));
  ASSERT_EQ(WaitForSingleObject(port.delivered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(port.lastEvents, static_cast<DWORD>(EV_RXCHAR));
  EXPECT_EQ(std::string(port.received, port.receivedLength), "$GP");
  // Nothing arrives now: the stop still ends the wait.
  EXPECT_EQ(port.StopListener(), 0);
  EXPECT_FALSE(port.IsListening());
  EXPECT_EQ(port.StopListener(), 0);
}

TEST_F(SerialPortTest, StopThatTimesOutKeepsTheThread) {
  TestPort port;
  ASSERT_EQ(port.Open(L"COM6:", 0, 0, true), 0);
  // With hold set, the listener blocks inside OnSerialEvent after signalling entered, so the 20 ms
  // stop below must time out.
  port.hold = true;
  ASSERT_TRUE(pty.Write("x"));
  ASSERT_EQ(WaitForSingleObject(port.entered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(port.StopListener(20), static_cast<LONG>(ERROR_TIMEOUT));
  EXPECT_TRUE(port.IsListening());
  const HANDLE thread = port.ListenerThread();
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still running
  ASSERT_TRUE(SetEvent(port.release));
  EXPECT_EQ(port.StopListener(INFINITE), 0);
  EXPECT_FALSE(port.IsListening());
}

// A receiver plugged out and in again comes back under the same name: the listener waits through
// its absence and delivers what the new device sends, at the line settings of the port. One that
// never comes back holds up nothing: Close stops the listener.
TEST_F(SerialPortTest, ListenerWaitsOutAVanishedDevice) {
  DeviceLink link;
  ASSERT_TRUE(link.PointAt(pty.path()));
  // The port is opened through the link, so pointing the link at a new pseudo-terminal looks to
  // the port like the same device plugged in again.
  setenv("TROVENA_COM6", link.path().c_str(), 1);
  TestPort port;
  ASSERT_EQ(port.Open(L"COM6:", 0, 0, true), 0);
  // The 4800 baud set before the dropout must reach the new device, whose slave side is checked
  // below.
  ASSERT_EQ(port.Setup(4800), 0);
  pty.CloseMaster();
  PseudoTerminal next;
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(next.MakeRaw());
  // "$GP" is the only text ever written, and it goes to the new device, so delivered can only come
  // from a read there.
  ASSERT_TRUE(next.Write("$GP"));
  ASSERT_TRUE(link.PointAt(next.path()));
  ASSERT_EQ(WaitForSingleObject(port.delivered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(std::string(port.received, port.receivedLength), "$GP");
  const termios t = next.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));

  // With the device gone for good, Close still returns 0, ends the listener and logs no WaitEvent
  // failure.
  next.CloseMaster();
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.IsListening());
  EXPECT_FALSE(log.Contains("CSerial::WaitEvent"));
}

TEST_F(SerialPortTest, DestructorsCloseWhatIsLeft) {
  {
    CSerialEx port;
    ASSERT_EQ(port.Open(L"COM6:", 0, 0, true), 0);
  }
  // Each destructor logs a port left open and closes it, since the last port opens the same device
  // again.
  EXPECT_TRUE(log.Logged("!!! CSerialEx::~CSerialEx - Serial port not closed\n"));
  {
    CSerial port;
    ASSERT_EQ(port.Open(L"COM6:"), 0);
  }
  EXPECT_TRUE(log.Logged("!!! CSerial::~CSerial - Serial port not closed\n"));
  // The port is free again.
  CSerial again;
  EXPECT_EQ(again.Open(L"COM6:"), 0);
  EXPECT_EQ(again.Close(), 0);
}

TEST_F(SerialPortTest, TimeOutsAndOverlappedCallsEndTheProcess) {
  // Under the threadsafe style, the death statement runs in a freshly started copy of the test
  // binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A CSerial Read given a timeout argument while overlapped I/O is off ends the process with this
  // message.
  EXPECT_DEATH(
      {
        CSerial port;
        char buffer[4];
        port.Read(buffer, sizeof buffer, nullptr, nullptr, 100);
      },
      "Overlapped I/O and time-outs are not supported, when overlapped I/O is disabled.");
}

}  // namespace
