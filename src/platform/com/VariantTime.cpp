// OLE dates <-> SYSTEMTIME: days since 1899-12-30, the fraction being the time of day.
#include <ce/com.h>

#include <cmath>

namespace {

// Valid OLE dates lie in [kMinDate, kMaxDate); the range check below also rejects NaN.
constexpr double kMinDate = -657434.0;            // 0100-01-01 00:00:00
constexpr double kMaxDate = 2958466.0;            // 10000-01-01 00:00:00 (exclusive)
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the previous year and a leap
  // day falls at a year's end. Example: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306,
  // doe=135080, and 4*146097+135080-719468=0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: the day number is split into 400-year eras, then the year, then a
// March-based day of the year.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The day number of the OLE zero date counted from 1970-01-01, -25569, is subtracted to make OLE
// day numbers.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

INT SystemTimeToVariantTime(LPSYSTEMTIME st, DOUBLE* variantTime) {
  if (st == nullptr || variantTime == nullptr) return FALSE;
  // Milliseconds and the day of the week are ignored; every other field must make a real date and
  // time.
  if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59) {
    return FALSE;
  }
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochDays;
  const double fraction = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / kSecondsPerDay;
  *variantTime = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME st) {
  if (st == nullptr || !(variantTime >= kMinDate && variantTime < kMaxDate)) return FALSE;
  // Example: -1.25 gives days=-1 and seconds=llround(0.25*86400)=21600, which is 06:00 on
  // 1899-12-29.
  int64_t days = static_cast<int64_t>(variantTime);  // toward zero: the day of the date
  int64_t seconds = std::llround(std::fabs(variantTime - static_cast<double>(days)) * kSecondsPerDay);
  // A time that rounds to a full day becomes midnight of the next day. Example: 0.9999999 gives
  // 86400 seconds, so days=1 and the time is 00:00.
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    days += 1;
  }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days + kEpochDays, &year, &month, &day);
  // Rounding up can pass the last valid day, and such a date is refused.
  if (year > 9999) return FALSE;
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  // days%7 keeps the sign of days, so 7 is added before the Saturday shift of 6. Example: days=-1
  // gives (-1+7+6)%7=5, a Friday.
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
  st->wHour = static_cast<WORD>(seconds / 3600);
  st->wMinute = static_cast<WORD>(seconds / 60 % 60);
  st->wSecond = static_cast<WORD>(seconds % 60);
  st->wMilliseconds = 0;
  return TRUE;
}
