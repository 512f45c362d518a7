// CRefTime and COARefTime: reference times in 100 ns units, and their form in seconds.
#pragma once

#include <ce/dshow.h>

#include <cmath>

class CRefTime {
 public:
  REFERENCE_TIME m_time = 0;

  CRefTime() = default;
  // From milliseconds.
  CRefTime(LONG milliseconds) : m_time(static_cast<REFERENCE_TIME>(milliseconds) * MILLISECONDS) {}
  CRefTime(REFERENCE_TIME time) : m_time(time) {}

  // The implicit conversion lets a CRefTime be compared, added or passed wherever a REFERENCE_TIME
  // is expected, without calling GetUnits.
  operator REFERENCE_TIME() const { return m_time; }
  CRefTime& operator=(const REFERENCE_TIME& time) {
    m_time = time;
    return *this;
  }
  CRefTime& operator+=(const CRefTime& other) {
    m_time += other.m_time;
    return *this;
  }
  CRefTime& operator-=(const CRefTime& other) {
    m_time -= other.m_time;
    return *this;
  }
  // Integer division truncates toward zero, so a time that is not a whole number of milliseconds
  // loses its fraction, and negative times round up toward zero.
  LONG Millisecs() const { return static_cast<LONG>(m_time / MILLISECONDS); }
  REFERENCE_TIME GetUnits() const { return m_time; }
};

class COARefTime : public CRefTime {
 public:
  COARefTime() = default;
  COARefTime(CRefTime time) : CRefTime(time) {}
  COARefTime(REFERENCE_TIME time) : CRefTime(time) {}
  // From seconds, rounded to the nearest unit.
  COARefTime(REFTIME seconds) : CRefTime(static_cast<REFERENCE_TIME>(std::llround(seconds * UNITS))) {}

  // In seconds.
  operator REFTIME() const { return static_cast<double>(m_time) / UNITS; }
  // Rounds to the nearest unit with llround, as the seconds constructor does; halfway values round
  // away from zero.
  COARefTime& operator=(const REFTIME& seconds) {
    m_time = static_cast<REFERENCE_TIME>(std::llround(seconds * UNITS));
    return *this;
  }
};
