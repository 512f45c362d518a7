// The templates of the settings menu, the Common and the Video pages, and the menu's icons, made
// in code.
#pragma once

// Icons once per process; the templates on every call (tests may remove them). The pages call it
// from their constructors, before the stacked framework creates their windows.
void RegisterSettingsResources();
