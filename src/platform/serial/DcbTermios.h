// The mapping between the device's DCB and a Linux terminal's settings.
#pragma once

#include <ce/serial.h>

#include <termios.h>

namespace ce::serial {

// The DCB rate of a terminal speed code; 0 for a speed without a DCB rate.
DWORD SpeedRate(speed_t code);
// The DCB that describes the terminal's settings.
DCB DcbFromTermios(const termios& t);
// Changes the terminal settings to the DCB's rate, data bits, parity, stop bits and flow control;
// false (and t unchanged) when a field has no terminal counterpart.
bool TermiosFromDcb(const DCB& d, termios* t);

}  // namespace ce::serial
