// The camera's capture formats: their texts ("320 x 240 @ 15"), the listing for the settings page
// and the choice of the configured one for a recording, with the zoom set to its minimum.
#pragma once

#include <ce/dshow.h>

#include <string>
#include <vector>

// The camera's distinct format texts in the order its capabilities give them, from a temporary
// graph around the camera; empty when anything fails. UI thread, while no routine runs.
std::vector<std::string> GetCameraSettings();

// Sets the camera's zoom to its minimum, appends its formats to list (a text already there is not
// added again) and applies, with IAMStreamConfig::SetFormat, the first capability whose text equals
// wanted (none for an empty text). Returns the list.
std::vector<std::string> GetCameraSettingsImpl(std::vector<std::string>& list, ICaptureGraphBuilder2* capture,
                                               IBaseFilter* camera, const std::string& wanted);

// "%d x %d @ %d": width, absolute height and whole frames per second (0 for a capability that
// gives no frame time).
std::string FormatText(const VIDEOINFOHEADER& videoInfo);
