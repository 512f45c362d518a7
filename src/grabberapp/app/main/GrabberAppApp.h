// The application object: the whole life of the program lies inside InitInstance, which builds the
// process-wide services, runs the main dialog and takes everything down again.
#pragma once

#include <ce/mfc.h>

class CGrabberAppApp : public CWinApp {
 public:
  CGrabberAppApp() = default;
  ~CGrabberAppApp() override = default;

  // Always FALSE: the framework ends without a message loop of its own.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
