// The built-in settings document (branch "SYS"): an XML text held in the program.
#pragma once

// Mounted with Config::MountXml("SYS", BuiltinSettings) once the tree exists.
extern const char BuiltinSettings[];
