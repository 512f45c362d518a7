// The base of the settings pages hosted by the main dialog: the host pointer, re-alignment of the
// page's controls when its size changes, and the OK and Cancel hooks the main dialog calls on the
// page it shows. UI thread only.
#pragma once

#include <ce/mfc.h>

#include <string>

#include "ControlsAligner.h"
#include "StackDialog.h"

class CGrabberAppDlg;

class CSettingsPage : public TStackedPage, public ControlsAligner {
 public:
  // mainDlg is both the host and the page's parent window.
  CSettingsPage(UINT templateId, CGrabberAppDlg* mainDlg);

  // OK (1008 or F1) while the page is shown.
  virtual void onOkClick() {}
  // Cancel (1007 or F2) while the page is shown: back to the settings menu.
  virtual void onCancelClick();

  CGrabberAppDlg* m_pMainDlg;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT nType, int cx, int cy);

  // Records the page window's current size as the aligner's recorded size.
  void RecordSize();
  // Sets a control's text from Language (key, English default).
  void SetTranslatedText(int id, const char* key, const char* defaultText);
  // Writes the text to the user branch: path "A/B/C.attr" goes to element "A/B/C", attribute "attr".
  static void WriteText(const char* path, const std::string& text);
  static void WriteNumber(const char* path, int value);
  static void WriteFlag(const char* path, bool value);
  // Saves the user branch to "config.xml" in the program folder, shows the settings menu and clears
  // the cursor.
  void SaveAndReturn();

  DECLARE_MESSAGE_MAP()
};
