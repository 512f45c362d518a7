// The capture files a power cut (or a kill) left under their placeholder names: found and repaired
// at start-up, before anything records or lists the recordings.
#pragma once

#include <ce/types.h>

#include <string>

namespace CaptureFile {

// fileMask: the file-name part of a writer's mask ("SYS/Application/Output"), without folder.

// Whether a file name (the part after the folder) is one a writer with this mask gives a file while
// it is written: the mask's text with any digits in the start fields and the placeholder end,
// possibly numbered (NumberedName).
bool IsPendingName(const std::wstring& fileMask, const std::wstring& fileName);

enum class Repair {
  Repaired,   // cut to its whole records, its end set from them, renamed to its final name
  Deleted,    // it held no whole record
  LeftAlone,  // not a capture file, held by a writer (or unlockable), or it could not be changed
};

// Repairs one file left under its placeholder name: the record a cut left short is cut off, the
// header's end is start + records x frame time (the frame time it carries while written), and the
// file gets its final name in its folder as a close gives it. One that holds no whole record is
// deleted. A file whose lock cannot be taken is left alone: a writer of another program that
// records into the same folder holds it (or the file system keeps no locks, and nothing tells); so
// is one whose name leads to another file once it is locked (its writer renamed it meanwhile and
// made its next file under the name).
Repair RepairPendingFile(const std::wstring& path, const std::wstring& fileMask);

// Repairs every file of the folder left under a placeholder name; the number repaired.
int RepairPendingFiles(const std::wstring& folder, const std::wstring& fileMask);

}  // namespace CaptureFile
