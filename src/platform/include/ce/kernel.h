// Kernel services of the platform layer: handles, threads, events, waits, locks, clocks, errors,
// code pages, modules, resources and processes.
#pragma once

#include <ce/types.h>

#include <cstdarg>

// ---- Handles -------------------------------------------------------------------------------
// Every kernel object (thread, event, process, search, comm port, library) is a handle; a closed,
// stale or wrong-kind handle fails with ERROR_INVALID_HANDLE and never crashes.
BOOL CloseHandle(HANDLE h);

// ---- Last error (per thread) ---------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD code);
// Maps a POSIX errno value to the Win32 error code the device would report.
DWORD Win32ErrorFromErrno(int err);

// ---- Threads -------------------------------------------------------------------------------
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID param);
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define CREATE_SUSPENDED 0x00000004
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attrs, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
void ExitThread(DWORD exitCode);
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
void Sleep(DWORD milliseconds);

// ---- Events and waits ----------------------------------------------------------------------
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attrs, BOOL manualReset, BOOL initialState, LPCWSTR name);
#define CreateEvent CreateEventW
#define EVENT_ALL_ACCESS 0x1F0003
#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
#define OpenEvent OpenEventW
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
#define MAXIMUM_WAIT_OBJECTS 64
// With bWaitAll FALSE the lowest signalled index wins (list order).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Critical sections (recursive) ---------------------------------------------------------
typedef struct _CRITICAL_SECTION {
  void* impl;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// ---- Interlocked operations ----------------------------------------------------------------
LONG InterlockedIncrement(LONG volatile* p);
LONG InterlockedDecrement(LONG volatile* p);
LONG InterlockedExchange(LONG volatile* p, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* p, LONG value);
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);
DWORD InterlockedIncrement(DWORD volatile* p);
DWORD InterlockedExchangeAdd(DWORD volatile* p, DWORD value);
DWORD InterlockedExchange(DWORD volatile* p, DWORD value);
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand);

// ---- Clocks ---------------------------------------------------------------------------------
// The performance counter runs at 1,000,000 counts per second (monotonic).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since start, monotonic, wrapping at 2^32.
DWORD GetTickCount();

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// 100 ns units since 1601-01-01 UTC.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);
BOOL SetSystemTime(const SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Test hooks: replace the clocks above with a clock the test drives. Passing nullptr restores the
// real clocks. The hook returns microseconds on the monotonic clock and 100 ns UTC units for the wall.
namespace ce {
struct ClockHooks {
  int64_t (*monotonicMicroseconds)() = nullptr;  // QueryPerformanceCounter, GetTickCount
  int64_t (*utcFileTime)() = nullptr;           // GetSystemTime, GetLocalTime
  int localOffsetMinutes = 0;                   // used with utcFileTime for local time
};
void SetClockHooks(const ClockHooks* hooks);
}  // namespace ce

// ---- Errors and messages -------------------------------------------------------------------
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
// Looks the code up in the platform's message table; texts end in CR LF. Unknown codes fail
// (returns 0, last error ERROR_MR_MID_NOT_FOUND = 317).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* args);
#define FormatMessage FormatMessageW
#define ERROR_MR_MID_NOT_FOUND 317L
HANDLE LocalFree(HANDLE mem);
LPVOID LocalAlloc(UINT flags, SIZE_T bytes);
#define LMEM_FIXED 0
#define LMEM_ZEROINIT 0x40
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

void OutputDebugStringW(LPCWSTR text);
#define OutputDebugString OutputDebugStringW
BOOL IsDebuggerPresent();
void DebugBreak();

// ---- Memory --------------------------------------------------------------------------------
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
// Byte counts saturate at 0xFFFFFFFF.
void GlobalMemoryStatus(LPMEMORYSTATUS status);

// ---- Code pages ----------------------------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
// Code pages 65001 (UTF-8), 1251 (Windows-1251) and CP_ACP (= 1251, the device's ANSI page).
// A length of -1 includes the terminating zero. Unmappable characters become '?' (the default
// character) and set *usedDefaultChar.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---- Modules -------------------------------------------------------------------------------
// "name.dll" loads "libname.so" from the program folder (then the loader's search path).
HMODULE LoadLibraryW(LPCWSTR name);
#define LoadLibrary LoadLibraryW
BOOL FreeLibrary(HMODULE module);
typedef INT_PTR (*FARPROC)();
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
FARPROC GetProcAddressA(HMODULE module, LPCSTR name);
inline FARPROC GetProcAddress(HMODULE module, LPCWSTR name) { return GetProcAddressW(module, name); }
inline FARPROC GetProcAddress(HMODULE module, LPCSTR name) { return GetProcAddressA(module, name); }
// The executable's path in CE form ("\path\to\program"); module null = the program.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
#define GetModuleFileName GetModuleFileNameW
HMODULE GetModuleHandleW(LPCWSTR name);
#define GetModuleHandle GetModuleHandleW

// ---- String resources ----------------------------------------------------------------------
// The program's string table (id 141 is the version text). Returns the length copied, 0 when the
// id has no string. With size 0 the buffer receives a pointer to the read-only text.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
#define LoadString LoadStringW
namespace ce {
// Adds or replaces a string in the program's table (resources register themselves at start-up).
void RegisterString(UINT id, const wchar_t* text);
}  // namespace ce

// ---- Processes -----------------------------------------------------------------------------
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;
typedef struct _STARTUPINFOW {
  DWORD cb;
} STARTUPINFOW, *LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;
// Starts the program at the CE path as a separate process (posix_spawn); the command line is split
// at blanks (double quotes group). hProcess is waitable and gives the exit code.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttrs,
                    LPSECURITY_ATTRIBUTES threadAttrs, BOOL inherit, DWORD flags, LPVOID environment,
                    LPCWSTR currentDir, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION info);
#define CreateProcess CreateProcessW
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// ---- Wide formatting with the device's conventions ----------------------------------------
// In these formatters "%s" takes a wide string and "%S" a narrow one ("%c"/"%C" likewise), as on the
// device. The output is always terminated and silently truncated to count - 1 characters.
// Returns the number of characters written (without the terminator), or -1 when truncated.
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
// wsprintf: the same into a buffer assumed to hold 1024 characters.
int wsprintfW(wchar_t* buffer, const wchar_t* format, ...);
#define wsprintf wsprintfW
