// The application framework on top of the window system: application object, windows and
// dialogs as C++ objects with message maps, data exchange, subclassing and owner draw.
#pragma once

#include <ce/commctrl.h>
#include <ce/mfc/CButton.h>
#include <ce/mfc/CDC.h>
#include <ce/mfc/CDialog.h>
#include <ce/mfc/CWinApp.h>
#include <ce/mfc/CWnd.h>
#include <ce/mfc/MessageMap.h>
