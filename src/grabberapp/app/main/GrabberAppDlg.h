// The main dialog: one full-screen dialog for the whole run whose interface mode decides which of
// its control groups and which stacked settings page is shown.
//
// Everything here runs on the UI thread. Recordings and playbacks run inside the button handlers
// with a message loop of their own, which keeps dispatching the dialog's timer, size and
// notification-icon messages.
#pragma once

#include <ce/mfc.h>
#include <ce/shell.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ButtonTable.h"
#include "ControlsAligner.h"
#include "StackDialog.h"

class CSettingsPage;

// The mode word: bit groups select the visible controls and the settings page; a mode with
// IM_Transient is never stored as the saved mode.
enum InterfaceMode : unsigned {
  IM_Logo = 0x1,
  IM_OkButton = 0x2,
  IM_CancelButton = 0x4,
  IM_MenuButtons = 0x8,
  IM_ListBits = 0x10,
  IM_ConvertBits = 0x20,
  IM_TreeBits = 0x40,
  IM_AboutBits = 0x100,
  IM_PageBit = 0x200,
  IM_Transient = 0x40000000,

  IM_Start = 0x40000000,
  IM_MainMenu = 0x00000009,
  IM_Capture = 0x40000001,
  IM_RecordList = 0x40000017,
  IM_Converting = 0x40000021,
  IM_FolderSelect = 0x40000047,
  IM_About = 0x40000103,
  IM_SettingsMenu = 0x00000605,
  IM_CommonSettings = 0x00000A07,
  IM_CameraSettings = 0x00001207,
  IM_VideoSettings = 0x00002207,
  IM_StorageSettings = 0x00004207,
  IM_GpsSettings = 0x00008207,
};

// Why the records list or the folder tree is shown (CGrabberAppDlg::SelectionPurpose).
enum SelectionPurposeValue : int {
  SP_None = 0,
  SP_Playback = 1,
  SP_Export = 2,
  SP_StorageLocation = 3,
  SP_NavigationProgram = 4,
};

// Results of CGrabberAppDlg::CheckDiskSpace.
enum CheckDiskSpaceResult : int {
  CDSR_Ok = 0,                  // go on
  CDSR_Cancelled = 1,           // the user declined to shrink the store size
  CDSR_LocationUnavailable = 2, // the storage folder cannot be used
};

// One record of the records list: the capture files that follow each other within two seconds.
struct FileInfo {
  FileInfo() = default;
  // Reads the header of the capture file (UTF-8 path); name stays empty when it cannot be read.
  explicit FileInfo(const std::string& path);

  std::string name;        // full UTF-8 paths of the record's files, joined by tabs, in time order
  uint64_t startTime = 0;  // UTC file time of the first file's start
  uint64_t endTime = 0;    // UTC file time of the last file's end
};

// The progress callback of the export: position fraction × 100 on the progress bar, repainted at once.
void UpdateConvertProgress(HWND progressBar, float fraction);
// A program file the navigation program choice may list.
bool IsExecutableFile(const std::wstring& name);

// Dialog template and control ids of the main dialog.
enum MainDialogIds : int {
  IDD_GRABBERAPP_DIALOG = 102,
  IDR_MAINFRAME = 128,       // the application icon
  IDB_TREE_IMAGES = 129,     // the tree's four 16 x 16 images
  IDS_VERSION = 141,         // the version text
  IDB_LOGO = 184,
  IDC_BUTTON_RECORD = 1000,
  IDC_BUTTON_PLAYBACK = 1001,
  IDC_BUTTON_ABOUT = 1002,
  IDC_BUTTON_SETTINGS = 1004,
  IDC_BUTTON_EXIT = 1005,
  IDC_BUTTON_CANCEL = 1007,
  IDC_BUTTON_OK = 1008,
  IDC_LIST_RECORDS = 1009,
  IDC_PROGRESS_CONVERT = 1010,
  IDC_STATIC_CONVERT = 1011,
  IDC_BUTTON_DELETE = 1012,
  IDC_TREE = 1013,
  IDC_STATIC_TREE = 1014,
  IDC_STATIC_ABOUT = 1028,
  IDC_PAGE_PLACEHOLDER = 1042,
  IDC_LOGO = 1043,
};

// The settings pages' template ids.
enum SettingsPageIds : UINT {
  IDD_SETTINGS_MENU = 152,
  IDD_SETTINGS_COMMON = 153,
  IDD_SETTINGS_CAMERA = 154,
  IDD_SETTINGS_VIDEO = 155,
  IDD_SETTINGS_STORAGE = 156,
  IDD_SETTINGS_GPS = 157,
};

class CGrabberAppDlg : public TStackedDialog, public ControlsAligner, public ButtonTable {
 public:
  explicit CGrabberAppDlg(CWnd* parent = nullptr);
  ~CGrabberAppDlg() override;

