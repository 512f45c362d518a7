// The base of the settings pages hosted by the main dialog: the host pointer, re-alignment of the
// page's controls when its size changes, and the OK and Cancel hooks the main dialog calls on the
// page it shows. UI thread only.
#pragma once

#include <ce/mfc.h>

#include <string>
#include <utility>
#include <vector>

#include "ControlsAligner.h"
#include "StackDialog.h"

class CGrabberAppDlg;

// What a page's OK writes, gathered while it reads its controls: the page writes all of it, or
// nothing when a step fails before the end.
class SettingsWrites {
 public:
  // The setting path "A/B/C.attr" is element "A/B/C", attribute "attr".
  void Text(const char* path, std::string text);
  void Number(const char* path, int value);
  void Flag(const char* path, bool value);
  // Into the user branch, in the order given.
  void Commit() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_writes;  // setting path, text
};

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
  static std::wstring Translated(const char* key, const char* defaultText);
  // Writes what OK gathered, saves the user branch to "config.xml" in the program folder, shows
  // the settings menu and clears the cursor.
  void SaveAndReturn(const SettingsWrites& writes);

  DECLARE_MESSAGE_MAP()
};
