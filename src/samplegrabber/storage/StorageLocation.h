// The storage location: the folder of the capture files, the user's choice of it, and making sure
// it exists with the room left on its medium.
#pragma once

#include <cstdint>
#include <string>

// "TrovenaVideo": the name of the default folder below the program folder.
const std::string& GetDefaultVideoFolderName();

// UTF-8 path of the storage folder: "USR/Application/Output.location" as stored, or, when it is
// missing or empty, the default folder (program folder + "TrovenaVideo\").
std::string GetStorageLocationPath();

// Stores the location in the user settings; saving "config.xml" is the caller's.
void SetStorageLocationPath(const std::string& path);

// Creates the folder (one level) when it is missing and returns the bytes free for the caller on
// its medium; all ones when the folder cannot be used or the free space cannot be read.
[[nodiscard]] uint64_t TouchStorageLocation();