  // The start timer: fires once after a start (and after an edit lost the focus) to bring back
  // full screen and, the first time, the saved mode.
  static constexpr UINT_PTR kStartTimerId = 5678;
  static constexpr UINT kStartTimerPeriod = 500;
  // The notification-area icon and its callback message.
  static constexpr UINT kTrayIconId = 100;
  static constexpr UINT WM_TRAYNOTIFY = WM_USER + 0x73;
  // Another start of the program asks this one to come forward (posted by the instance listener).
  static constexpr UINT WM_SHOWINSTANCE = WM_USER + 0x74;

  // ---- operations the pages and the lists call ----
  void SwitchInterface(unsigned mode);
  // Focus to the control with the id, else to the dialog (logged).
  void SetFocusSafe(int id);
  // Shows the soft input panel for the edit field that got the focus.
  void OnEnSetfocusEdit(CWnd* wnd);
  // Starts the start timer when none runs.
  void StartStartTimer();

  // The storage check before a recording and at start-up.
  [[nodiscard]] int CheckDiskSpace();
  // Bytes of every "*.cpt" file in the storage folder.
  [[nodiscard]] uint64_t GetRecordsTotalSize();

  // ---- the records list (records/) ----
  bool FillRecordsList(const std::string& pattern);
  void FinishRecordSelection(bool ok);
  afx_msg void OnBnClickedButtonPlayback();
  afx_msg void OnBnClickedButtonDelete();

  // ---- the folder and file tree (records/) ----
  void SetFolderSelectionMode(int fileMode);
  void SelectTreeViewPath(const std::string& path);
  [[nodiscard]] std::string GetSelectedTreeViewPath();
  [[nodiscard]] std::wstring GetTreeViewItemPath(HTREEITEM item);
  HTREEITEM FillTreeViewItem(HTREEITEM item, const std::wstring& name);
  void CreateDummyTreeViewItem(HTREEITEM item);
  void FinishFolderSelection(bool ok);
  afx_msg void OnTvnItemexpandingTree(NMHDR* pNMHDR, LRESULT* pResult);

  // ---- state ----
  unsigned currMode = IM_MainMenu;  // the current interface mode
  unsigned savedMode = IM_Start;    // the last mode without IM_Transient that was left
  int SelectionPurpose = SP_None;   // SelectionPurposeValue
  UINT_PTR m_startTimer = 0;        // the start timer's id while it runs, else 0
  double m_markStart = 0;           // selection marks of the last playback, in seconds
  double m_markEnd = 0;
  std::vector<FileInfo> m_records;  // the records list, row i = record i
  int m_fileSelection = 0;          // the tree lists 0 folders only, 1 folders and files

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  TStackedPage* CreatePage(UINT id) override;
  void OnPageChanged(UINT id, BOOL active) override;
  void alignControls() override;
  // Enter and Escape reach the dialog as IDOK and IDCANCEL: neither ends it (only Exit does).
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedButtonRecord();
  afx_msg void OnBnClickedButtonSettings();
  afx_msg void OnBnClickedButtonAbout();
  afx_msg void OnBnClickedButtonExit();
  afx_msg void OnBnClickedButtonOk();
  afx_msg void OnBnClickedButtonCancel();
  afx_msg void OnTvnItemexpandedTree(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnEditKillFocus(UINT id);
  afx_msg LRESULT OnShowInstance(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  // The Exit button's and the exit key's action, in the main menu only.
  void Exit();
  // Ends the dialog (and so the program) from the mode shown; once.
  void EndProgram();
  // The dialog back from a hidden recording.
  void RestoreHiddenRoutine();
  // Builds the six settings pages and hands them to the stacked framework.
  void BuildSettingsPages();
  // The shown page's OK and Cancel hooks; false when no page is shown.
  bool ActivePageOk();
  bool ActivePageCancel();
  // The page of a mode's bits, 0 for none.
  static UINT PageOfMode(unsigned mode);
  // The control that gets the focus in a mode without an active page.
  static int FocusControlOfMode(unsigned mode);
  // OK, Delete and Cancel across the bottom of the dialog, each as wide as its icon and caption
  // need while the row holds them.
  void FitButtonRow();
  // Draws the logo again for the logo control's size when the picture it shows has another.
  void FitLogo(int width, int height);

  HICON m_hIcon = nullptr;
  NOTIFYICONDATA m_trayIcon{};
  HWND m_lastFocus = nullptr;             // focus when IM_MainMenu was last left
  bool m_ending = false;                  // EndProgram ran: the dialog's end is under way
  HIMAGELIST m_treeImages = nullptr;      // the tree's images; the tree does not own them
  HBITMAP m_logoBitmap = nullptr;         // the logo drawn for the width; the static does not own it
  std::map<UINT, CSettingsPage*> m_pageMap;  // owned by the stacked framework once added
};
