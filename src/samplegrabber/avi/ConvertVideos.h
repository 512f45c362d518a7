// Conversion of a list of capture files into one AVI file, frames copied without re-encoding.
#pragma once

#include <ce/types.h>

#include <string>

// Progress of a conversion: fraction 0..1; 1.0 comes once, at the end of a successful one. Runs
// on the converting thread, synchronously.
typedef void (*ConvertProgressCallback)(DWORD_PTR context, float fraction);

// source: UTF-8 paths of capture files separated by tabs (empty elements dropped), all of one
// picture size and codec; outputFolder: UTF-8 folder of the AVI file ("\" is added unless it ends
// with one); start, end: the selection in seconds from the start of the first file, in force only
// when start < end. The file is named by "SYS/Application/OutputAVI" after the local start and end
// of what it holds; it is written under that name and ".part" and takes the name (replacing a file
// of that name) only when it is whole. Such temporaries that a kill or a power cut left in the
// folder, and that no export holds, are removed first.
//
// Why a conversion gave false.
enum class ConvertFailure {
  None,
  Source,  // a recording cannot be read (missing, damaged, of another picture size or codec)
  Empty,   // the selection holds no frame
  Create,  // the AVI file cannot be made in the output folder
  Write,   // writing the AVI file failed (a full or removed medium)
};

// True when the AVI file was written completely. On false nothing is left of the output (a file
// under its name stays as it was), the failure is in the log and, when asked for, its kind in
// *failure.
[[nodiscard]] bool ConvertVideos(const std::string& source, const std::string& outputFolder,
                                 ConvertProgressCallback callback, DWORD_PTR context,
                                 double start = 0, double end = 0, ConvertFailure* failure = nullptr);
