// BSTR, VARIANT and the OLE date conversions.
#include <ce/com.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace {

TEST(Bstr, KeepsLengthAndEmbeddedZeros) {
  // A null source gives a null BSTR, and a null BSTR has length 0.
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  // An empty string still allocates: non-null, length 0.
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0u, SysStringLen(empty));
  SysFreeString(empty);

  const wchar_t text[] = {L'C', L'A', L'M', 0, L'1'};
  // The length is given, so the embedded zero at index 3 is kept and counted.
  BSTR withZero = SysAllocStringLen(text, 5);
  EXPECT_EQ(5u, SysStringLen(withZero));
  EXPECT_EQ(5u * sizeof(OLECHAR), SysStringByteLen(withZero));
  EXPECT_EQ(L'1', withZero[4]);
  // A terminator is written one past the stated length.
  EXPECT_EQ(L'\0', withZero[5]);
  SysFreeString(withZero);
  SysFreeString(nullptr);
}

int g_released = 0;
// Lives on the stack: Release only counts down and never deletes; refs starts at 1 for the test's
// own reference.
struct Counted : IUnknown {
  LONG refs = 1;
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ++g_released;
    return --refs;
  }
};

TEST(Variant, CopyOwnsItsOwnStringAndReference) {
  VARIANT source, copy;
  VariantInit(&source);
  VariantInit(&copy);
  EXPECT_EQ(VT_EMPTY, source.vt);

  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(L"CAM1:");
  ASSERT_EQ(S_OK, VariantCopy(&copy, &source));
  ASSERT_EQ(VT_BSTR, copy.vt);
  // The copy allocates its own string, so clearing the source leaves it valid.
  EXPECT_NE(source.bstrVal, copy.bstrVal);
  EXPECT_STREQ(L"CAM1:", copy.bstrVal);
  EXPECT_EQ(S_OK, VariantClear(&source));
  EXPECT_EQ(VT_EMPTY, source.vt);
  EXPECT_STREQ(L"CAM1:", copy.bstrVal);  // still valid after the source was cleared

  // Copying over a variant clears what it held first; a self copy changes nothing.
  Counted unknown;
  source.vt = VT_UNKNOWN;
  source.punkVal = &unknown;
  // copy still holds the BSTR; VariantCopy frees it before taking the pointer and AddRefs it, so
  // refs goes 1 to 2.
  ASSERT_EQ(S_OK, VariantCopy(&copy, &source));
  EXPECT_EQ(VT_UNKNOWN, copy.vt);
  EXPECT_EQ(2, unknown.refs);
  // Copying a variant onto itself must neither release nor AddRef: refs stays 2.
  EXPECT_EQ(S_OK, VariantCopy(&copy, &copy));
  EXPECT_EQ(2, unknown.refs);
  VariantClear(&copy);
  EXPECT_EQ(1, unknown.refs);

  VARIANT bad;
  VariantInit(&bad);
  // An array type with no array behind it: both copy and clear refuse it with DISP_E_BADVARTYPE.
  bad.vt = VT_ARRAY | VT_BSTR;
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopy(&copy, &bad));
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&bad));
  EXPECT_EQ(E_INVALIDARG, VariantClear(nullptr));
}

// Fields not given are zero; wDayOfWeek is left 0.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  st.wMilliseconds = ms;
  return st;
}

