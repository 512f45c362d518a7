// The recorder program: the single-instance checks, the end signals, the presenter (an SDL window
// when a display exists, headless otherwise), then the application object's start.
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/mfc.h>

#include <memory>
#include <string>

#include "GrabberAppApp.h"
#include "SingleInstance.h"
#include "Util.h"

int main(int argc, char** argv) {
  if (HandOverToRunningWindow()) return 0;
  SingleInstance instance(ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder())));
  if (!instance.Acquire()) {
    instance.SignalRunning();
    return 0;
  }

  // From here a system shutdown or Ctrl+C ends the program as Exit does: a running routine stops
  // and closes its file, the time-outs come back, the dialog ends.
  ce::desktop::WatchEndSignals();
  if (!ce::desktop::StartPresenter()) {
    // TROVENA_SCRIPT names a script that cannot be played: nothing would drive the program.
    ce::desktop::StopEndSignals();
    return 2;
  }
  ce::CheckConfiguredCamera();
  auto app = std::make_unique<CGrabberAppApp>();

  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += Util::Utf8ToApiString(argv[i]);
  }
  const int code = AfxWinMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
  app.reset();
  ce::desktop::StopPresenter();
  ce::desktop::StopEndSignals();
  return code;
}
