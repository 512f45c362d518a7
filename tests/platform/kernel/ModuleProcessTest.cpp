// Modules ("name.dll" = libname.so from the program folder), the module file name in CE form,
// and processes with their exit codes.
#include <ce/files.h>
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

// The two loads differ only in case and return one handle, so it takes two frees to release it,
// and a third fails.
TEST(Module, LoadsFromTheProgramFolderAndCountsLoads) {
  HMODULE first = LoadLibrary(L"cetestmodule.dll");
  ASSERT_NE(first, (HMODULE)NULL) << GetLastError();
  HMODULE second = LoadLibrary(L"CeTestModule.dll");  // the device's names ignore case
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetModuleHandle(L"cetestmodule.dll"), first);

  typedef int (*Answer)(int);
  // The export is looked up by wide name here and by narrow name below; going through void(*)()
  // converts the result to the typed function pointer.
  auto answer = reinterpret_cast<Answer>(reinterpret_cast<void (*)()>(GetProcAddress(first, L"TestModuleAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(20), 41);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileName(first, path, MAX_PATH), 0u);
  // A DLL name is served by lib<name>.so, and the reported path uses backslashes.
  EXPECT_NE(std::wstring(path).find(L"\\libcetestmodule.so"), std::wstring::npos);

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_TRUE(FreeLibrary(first));
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(first)) << "freed as often as loaded: the handle is gone";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // After the last free the handle no longer finds exports.
  EXPECT_EQ(GetProcAddress(first, L"TestModuleAnswer"), nullptr);
}

TEST(Module, MissingLibrary) {
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(L"nosuchlibrary.dll"), (HMODULE)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

// The file root is restored at the end so later tests see the root they started with.
TEST(Module, ProgramFileNameInCeForm) {
  std::string saved = ce::GetFileRoot();
  std::string bin = TROVENA_BIN_DIR;
  ce::SetFileRoot(bin);  // the program folder becomes "\"
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileName(NULL, path, MAX_PATH);
  EXPECT_EQ(std::wstring(path, n), L"\\ce_base_tests");
  // With the root at "/" the whole host path shows, still backslash-separated; only its last part
  // is compared.
  ce::SetFileRoot("/");
  n = GetModuleFileName(NULL, path, MAX_PATH);
  std::wstring full(path, n);
  EXPECT_EQ(full.find(L'/'), std::wstring::npos);
  EXPECT_EQ(full.substr(full.rfind(L'\\')), L"\\ce_base_tests");

  wchar_t small[5];
  SetLastError(0);
  // A 5-character buffer returns 5, holds 4 characters plus a terminator, and sets
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileName(NULL, small, 5), 5u);
  EXPECT_EQ(small[4], L'\0');
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // A null module name means the program itself.
  EXPECT_NE(GetModuleHandle(NULL), (HMODULE)NULL);
  ce::SetFileRoot(saved);
}

// Programs are named in CE form and resolve under the host's /bin. When the program is null, the
// first word of the command line names it, and a quoted argument reaches sh as one word.
TEST(Process, ExitCodesOfChildren) {
  struct Case {
    const char* name;
    const wchar_t* program;
    const wchar_t* commandLine;
    DWORD exitCode;
  } cases[] = {
      {"true", L"\\bin\\true", nullptr, 0},
      {"false", L"\\bin\\false", nullptr, 1},
      {"quoted argument", L"\\bin\\sh", L"-c \"exit 3\"", 3},
      {"program named by the command line", nullptr, L"/bin/sh -c \"exit 4\"", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The command line is kept in a mutable string because CreateProcess receives it as writable
    // text.
    std::wstring line = c.commandLine ? c.commandLine : L"";
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(c.program, c.commandLine ? line.data() : NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL,
                              &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // STILL_ACTIVE is preset so a call that wrote nothing would fail the comparison.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, c.exitCode);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
  }
}

TEST(Process, AChildStartsWithTheFileSizeSignalAtItsDefault) {
  // Ignored here, as while the end signals are watched; the child's shell sends it to itself.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  // Under POSIX an ignored signal stays ignored across exec, so the child only dies of SIGXFSZ if
  // process creation resets it. The parent's old handling is restored at the end.
  sigaction(SIGXFSZ, &ignore, &previous);
  std::wstring line = L"-c \"kill -XFSZ $$; exit 0\"";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(L"\\bin\\sh", line.data(), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // A child ended by a signal reports 0xC0000000 with the signal number in its low bits.
  EXPECT_EQ(code, 0xC0000000u | SIGXFSZ) << "ended by the signal, as a program that set nothing is";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  sigaction(SIGXFSZ, &previous, nullptr);
}

TEST(Process, MissingProgramFails) {
  PROCESS_INFORMATION pi = {};
  SetLastError(0);
  // Failure leaves the process information untouched, so the handle stays null.
  EXPECT_FALSE(CreateProcess(L"\\no\\such\\navigator.exe", NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pi.hProcess, (HANDLE)NULL);
}

}  // namespace