TEST(VariantTime, SystemTimesMapToOleDates) {
  const struct {
    const char* label;
    SYSTEMTIME time;
    double date;
    WORD dayOfWeek;
  } rows[] = {
      {"epoch", Time(1899, 12, 30), 0.0, 6},
      {"noon of the epoch", Time(1899, 12, 30, 12), 0.5, 6},
      {"day before the epoch at 06:00 (fraction away from zero)", Time(1899, 12, 29, 6), -1.25, 5},
      {"2000-01-01", Time(2000, 1, 1), 36526.0, 6},
      {"leap day 2024-02-29 18:00", Time(2024, 2, 29, 18), 45351.75, 4},
      {"first supported day", Time(100, 1, 1), -657434.0, 5},
      {"last supported second", Time(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SYSTEMTIME in = row.time;
    // Preset to a non-zero value, so the epoch row sees 0.0 really written.
    double date = 12345;
    ASSERT_TRUE(SystemTimeToVariantTime(&in, &date));
    EXPECT_NEAR(row.date, date, 1e-9);
    SYSTEMTIME out{};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &out));
    EXPECT_EQ(row.time.wYear, out.wYear);
    EXPECT_EQ(row.time.wMonth, out.wMonth);
    EXPECT_EQ(row.time.wDay, out.wDay);
    EXPECT_EQ(row.time.wHour, out.wHour);
    EXPECT_EQ(row.time.wMinute, out.wMinute);
    EXPECT_EQ(row.time.wSecond, out.wSecond);
    // Day of week counts from Sunday as 0: 1899-12-30 gives 6, 2024-02-29 gives 4.
    EXPECT_EQ(row.dayOfWeek, out.wDayOfWeek);
  }
}

TEST(VariantTime, TimeZoneArithmeticRoundsToTheSecond) {
  // A GPS time moved by a zone offset in minutes, as the text stamps do it.
  const struct {
    const char* label;
    SYSTEMTIME utc;
    int offsetMinutes;
    SYSTEMTIME local;
  } rows[] = {
      {"+3:00 across midnight", Time(2023, 12, 31, 22, 30, 15), 180, Time(2024, 1, 1, 1, 30, 15)},
      {"-5:30 into the day before", Time(2024, 3, 1, 2, 0, 0), -330, Time(2024, 2, 29, 20, 30, 0)},
      {"+0:45 on odd seconds", Time(2024, 6, 15, 10, 14, 59), 45, Time(2024, 6, 15, 10, 59, 59)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SYSTEMTIME in = row.utc;
    double date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&in, &date));
    // Minutes become days: +180 adds 0.125, so 22:30:15 on 2023-12-31 becomes 01:30:15 on
    // 2024-01-01; -330 takes 02:00 on 2024-03-01 back to 20:30 on leap day.
    date += row.offsetMinutes / 1440.0;
    SYSTEMTIME out{};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &out));
    EXPECT_EQ(row.local.wDay, out.wDay);
    EXPECT_EQ(row.local.wMonth, out.wMonth);
    EXPECT_EQ(row.local.wYear, out.wYear);
    EXPECT_EQ(row.local.wHour, out.wHour);
    EXPECT_EQ(row.local.wMinute, out.wMinute);
    EXPECT_EQ(row.local.wSecond, out.wSecond);
  }
  // Milliseconds are dropped going in; coming back rounds to the nearest second.
  SYSTEMTIME withMs = Time(2024, 1, 1, 12, 0, 0, 999);
  double date = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &date));
  SYSTEMTIME out{};
  // 999 ms were dropped, so date is 12:00:00; 0.51 s past it rounds to 12:00:01, and 0.49 s below
  // rounds back to 12:00:00.
  ASSERT_TRUE(VariantTimeToSystemTime(date + 0.51 / 86400.0, &out));
  EXPECT_EQ(1, out.wSecond);
  EXPECT_EQ(0, out.wMilliseconds);
  ASSERT_TRUE(VariantTimeToSystemTime(date + 0.49 / 86400.0, &out));
  EXPECT_EQ(0, out.wSecond);
}

TEST(VariantTime, InvalidDatesFail) {
  const struct {
    const char* label;
    SYSTEMTIME time;
  } rows[] = {
      {"month 13", Time(2024, 13, 1)},
      {"month 0", Time(2024, 0, 1)},
      {"February 30", Time(2024, 2, 30)},
      {"February 29 of 2023", Time(2023, 2, 29)},
      {"hour 24", Time(2024, 1, 1, 24)},
      {"year 99", Time(99, 12, 31)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SYSTEMTIME in = row.time;
    double date = 0;
    EXPECT_FALSE(SystemTimeToVariantTime(&in, &date));
  }
  SYSTEMTIME out{};
  // One day past the last supported day 2958465, and below, one day before the first, -657434.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &out));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &out));
  // A null output is refused.
  EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

}  // namespace
