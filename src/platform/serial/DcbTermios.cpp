// DCB fields to termios and back: the speed table, data bits, parity, stop bits, RTS/CTS and
// XON/XOFF.
#include "DcbTermios.h"

namespace ce::serial {
namespace {

struct Speed {
  DWORD rate;
  speed_t code;
};
// The only rates SetState accepts: any other BaudRate, such as 14400, makes TermiosFromDcb fail,
// and a terminal speed outside the table reads back as 0.
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
};

// Linear search of kSpeeds; *code is written only on a match.
bool SpeedCode(DWORD rate, speed_t* code) {
  for (const Speed& s : kSpeeds) {
    if (s.rate == rate) {
      *code = s.code;
      return true;
    }
  }
  return false;
}

}  // namespace

DWORD SpeedRate(speed_t code) {
  for (const Speed& s : kSpeeds)
    if (s.code == code) return s.rate;
  return 0;
}

// The DCB that describes the terminal's current settings.
DCB DcbFromTermios(const termios& t) {
  // Starts from a zeroed DCB, so every field not set below reads as 0.
  DCB d{};
  d.DCBlength = sizeof(DCB);
  d.BaudRate = SpeedRate(cfgetospeed(&t));
  d.fBinary = 1;
  // fParity reports whether input parity checking is on, apart from which parity the line uses.
  d.fParity = (t.c_iflag & INPCK) ? 1 : 0;
  const bool rtscts = (t.c_cflag & CRTSCTS) != 0;
  d.fOutxCtsFlow = rtscts ? 1 : 0;
  // RTS reads as handshake with CRTSCTS and as held on otherwise; DTR always reads as held on.
  d.fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  d.fDtrControl = DTR_CONTROL_ENABLE;
  d.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  d.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  // Fixed limits: the terminal settings carry nothing to derive them from.
  d.XonLim = 2048;
  d.XoffLim = 512;
  switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    // CS8 and any other size value read back as 8 bits.
    default: d.ByteSize = 8; break;
  }
  // CMSPAR turns PARODD into the stuck-bit choice: with it, PARODD means mark and its absence
  // space.
  if (!(t.c_cflag & PARENB))
    d.Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  // CSTOPB reads as 1.5 stop bits for 5-bit data, matching how TermiosFromDcb writes it, and as 2
  // otherwise.
  if (t.c_cflag & CSTOPB)
    d.StopBits = d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  else
    d.StopBits = ONESTOPBIT;
  d.XonChar = static_cast<char>(t.c_cc[VSTART]);
  d.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  return d;
}

// Fills the terminal settings from the DCB; false when a field has no terminal counterpart.
bool TermiosFromDcb(const DCB& d, termios* t) {
  // Every field is checked before t is touched, so a rejected DCB leaves the settings unchanged.
  speed_t speed;
  if (!SpeedCode(d.BaudRate, &speed)) return false;
  tcflag_t size;
  switch (d.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  tcflag_t parity;
  switch (d.Parity) {
    case NOPARITY: parity = 0; break;
    case ODDPARITY: parity = PARENB | PARODD; break;
    case EVENPARITY: parity = PARENB; break;
    case MARKPARITY: parity = PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: parity = PARENB | CMSPAR; break;
    default: return false;
  }
  tcflag_t stop;
  switch (d.StopBits) {
    case ONESTOPBIT: stop = 0; break;
    case ONE5STOPBITS:
      // 1.5 stop bits exist only with 5 data bits, and 2 only with more; both map to CSTOPB.
      if (d.ByteSize != 5) return false;
      stop = CSTOPB;
      break;
    case TWOSTOPBITS:
      if (d.ByteSize == 5) return false;
      stop = CSTOPB;
      break;
    default: return false;
  }
  // With software flow control on in either direction, equal XON and XOFF characters are refused.
  if ((d.fOutX || d.fInX) && d.XonChar == d.XoffChar) return false;

  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
  // Only the bits this function sets are cleared first, so other terminal flags stay as they were.
  // Example: 9600 8N1 gives CS8 with no PARENB or CSTOPB.
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL and CREAD are always set, so modem control lines are ignored and the receiver is on.
  t->c_cflag |= size | parity | stop | CLOCAL | CREAD;
  if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
  t->c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  // Input checking goes on only if the DCB asks for it and a parity is in use; fParity with
  // NOPARITY is dropped.
  if (d.fParity && parity != 0) t->c_iflag |= INPCK;
  if (d.fOutX) t->c_iflag |= IXON;
  if (d.fInX) t->c_iflag |= IXOFF;
  t->c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
  t->c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
  return true;
}

}  // namespace ce::serial
