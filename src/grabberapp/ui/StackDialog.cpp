// The stacked dialog framework: page list, creation and placement, showing and hiding with the
// hooks in their order, destruction with the host window, and the page's key hand-over.
#include "StackDialog.h"

#include "Log.h"

// The framework's checks name their condition as written (NULL and FALSE not expanded).
#define STACK_ASSERT(cond)                                                                          \
  (static_cast<bool>(cond) ||                                                                       \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", #cond), false))

// ---- TStackedPage ----------------------------------------------------------------------------

BOOL TStackedPage::OnInitDialog() {
  // The base runs first so the page's controls exist. The style checks only log a failure and do
  // not stop initialisation.
  CDialog::OnInitDialog();
  const DWORD style = GetStyle();
  STACK_ASSERT((style & WS_CHILD) != 0);
  STACK_ASSERT((style & WS_BORDER) == 0);
  STACK_ASSERT((style & WS_DISABLED) != 0);
  return TRUE;
}

BOOL TStackedPage::PreTranslateMessage(MSG* msg) {
  // Only key messages go to the host. If the host returns TRUE, the key is consumed and the page
  // never sees it.
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CDialog::PreTranslateMessage(msg);
  CWnd* host = GetParent();
  if (host && host->PreTranslateMessage(msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// ---- TStackedDialog --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TStackedDialog, CDialog)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL TStackedDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  return TRUE;
}

void TStackedDialog::OnDestroy() {
  // Pages are destroyed before the base OnDestroy, while the host window and its children still
  // exist.
  DestroyAllPages();
  CDialog::OnDestroy();
}

StackedPageEntry* TStackedDialog::AddPage(UINT id) {
  // The entry is stored before creation, so every failure path still returns it with m_bCreated
  // FALSE. A std::list keeps the returned pointer valid when later pages are added.
  m_pages.push_back(StackedPageEntry{FALSE, FALSE, id, nullptr, this});
  StackedPageEntry* pPage = &m_pages.back();

  pPage->m_pDialog = CreatePage(id);
  // A null page leaves the entry not created, so activatePage and DestroyAllPages skip it.
  if (!STACK_ASSERT(pPage->m_pDialog != NULL)) return pPage;

  pPage->m_pDialog->Create(id, this);
  if (!STACK_ASSERT(IsWindow(pPage->m_pDialog->m_hWnd) != FALSE)) {
    // Without a window the page can never be shown or destroyed: it goes now.
    delete pPage->m_pDialog;
    pPage->m_pDialog = nullptr;
    return pPage;
  }

  // Without the placeholder, the page keeps its created position but is still enabled and marked
  // created.
  CWnd* pWnd = GetDlgItem(m_nPlaceholderId);
  if (STACK_ASSERT(pWnd != NULL) && STACK_ASSERT(IsWindow(pWnd->m_hWnd) != FALSE)) {
    CRect place;
    pWnd->GetWindowRect(&place);
    ScreenToClient(&place);
    // SWP_NOSIZE keeps the page at its template's size; only the top-left corner follows the
    // placeholder.
    pPage->m_pDialog->SetWindowPos(nullptr, place.left, place.top, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  pPage->m_pDialog->EnableWindow(TRUE);
  pPage->m_pDialog->OnPageCreated();
  // The flag is set last, and activatePage and deactivatePage refuse entries without it.
  pPage->m_bCreated = TRUE;
  return pPage;
}

void TStackedDialog::activatePage(StackedPageEntry* pPage) {
  if (!STACK_ASSERT(pPage != NULL)) return;
  if (!STACK_ASSERT(pPage->m_pDialog != NULL)) return;
  if (!STACK_ASSERT(pPage->m_bCreated != FALSE)) return;
  TStackedPage* page = pPage->m_pDialog;
  // The order is show, paint, OnSetActive, mark active, then tell the host, so the host's
  // OnPageChanged sees a visible, active page.
  page->ShowWindow(SW_SHOW);
  // Painted before the hooks run.
  page->Invalidate(TRUE);
  page->UpdateWindow();
  page->OnSetActive();
  pPage->m_bActive = TRUE;
  OnPageChanged(pPage->id, TRUE);
}

void TStackedDialog::deactivatePage(StackedPageEntry* pPage) {
  if (!STACK_ASSERT(pPage != NULL)) return;
  if (!STACK_ASSERT(pPage->m_pDialog != NULL)) return;
  if (!STACK_ASSERT(pPage->m_bCreated != FALSE)) return;
  // The page hears OnKillActive while still visible, then it is hidden before the host is told.
  pPage->m_pDialog->OnKillActive();
  pPage->m_pDialog->ShowWindow(SW_HIDE);
  pPage->m_bActive = FALSE;
  OnPageChanged(pPage->id, FALSE);
}

void TStackedDialog::destroyPageDialog(StackedPageEntry* pPage) {
  // The flag is cleared before the null check, so an entry without a dialog also ends up not
  // created.
  pPage->m_bCreated = FALSE;
  if (!STACK_ASSERT(pPage->m_pDialog != NULL)) return;
  TStackedPage* page = pPage->m_pDialog;
  // OnKillActive runs even for a page that was never shown.
  page->OnKillActive();
  page->OnPageDestroy();
  page->DestroyWindow();
  delete page;
  pPage->m_pDialog = nullptr;
}

void TStackedDialog::SwitchToPage(UINT id) {
  StackedPageEntry* active = nullptr;
  StackedPageEntry* wanted = nullptr;
  for (StackedPageEntry& entry : m_pages) {
    // The first active entry and the first entry with the id are found in one pass. When they are
    // the same entry, it is hidden and shown again, with both sets of hooks running.
    if (!active && entry.m_bActive) active = &entry;
    if (!wanted && entry.id == id) wanted = &entry;
  }
  if (active) deactivatePage(active);
  // An unknown id leaves every page hidden.
  if (wanted) activatePage(wanted);
}

void TStackedDialog::HideAllPages() {
  if (StackedPageEntry* active = GetActivePage()) deactivatePage(active);
}

StackedPageEntry* TStackedDialog::GetActivePage() {
  for (StackedPageEntry& entry : m_pages) {
    if (entry.m_bActive) return &entry;
  }
  return nullptr;
}

void TStackedDialog::DestroyAllPages() {
  for (StackedPageEntry& entry : m_pages) {
    if (entry.m_bCreated) destroyPageDialog(&entry);
  }
  // Clearing the list ends the validity of every pointer AddPage returned.
  m_pages.clear();
}
