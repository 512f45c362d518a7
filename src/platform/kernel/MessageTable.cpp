// FormatMessage over the platform's own message table; LocalAlloc/LocalFree for its buffers.
#include <ce/kernel.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One entry of a message table: the id that Lookup compares exactly, and the text returned for it.
struct Message {
  DWORD id;
  const wchar_t* text;  // without the closing CR LF, which FormatMessage adds
};

// Win32 error codes; an HRESULT 0x8007xxxx reads the text of code xxxx.
const Message kWin32[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough storage is available to process this command."},
    {11, L"An attempt was made to load a program with an incorrect format."},
    {13, L"The data is invalid."},
    {14, L"Not enough storage is available to complete this operation."},
    {15, L"The system cannot find the drive specified."},
    {17, L"The system cannot move the file to a different disk drive."},
    {18, L"There are no more files."},
    {19, L"The media is write protected."},
    {21, L"The device is not ready."},
    {23, L"Data error (cyclic redundancy check)."},
    {25, L"The drive cannot locate a specific area or track on the disk."},
    {29, L"The system cannot write to the specified device."},
    {30, L"The system cannot read from the specified device."},
    {31, L"A device attached to the system is not functioning."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {33, L"The process cannot access the file because another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {39, L"The disk is full."},
    {50, L"The request is not supported."},
    {55, L"The specified network resource or device is no longer available."},
    {80, L"The file exists."},
    {87, L"The parameter is incorrect."},
    {109, L"The pipe has been ended."},
    {110, L"The system cannot open the device or file specified."},
    {111, L"The file name is too long."},
    {112, L"There is not enough space on the disk."},
    {120, L"This function is not supported on this system."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {145, L"The directory is not empty."},
    {170, L"The requested resource is in use."},
    {183, L"Cannot create a file when that file already exists."},
    {193, L"The application is not a valid program."},
    {203, L"The system could not find the environment option that was entered."},
    {206, L"The filename or extension is too long."},
    {223, L"The file size exceeds the limit allowed and cannot be saved."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {288, L"Attempt to release mutex not owned by caller."},
    {317, L"The system cannot find message text for the message number in the message file."},
    {995, L"The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, L"Overlapped I/O event is not in a signaled state."},
    {997, L"Overlapped I/O operation is in progress."},
    {998, L"Invalid access to memory location."},
    {1004, L"Invalid flags."},
    {1010, L"The configuration registry key is invalid."},
    {1012, L"The configuration registry key could not be read."},
    {1013, L"The configuration registry key could not be written."},
    {1062, L"The service has not been started."},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1167, L"The device is not connected."},
    {1168, L"Element not found."},
    {1400, L"Invalid window handle."},
    {1401, L"Invalid menu handle."},
    {1407, L"Cannot find window class."},
    {1410, L"Class already exists."},
    {1411, L"Class does not exist."},
    {1460, L"This operation returned because the timeout period expired."},
    {1814, L"The specified resource name cannot be found in the image file."},
    {2000, L"The pixel format is invalid."},
};

// HRESULTs of other facilities.
const Message kHresults[] = {
    {0x8000FFFF, L"Catastrophic failure"},
    {0x80004001, L"Not implemented"},
    {0x80004002, L"No such interface supported"},
    {0x80004003, L"Invalid pointer"},
    {0x80004004, L"Operation aborted"},
    {0x80004005, L"Unspecified error"},
    {0x8000000A, L"The data necessary to complete this operation is not yet available."},
    {0x80010106, L"Cannot change thread mode after it is set."},
    {0x80020005, L"Type mismatch."},
    {0x80020008, L"Bad variable type."},
    {0x80030057, L"The parameter is incorrect."},
    {0x80040110, L"Class does not support aggregation (or class object is remote)"},
    {0x80040111, L"ClassFactory cannot supply requested class"},
    {0x80040154, L"Class not registered"},
    {0x800401F0, L"CoInitialize has not been called."},
    {0x8007000E, L"Ran out of memory"},
    {0x80070057, L"The parameter is incorrect."},
};

// Searches linearly and returns the text of the first entry whose id equals the given one, or
// nullptr when none does. The tables are short and unsorted, and n is their element count.
const wchar_t* Lookup(const Message* table, size_t n, DWORD id) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].id == id) return table[i].text;
  }
  return nullptr;
}

const wchar_t* TextOf(DWORD id) {
  // Exact HRESULTs are tried first, so 0x8007000E gives "Ran out of memory" rather than the Win32
  // text for 14.
  if (const wchar_t* t = Lookup(kHresults, sizeof kHresults / sizeof kHresults[0], id)) return t;
  // Other 0x8007xxxx values keep only their low 16 bits, so 0x80070005 is looked up as 5.
  if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFF;
  // Only ids that fit in 16 bits search the Win32 table. Any other HRESULT missing from kHresults,
  // such as 0x80041234, yields nullptr.
  if (id <= 0xFFFF) return Lookup(kWin32, sizeof kWin32 / sizeof kWin32[0], id);
  return nullptr;
}

}  // namespace

// Returns the number of characters written, without the terminator, or 0 with the last error set.
// The source, language id and argument list are ignored.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list*) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY)) {
    // Inserts and caller-given formats are not offered: only the system's own texts.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Without FORMAT_MESSAGE_FROM_SYSTEM no table is consulted, so the call fails with
  // ERROR_MR_MID_NOT_FOUND even for a known id.
  const wchar_t* found = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? TextOf(messageId) : nullptr;
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::wstring text = found;
  text += L"\r\n";
  // length includes the appended CR LF and is the count returned by both branches: "Access is
  // denied." gives 17 + 2 = 19.
  const DWORD length = DWORD(text.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // The caller receives a LocalAlloc block of at least `size` characters and frees it with LocalFree.
    DWORD chars = length + 1 > size ? length + 1 : size;
    // LPTR carries LMEM_ZEROINIT, so the character after the copied text is already the
    // terminator. chars is the larger of length + 1 and size, for example 20 for the 19-character
    // text when size is 0.
    auto* block = static_cast<wchar_t*>(LocalAlloc(LPTR, chars * sizeof(wchar_t)));
    // LocalAlloc has already set ERROR_NOT_ENOUGH_MEMORY when it fails.
    if (!block) return 0;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of an LPWSTR.
    // It receives the block on the next line, and from then on the caller owns that block.
    text.copy(block, length);
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return length;
  }
  // The caller's buffer must hold the text plus its terminator. For the 19-character text, size
  // must be at least 20, or nothing is written.
  if (size < length + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, length);
  buffer[length] = 0;
  return length;
}

LPVOID LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for 0 bytes still allocates 1 byte, so a success always returns a non-null pointer
  // for LocalFree. Of the flags, only LMEM_ZEROINIT is honoured.
  void* p = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HANDLE LocalFree(HANDLE mem) {
  // Returns nullptr in every case, which is the Win32 sign of success; free does nothing when
  // given nullptr.
  free(mem);
  return nullptr;
}
