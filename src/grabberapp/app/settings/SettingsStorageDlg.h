// The Storage settings page: the store size in megabytes with the share the recordings use, the
// checks of a new size against the disk, and the storage folder picked in the main dialog's tree
// (in the configuration tree as soon as it is picked; Cancel puts the previous one back).
#pragma once

#include <string>

#include "SettingsPage.h"

enum SettingsStorageIds : int {
  IDC_STORAGE_BUTTON_LOCATION = 1064,
  IDC_STORAGE_PROGRESS = 1015,
  IDC_STORAGE_STATIC_SIZE = 1016,
  IDC_STORAGE_STATIC_USED = 1018,
  IDC_STORAGE_STATIC_UNIT = 1019,
  IDC_STORAGE_STATIC_ALLOCATED = 1020,
  IDC_STORAGE_STATIC_LOCATION = 1067,
  IDC_STORAGE_EDIT_SIZE = 14001,
  IDC_STORAGE_SPIN_SIZE = 14002,
};

class CSettingsStorageDlg : public CSettingsPage {
 public:
  CSettingsStorageDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void OnSetActive() override;
  void onOkClick() override;
  void onCancelClick() override;

  // The usage bar and text, and the location button's caption (from EN_CHANGE of 14001).
  afx_msg void UpdateStorageState();
  // EN_CHANGE of 14001: the size shown whole, then UpdateStorageState.
  afx_msg void OnEnChangeStorageEdit();
  afx_msg void OnBnClickedLocationPath();
  afx_msg void OnEnSetfocusStorageEdit();
  afx_msg void OnEnKillfocusStorageEdit();
  afx_msg void OnDeltaposSpinnStorage(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();

  // UTF-8 storage folder at the time the page was entered from the settings menu.
  std::string m_previousLocation;

 protected:
  BOOL OnInitDialog() override;
  void alignControls() override;

 private:
  // Where the edit is too narrow for the largest size in the page's font, it widens to the left
  // into what its label leaves.
  void WidenSizeEdit();
  // The folder-unusable message; full screen again afterwards.
  void ShowLocationUnavailable();
  // OK/Cancel question with the warning caption; full screen again afterwards.
  [[nodiscard]] int AskSize(const char* key, const char* text);

  // Gives the size edit the largest font, up to the system font, in which its whole text fits.
  void FitSizeText();

  bool m_loaded = false;  // the page was loaded from the settings at least once
  // The smaller font FitSizeText gave the edit, owned here; null while the system font fits.
  HFONT m_sizeFont = nullptr;

  DECLARE_MESSAGE_MAP()
};

// Registers the page's template (156); the constructor calls it.
void RegisterStoragePageTemplate();
