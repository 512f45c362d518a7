// Start-up and shutdown of the program around the modal main dialog.
#include "GrabberAppApp.h"

#include <ce/commctrl.h>

#include <memory>

#include "AutoRotator.h"
#include "BuiltinSettings.h"
#include "CaptureFile.h"
#include "CaptureRepair.h"
#include "Config.h"
#include "FullScreen.h"
#include "GrabberAppDlg.h"
#include "Language.h"
#include "Log.h"
#include "MainDialogResources.h"
#include "StorageLocation.h"
#include "SuspendKiller.h"

BEGIN_MESSAGE_MAP(CGrabberAppApp, CWinApp)
END_MESSAGE_MAP()

BOOL CGrabberAppApp::InitInstance() {
  RegisterMainDialogResources();
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));

  // Created in this order and destroyed in the reverse one below; everything the dialog does may
  // rely on them.
  auto log = std::make_unique<Log>(Util::GetAppFolder() + "log.txt", true);
  auto config = std::make_unique<Config>(Util::GetAppFolder() + "config.xml", "USR");
  LOGI("%s %s", Util::ApiStringToCp1251(Language::GetInstance()->Translate("AboutMenu/AppTitle", L"Trovena")),
       Util::ApiStringToCp1251(Util::LoadResourceString(IDS_VERSION)));
  auto core = std::make_unique<Core>();
  AutoRotator::SaveScreenRotation();
  config->MountXml("SYS", BuiltinSettings);
  // A run that was killed while a routine held the power time-outs off left them at zero.
  (void)SuspendKiller::RestoreLeftOver();
  (void)TouchStorageLocation();
  // A run that was killed (or lost its power) while recording left its last file under the
  // placeholder name: repaired before anything records or lists the recordings.
  (void)CaptureFile::RepairPendingFiles(
      Util::Utf8ToApiString(GetStorageLocationPath()),
      Util::Utf8ToApiString(GetConfigValue("SYS/Application/Output",
                                           Util::ApiStringToUtf8(CaptureFile::kDefaultOutputMask))));

  // The control classes; the shell needs no initialisation here.
  InitCommonControls();

  {
    CGrabberAppDlg dlg;
    m_pMainWnd = &dlg;
    (void)dlg.DoModal();
    m_pMainWnd = nullptr;
  }

  SetFullScreen(false);
  AutoRotator::RestoreScreenRotation();
  Language::GetInstance()->Unload();
  core.reset();
  config.reset();
  log.reset();
  return FALSE;
}
