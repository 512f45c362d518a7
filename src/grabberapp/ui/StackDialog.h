// The stacked dialog framework: a host dialog that shows one of its child page dialogs at a time
// over a placeholder control, like a property sheet without tabs or buttons of its own. The
// host's program logic decides which page is shown; the framework creates, places, shows, hides
// and destroys the page windows and calls the hooks of host and pages at each step.
#pragma once

#include <ce/mfc.h>

#include <list>

class TStackedDialog;

// The base of every hosted page. Its template must have WS_CHILD and WS_DISABLED set and
// WS_BORDER clear: the page is created disabled and hidden, and enabled by AddPage.
class TStackedPage : public CDialog {
 public:
  TStackedPage(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

  // Keys go to the host's PreTranslateMessage first, so that its key handling also works while the
  // focus is inside the page.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnInitDialog() override;

  // Right after the page became visible.
  virtual void OnSetActive() {}
  // Before the page is hidden, and before it is destroyed.
  virtual void OnKillActive() {}
  // Once, after the page window was created, placed and enabled.
  virtual void OnPageCreated() {}
  // Before the page window is destroyed.
  virtual void OnPageDestroy() {}

 protected:
  void DoDataExchange(CDataExchange*) override {}
  // Enter and Escape inside a page neither close nor change anything.
  void OnOK() override {}
  void OnCancel() override {}
};

// One page of a host, held by value in the host's list.
struct StackedPageEntry {
  BOOL m_bCreated;            // the page window exists
  BOOL m_bActive;             // the page is the one shown
  UINT id;                    // the page's template id
  TStackedPage* m_pDialog;    // owned by the host from AddPage on; destroyPageDialog deletes it
  TStackedDialog* owner;
};

class TStackedDialog : public CDialog {
 public:
  TStackedDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
  // Frees the entries only: the pages went with the host window.
  ~TStackedDialog() override = default;

  // Creates the page for the template id, places it at the placeholder's top-left corner and
  // enables it (still hidden); the entry stays valid until DestroyAllPages.
  StackedPageEntry* AddPage(UINT id);
  // Hides the shown page, if any, then shows the page with the id, if there is one.
  void SwitchToPage(UINT id);
  void HideAllPages();
  // The first entry in list order that is shown, or null.
  StackedPageEntry* GetActivePage();
  // Destroys every created page and empties the list.
  void DestroyAllPages();

 protected:
  // The page object for a page's template id (built here or earlier).
  virtual TStackedPage* CreatePage(UINT id) = 0;
  // After a page was shown (TRUE) or hidden (FALSE).
  virtual void OnPageChanged(UINT id, BOOL active) = 0;

  // Lets the dialog keyboard navigation enter the pages (WS_EX_CONTROLPARENT).
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}
  afx_msg void OnDestroy();

  void activatePage(StackedPageEntry* pPage);
  void deactivatePage(StackedPageEntry* pPage);
  void destroyPageDialog(StackedPageEntry* pPage);

  // The host's control whose rectangle gives the pages' top-left corner.
  int m_nPlaceholderId = 1042;
  std::list<StackedPageEntry> m_pages;

  DECLARE_MESSAGE_MAP()
};
