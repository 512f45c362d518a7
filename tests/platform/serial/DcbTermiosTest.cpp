// The DCB to termios mapping, field by field, without a terminal in between.
#include <gtest/gtest.h>

#include "DcbTermios.h"

namespace {

using ce::serial::DcbFromTermios;
using ce::serial::TermiosFromDcb;

// Line fills a DCB from one line setting and leaves the flow fields that DCB{} zeroes (fOutX,
// fInX, fOutxCtsFlow) off, so FlowControl changes only the fields it tests.
DCB Line(DWORD baud, BYTE size, BYTE parity, BYTE stop) {
  DCB d{};
  d.DCBlength = sizeof d;
  d.BaudRate = baud;
  d.ByteSize = size;
  d.Parity = parity;
  d.StopBits = stop;
  // fParity is derived from the parity: false for NOPARITY, true for every other parity. The round
  // trip compares it, so it must agree with Parity here.
  d.fParity = parity != NOPARITY;
  d.fRtsControl = RTS_CONTROL_ENABLE;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

TEST(DcbTermiosTest, FieldsMapBothWays) {
  // kLine masks only the bits that carry the line, so any other bit in c_cflag stays out of the
  // comparison. CRTSCTS is in the mask, so each case also checks that no handshake appears, since
  // none of these DCBs asks for one.
  constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  struct Case {
    const char* label;
    DCB dcb;
    speed_t speed;
    tcflag_t cflag;  // the line bits
    tcflag_t iflag;  // INPCK, IXON, IXOFF
  } cases[] = {
      {"4800 8N1", Line(4800, 8, NOPARITY, ONESTOPBIT), B4800, CS8, 0},
      {"9600 7E1", Line(9600, 7, EVENPARITY, ONESTOPBIT), B9600, CS7 | PARENB, INPCK},
      {"19200 8O2", Line(19200, 8, ODDPARITY, TWOSTOPBITS), B19200, CS8 | PARENB | PARODD | CSTOPB,
       INPCK},
      {"38400 8M1", Line(38400, 8, MARKPARITY, ONESTOPBIT), B38400,
       CS8 | PARENB | PARODD | CMSPAR, INPCK},
      {"57600 6S1", Line(57600, 6, SPACEPARITY, ONESTOPBIT), B57600, CS6 | PARENB | CMSPAR, INPCK},
      {"115200 5N1.5", Line(115200, 5, NOPARITY, ONE5STOPBITS), B115200, CS5 | CSTOPB, 0},
      {"921600 8N1", Line(921600, 8, NOPARITY, ONESTOPBIT), B921600, CS8, 0},
  };
  // Mark parity expects PARENB|PARODD|CMSPAR and space expects PARENB|CMSPAR. The 5-bit 1.5-stop
  // case expects CSTOPB one way and ONE5STOPBITS back.
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    termios t{};
    // ASSERT so that a failed conversion ends this case before t is read.
    ASSERT_TRUE(TermiosFromDcb(c.dcb, &t));
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // Both directions must get the speed, not only the output speed.
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & kLine, c.cflag);
    EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), c.iflag);
    // Converts back from the termios just built, so each field must survive both directions.
    const DCB back = DcbFromTermios(t);
    EXPECT_EQ(back.BaudRate, c.dcb.BaudRate);
    EXPECT_EQ(back.ByteSize, c.dcb.ByteSize);
    EXPECT_EQ(back.Parity, c.dcb.Parity);
    EXPECT_EQ(back.StopBits, c.dcb.StopBits);
    EXPECT_EQ(back.fParity, c.dcb.fParity);
  }
}

TEST(DcbTermiosTest, FlowControl) {
  DCB rtscts = Line(4800, 8, NOPARITY, ONESTOPBIT);
  rtscts.fRtsControl = RTS_CONTROL_HANDSHAKE;
  DCB xonxoff = Line(4800, 8, NOPARITY, ONESTOPBIT);
  // 'q' and 's' differ from Line's start and stop characters, so c_cc can only hold them if they
  // were taken from this DCB.
  xonxoff.fOutX = xonxoff.fInX = 1;
  xonxoff.XonChar = 'q';
  xonxoff.XoffChar = 's';
  termios t{};
  ASSERT_TRUE(TermiosFromDcb(rtscts, &t));
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(DcbFromTermios(t).fOutxCtsFlow);
  // t is reused, so this conversion must also clear the CRTSCTS left by the first one.
  ASSERT_TRUE(TermiosFromDcb(xonxoff, &t));
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  // The cast gives IXON | IXOFF the type of the masked flags, so EXPECT_EQ compares like with
  // like.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 'q');
  EXPECT_EQ(t.c_cc[VSTOP], 's');
  const DCB back = DcbFromTermios(t);
  EXPECT_TRUE(back.fOutX && back.fInX);
  EXPECT_EQ(back.XonChar, 'q');
}

}  // namespace
