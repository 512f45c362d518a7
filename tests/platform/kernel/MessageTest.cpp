// FormatMessage on the platform's table, debugger output, the string table and memory status.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Returns exactly the n characters written, or empty on failure. IGNORE_INSERTS leaves any
// placeholders in the text as they are.
std::wstring SystemText(DWORD code) {
  wchar_t buffer[512];
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, NULL);
  return n ? std::wstring(buffer, n) : std::wstring();
}

// The HRESULT-wrapped Win32 code must give the same text as the bare code, and code 0 has a text
// too.
TEST(FormatMessage, KnownCodesEndInCrLf) {
  struct Case {
    const char* name;
    DWORD code;
    const wchar_t* text;
  } cases[] = {
      {"E_FAIL", (DWORD)E_FAIL, L"Unspecified error\r\n"},
      {"E_NOTIMPL", (DWORD)E_NOTIMPL, L"Not implemented\r\n"},
      {"E_OUTOFMEMORY", (DWORD)E_OUTOFMEMORY, L"Ran out of memory\r\n"},
      {"Win32 code", ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
      {"Win32 code as HRESULT", (DWORD)HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       L"The system cannot find the file specified.\r\n"},
      {"success", 0, L"The operation completed successfully.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemText(c.code), c.text);
  }
  // For these codes only the existence of text is checked: more than the two characters of CR LF.
  for (HRESULT hr : {E_INVALIDARG, E_POINTER, E_NOINTERFACE, E_UNEXPECTED, E_ABORT}) {
    SCOPED_TRACE(hr);
    EXPECT_GT(SystemText(DWORD(hr)).size(), 2u);
  }
}

TEST(FormatMessage, UnknownCodesAndSmallBuffersFail) {
  // Codes with no table entry give no text and ERROR_MR_MID_NOT_FOUND.
  for (DWORD code : {0x80040201u, 0x8007FFFFu, 0x12345678u}) {
    SCOPED_TRACE(code);
    SetLastError(0);
    EXPECT_EQ(SystemText(code), L"");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MR_MID_NOT_FOUND);
  }
  wchar_t small[4];
  SetLastError(0);
  // Four characters cannot hold the 19 of this message plus a terminator, so the call fails
  // instead of returning a partial text.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, NULL, (DWORD)E_FAIL, 0, small, 4, NULL), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

  LPWSTR allocated = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is the address of a pointer that receives the
  // allocated text, and the caller frees it with LocalFree.
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, NULL, (DWORD)E_FAIL, 0,
                          (LPWSTR)&allocated, 0, NULL);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated, n), L"Unspecified error\r\n");
  LocalFree(allocated);
}

// Only "1" turns output on, and the wide text reaches stderr as UTF-8, so the one non-ASCII
// character becomes the two bytes in the expected string.
TEST(OutputDebugString, GoesToStderrOnlyWhenEnabled) {
  struct Case {
    const char* name;
    const char* setting;
    std::string expected;
  } cases[] = {{"unset", nullptr, ""}, {"off", "0", ""}, {"on", "1", "12:00:00 +++ \xD0\x96\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) {
      setenv("TROVENA_DEBUG_OUTPUT", c.setting, 1);
    } else {
      unsetenv("TROVENA_DEBUG_OUTPUT");
    }
    testing::internal::CaptureStderr();
    OutputDebugString(L"12:00:00 +++ \x0416\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
  unsetenv("TROVENA_DEBUG_OUTPUT");
}

TEST(OutputDebugString, StderrListensAsAnAttachedDebugger) {
  // Nobody traces the tests: only the setting makes a debugger present, and a break point then
  // goes on instead of trapping.
  struct Case {
    const char* name;
    const char* setting;
    BOOL present;
  } cases[] = {{"unset", nullptr, FALSE}, {"off", "0", FALSE}, {"on", "1", TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) {
      setenv("TROVENA_DEBUG_OUTPUT", c.setting, 1);
    } else {
      unsetenv("TROVENA_DEBUG_OUTPUT");
    }
    // The same setting that enables debugger output decides what IsDebuggerPresent reports.
    EXPECT_EQ(IsDebuggerPresent(), c.present);
    DebugBreak();
  }
  unsetenv("TROVENA_DEBUG_OUTPUT");
}

TEST(LoadString, TableLookups) {
  wchar_t buffer[32];
  // The count excludes the terminator.
  EXPECT_EQ(LoadString(NULL, 141, buffer, 32), 7);
  EXPECT_STREQ(buffer, L"v.2.3.2");
  ce::RegisterString(60001, L"abcdef");
  // A 4-character buffer holds 3 characters and the terminator, and the return is the 3 actually
  // copied.
  EXPECT_EQ(LoadString(NULL, 60001, buffer, 4), 3);  // cut and terminated
  EXPECT_STREQ(buffer, L"abc");
  const wchar_t* direct = nullptr;
  // A buffer size of 0 makes the buffer argument receive a pointer to the stored text, and the
  // return is its full length, 6.
  EXPECT_EQ(LoadString(NULL, 60001, (LPWSTR)&direct, 0), 6);
  EXPECT_EQ(std::wstring(direct, 6), L"abcdef");
  SetLastError(0);
  // Unknown ids return 0, leave an empty string in the buffer and set the error.
  EXPECT_EQ(LoadString(NULL, 60002, buffer, 32), 0);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(GlobalMemoryStatus, ConsistentFigures) {
  MEMORYSTATUS ms = {};
  GlobalMemoryStatus(&ms);
  // The struct was zeroed, so dwLength equal to its size shows the call filled it in.
  EXPECT_EQ(ms.dwLength, sizeof ms);
  EXPECT_GT(ms.dwTotalPhys, 0u);
  EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  EXPECT_LE(ms.dwAvailVirtual, ms.dwTotalVirtual);
}

}  // namespace
