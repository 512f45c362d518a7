// The Storage settings page. The sizes compared are whole megabytes: the recordings' bytes and the
// folder's free bytes rounded down.
#include "SettingsStorageDlg.h"

#include <ce/dialog.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Config.h"
#include "FullScreen.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsTemplateItems.h"
#include "StorageLocation.h"
#include "Util.h"
#include "WindowText.h"

namespace {

constexpr uint64_t kUnusable = ~uint64_t{0};  // TouchStorageLocation: the folder cannot be used
constexpr uint64_t kMegabyte = 1048576;
constexpr int kBarRange = 1000;
constexpr int kEditInset = 3;  // an edit with a border keeps its text this far from its sides

// The whole text: a label is measured by all of it.
std::wstring WindowText(CWnd* wnd) { return WholeWindowText(wnd->m_hWnd); }

// The value of the decimal digits the text starts with, 0 without any (held at UINT32_MAX).
uint64_t LeadingNumber(const std::wstring& text) {
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return value;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingsStorageDlg, CSettingsPage)
  ON_BN_CLICKED(IDC_STORAGE_BUTTON_LOCATION, &CSettingsStorageDlg::OnBnClickedLocationPath)
  ON_EN_CHANGE(IDC_STORAGE_EDIT_SIZE, &CSettingsStorageDlg::OnEnChangeStorageEdit)
  ON_EN_SETFOCUS(IDC_STORAGE_EDIT_SIZE, &CSettingsStorageDlg::OnEnSetfocusStorageEdit)
  ON_EN_KILLFOCUS(IDC_STORAGE_EDIT_SIZE, &CSettingsStorageDlg::OnEnKillfocusStorageEdit)
  ON_NOTIFY(UDN_DELTAPOS, IDC_STORAGE_SPIN_SIZE, &CSettingsStorageDlg::OnDeltaposSpinnStorage)
  ON_WM_LBUTTONDOWN()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSettingsStorageDlg::CSettingsStorageDlg(UINT templateId, CGrabberAppDlg* mainDlg)
    : CSettingsPage(templateId, mainDlg) {
  RegisterStoragePageTemplate();
}

BOOL CSettingsStorageDlg::OnInitDialog() {
  if (!CSettingsPage::OnInitDialog()) return FALSE;
  SetTranslatedText(IDC_STORAGE_STATIC_SIZE, "StorageSettings/StorageSize", "Storage Size:");
  SetTranslatedText(IDC_STORAGE_STATIC_USED, "StorageSettings/StorageUsed", "Storage Used:");
  SetTranslatedText(IDC_STORAGE_STATIC_LOCATION, "StorageSettings/StorageLocation", "Storage Location:");
  SetTranslatedText(IDC_STORAGE_STATIC_UNIT, "StorageSettings/StorageUnit", "MB");
  SetTranslatedText(IDC_STORAGE_STATIC_ALLOCATED, "StorageSettings/StorageAllocated", " MB");
  // Also at the size the template was drawn for, where no size change lays the page out.
  WidenSizeEdit();
  return TRUE;
}

void CSettingsStorageDlg::UpdateStorageState() {
  CWnd* locationButton = GetDlgItem(IDC_STORAGE_BUTTON_LOCATION);
  if (!CHECK(locationButton)) return;
  locationButton->SetWindowText(Util::Utf8ToApiString(GetStorageLocationPath()).c_str());
  CWnd* storageProg = GetDlgItem(IDC_STORAGE_PROGRESS);
  if (!CHECK(storageProg)) return;
  CWnd* storageText = GetDlgItem(IDC_STORAGE_STATIC_ALLOCATED);
  if (!CHECK(storageText)) return;

  const uint64_t free = TouchStorageLocation();
  if (free == kUnusable) {
    storageProg->SendMessage(PBM_SETPOS, kBarRange);
    storageText->SetWindowText(L"");
    return;
  }
  const uint64_t used = m_pMainDlg ? m_pMainDlg->GetRecordsTotalSize() : 0;
  const std::string usedMB = Util::StringUtil::format("%llu", static_cast<unsigned long long>(used / kMegabyte));
  const std::wstring usedText = Util::Utf8ToApiString(usedMB) + Translated("StorageSettings/StorageAllocated", " MB");
  storageText->SetWindowText(usedText.c_str());

  CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
  if (!CHECK(storageEdit)) return;
  storageProg->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kBarRange));
  const std::wstring sizeText = WindowText(storageEdit);
  const uint64_t sizeMB = LeadingNumber(sizeText);
  int position = kBarRange;
  if (!sizeText.empty() && sizeMB != 0) {
    const double share = static_cast<double>(used) / static_cast<double>(sizeMB * kMegabyte) * kBarRange;
    position = share >= kBarRange ? kBarRange : static_cast<int>(share);
  }
  storageProg->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
}

void CSettingsStorageDlg::OnEnChangeStorageEdit() {
  FitSizeText();
  UpdateStorageState();
}

void CSettingsStorageDlg::FitSizeText() {
  CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
  if (!storageEdit) return;
  const HWND edit = storageEdit->m_hWnd;
  const std::wstring text = WindowText(storageEdit);
  RECT client{};
  ::GetClientRect(edit, &client);
  // The edit's border and inset on either side, and the caret after the last digit.
  const int room = static_cast<int>(client.right - client.left) - 2 * kEditInset - 1;
  HDC dc = ::GetDC(edit);
  if (!dc) return;
  // The page's controls draw in the system font: a number that fits keeps it.
  const auto widthIn = [&](HGDIOBJ font) {
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    return static_cast<int>(size.cx);
  };
  const HGDIOBJ systemFont = ::GetStockObject(DEFAULT_GUI_FONT);
  const int width = widthIn(systemFont);
  HFONT fitted = nullptr;
  if (width > room && room > 0) {
    // Otherwise the same face, its height scaled to the room and lowered until every digit fits.
    TEXTMETRICW tm{};
    const HGDIOBJ old = ::SelectObject(dc, systemFont);
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    LOGFONTW font{};
    font.lfWeight = tm.tmWeight;
    font.lfCharSet = DEFAULT_CHARSET;
    const wchar_t face[] = L"System";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    for (int height = std::max(1, static_cast<int>((tm.tmHeight - tm.tmInternalLeading) * room / width)); height > 0;
         --height) {
      if (fitted) ::DeleteObject(fitted);
      font.lfHeight = -height;
      fitted = ::CreateFontIndirectW(&font);
      if (!fitted || widthIn(fitted) <= room) break;
    }
  }
  ::ReleaseDC(edit, dc);
  // The edit draws in its new font before the old one goes.
  storageEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(fitted), TRUE);
  if (m_sizeFont) ::DeleteObject(m_sizeFont);
  m_sizeFont = fitted;
}

void CSettingsStorageDlg::OnDestroy() {
  if (CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE)) storageEdit->SendMessage(WM_SETFONT, 0, FALSE);
  if (m_sizeFont) ::DeleteObject(m_sizeFont);
  m_sizeFont = nullptr;
  CSettingsPage::OnDestroy();
}

void CSettingsStorageDlg::OnSetActive() {
  if (!CHECK(m_pMainDlg)) return;
  // A page shown for the first time loads like an entry from the menu, also when the start-up
  // storage check opened it directly (the saved mode is then already this page's): otherwise the
  // previous location stays empty and Cancel would put the default folder in place of the user's.
  if (m_pMainDlg->savedMode != IM_StorageSettings || !m_loaded) {
    m_previousLocation = GetStorageLocationPath();
    CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
    if (!CHECK(storageEdit)) return;
    m_loaded = true;
    storageEdit->SetWindowText(
        Util::Utf8ToApiString(Util::StringUtil::format("%d", GetConfigValue("USR/Application/Output.maxTotalSize", 0)))
            .c_str());
    UpdateStorageState();
  } else if (m_pMainDlg->SelectionPurpose == SP_StorageLocation) {
    const std::string old = GetStorageLocationPath();
    std::string path = m_pMainDlg->GetSelectedTreeViewPath() + "\\";
    // Recordings always go into a folder of the default name below the chosen one.
    const std::vector<std::string> parts = Util::SplitString(path, "/\\", 1);
    if (parts.empty() || parts.back() != GetDefaultVideoFolderName()) path += GetDefaultVideoFolderName() + "\\";
    SetStorageLocationPath(path);
    if (TouchStorageLocation() == kUnusable) {
      ShowLocationUnavailable();
      SetStorageLocationPath(old);
    }
    UpdateStorageState();
  }
  // Otherwise the tree was cancelled: the page stays as the user left it.
}

void CSettingsStorageDlg::OnBnClickedLocationPath() {
  if (!CHECK(m_pMainDlg)) return;
  m_pMainDlg->SetFolderSelectionMode(0);
  m_pMainDlg->SelectTreeViewPath(GetStorageLocationPath());
  m_pMainDlg->SelectionPurpose = SP_StorageLocation;
  m_pMainDlg->SwitchInterface(IM_FolderSelect);
}

void CSettingsStorageDlg::onOkClick() {
  if (!CHECK(m_pMainDlg)) return;
  const uint64_t free = TouchStorageLocation();
  if (free == kUnusable) {
    ShowLocationUnavailable();
    return;
  }
  // Whole: the recordings' sum holds at the largest size, so neither figure wraps.
  const uint64_t usedMB = m_pMainDlg->GetRecordsTotalSize() / kMegabyte;
  const uint64_t totalMB = usedMB + (free >> 20);
  CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
  if (!CHECK(storageEdit)) return;
  // An empty text counts as the largest size: it leads to the size-above question.
  unsigned size = Util::StringUtil::sp(Util::ApiStringToCp1251(WindowText(storageEdit)), 0xFFFFFFFFu);
  if (size < usedMB) {
    if (AskSize("MsgBox/StorageSizeIsTooSmall",
                "Storage size is too small to store already recorded data, use old value?") != IDOK)
      return;
    size = GetConfigValue("USR/Application/Output.maxTotalSize", 0u);
  } else if (size > totalMB) {
    // Shrunk to less than a megabyte the size would be 0, which means no limit: so little room is
    // no usable location.
    if (totalMB == 0) {
      ShowLocationUnavailable();
      return;
    }
    if (AskSize("MsgBox/StorageSizeIsTooLarge", "Storage size is too large too fit on disk, shrink it?") != IDOK)
      return;
    size = static_cast<unsigned>(totalMB);
  }
  SettingsWrites writes;
  // The size is stored as an int: one beyond it is held to the largest.
  writes.Number("USR/Application/Output.maxTotalSize", static_cast<int>(std::min<unsigned>(size, INT32_MAX)));
  // Saving the user branch also stores a folder picked in the tree.
  SaveAndReturn(writes);
}

void CSettingsStorageDlg::onCancelClick() {
  LOGV("Restoring previous storage location at %s", m_previousLocation);
  SetStorageLocationPath(m_previousLocation);
  if (CHECK(m_pMainDlg)) m_pMainDlg->SwitchInterface(IM_SettingsMenu);
}

void CSettingsStorageDlg::OnDeltaposSpinnStorage(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  CWnd* storageEdit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
  if (!CHECK(storageEdit)) return;
  const auto* change = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
  // Steps of 100 to the multiples of 100 above (up) or below (down) the value: 250 goes to 300 or
  // 200. The up arrow reports -1 in the default range, whose top is 0. The size is stored as an
  // int: a typed value beyond it, and a step past it, are held to the largest one.
  const int64_t v = std::min<int64_t>(static_cast<int64_t>(LeadingNumber(WindowText(storageEdit))), INT32_MAX);
  const int64_t from = change->iDelta > 0 ? (v + 99) / 100 : v / 100;
  const int64_t next = std::clamp<int64_t>((from - change->iDelta) * 100, 0, INT32_MAX);
  storageEdit->SetWindowText(Util::Utf8ToApiString(Util::StringUtil::format("%d", static_cast<int>(next))).c_str());
}

void CSettingsStorageDlg::OnEnSetfocusStorageEdit() {
  if (CHECK(m_pMainDlg)) m_pMainDlg->OnEnSetfocusEdit(GetDlgItem(IDC_STORAGE_EDIT_SIZE));
}

void CSettingsStorageDlg::OnEnKillfocusStorageEdit() {
  ShowSip(false, 0);
  // The start timer brings full screen back shortly after the panel went.
  if (CHECK(m_pMainDlg)) m_pMainDlg->StartStartTimer();
}

void CSettingsStorageDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  // A tap beside the controls ends the editing: the focus goes to the main dialog's OK.
  HWND focus = ::GetFocus();
  if (focus && focus == ::GetDlgItem(m_hWnd, IDC_STORAGE_EDIT_SIZE) && m_pMainDlg)
    m_pMainDlg->SetFocusSafe(IDC_BUTTON_OK);
  CSettingsPage::OnLButtonDown(nFlags, point);
}

void CSettingsStorageDlg::ShowLocationUnavailable() {
  const std::wstring text =
      Translated("MsgBox/StorageLocationUnavailable", "Storage location is unavailable, please select another one");
  MessageBox(text.c_str(), Translated("MsgBox/Error", "Error").c_str(), MB_OK | MB_ICONHAND);
  SetFullScreen(true);
}

int CSettingsStorageDlg::AskSize(const char* key, const char* text) {
  const int answer = MessageBox(Translated(key, text).c_str(), Translated("MsgBox/Warning", "Warning").c_str(),
                                MB_OKCANCEL | MB_ICONQUESTION);
  if (answer != IDOK) SetFullScreen(true);
  return answer;
}

void CSettingsStorageDlg::alignControls() {
  relayout(IDC_STORAGE_EDIT_SIZE, kHalfGrow);
  relayout(IDC_STORAGE_STATIC_LOCATION, kGrow);
  relayout(IDC_STORAGE_PROGRESS, kGrow);
  relayout(IDC_STORAGE_STATIC_ALLOCATED, kFollowRight);
  relayout(IDC_STORAGE_BUTTON_LOCATION, kGrow);
  WidenSizeEdit();
  // The edit's new width may hold the size in a larger font, or only in a smaller one.
  FitSizeText();
}

void CSettingsStorageDlg::WidenSizeEdit() {
  CWnd* label = GetDlgItem(IDC_STORAGE_STATIC_SIZE);
  CWnd* edit = GetDlgItem(IDC_STORAGE_EDIT_SIZE);
  if (!CHECK(label) || !CHECK(edit)) return;
  CRect page;
  GetWindowRect(&page);
  CRect labelRect;
  label->GetWindowRect(&labelRect);
  labelRect.OffsetRect(-page.left, -page.top);
  CRect editRect;
  edit->GetWindowRect(&editRect);
  editRect.OffsetRect(-page.left, -page.top);
  HDC dc = ::GetDC(edit->m_hWnd);
  if (!dc) return;
  const HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE digits{};
  ::GetTextExtentPoint32W(dc, L"4294967295", 10, &digits);
  const std::wstring caption = WindowText(label);
  SIZE text{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit->m_hWnd, dc);
  // The largest size in the page's own font, with the insets, the caret and the border: where the
  // label leaves that room a card's size is drawn like the rest of the page, elsewhere FitSizeText
  // takes a smaller font for what the edit gets.
  const int need = static_cast<int>(digits.cx) + 2 * kEditInset + 1 + 2;
  if (editRect.Width() >= need) return;
  // The label gives up what it does not need, the gap before the edit kept.
  RECT gap{0, 0, 10, 0};
  CHECK_API(::MapDialogRect(m_hWnd, &gap));
  const int left = std::max<int>(labelRect.left + text.cx + gap.right, editRect.right - need);
  if (left >= editRect.left) return;
  edit->SetWindowPos(nullptr, left, editRect.top, editRect.right - left, editRect.Height(), SWP_NOZORDER);
  label->SetWindowPos(nullptr, labelRect.left, labelRect.top, left - gap.right - labelRect.left, labelRect.Height(),
                      SWP_NOZORDER);
}

void RegisterStoragePageTemplate() {
  using namespace settings_templates;
  ce::DialogTemplate storage = PageTemplate();
  storage.items = {
      Item(L"STATIC", IDC_STORAGE_STATIC_SIZE, kLabel, 10, 107, 220, 40, L"Storage Size:"),
      // Two arrows high, each of them a finger's size.
      Item(L"EDIT", IDC_STORAGE_EDIT_SIZE, WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_BORDER | ES_NUMBER | ES_RIGHT,
           240, 95, 120, 52),
      // Where the re-layout puts them: the up-down control right of the edit, the unit after it
      // (level with the edit's text). The edit grows by half the page's change, so on a 400-pixel
      // page the unit still fits.
      Item(UPDOWN_CLASS, IDC_STORAGE_SPIN_SIZE, WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT, 360, 95, 30, 52),
      Item(L"STATIC", IDC_STORAGE_STATIC_UNIT, kLabel | SS_CENTERIMAGE, 390, 97, 40, 52, L"MB"),
      // The allocated size follows the right edge; the used label keeps the room left of it.
      Item(L"STATIC", IDC_STORAGE_STATIC_USED, kLabel, 10, 151, 190, 30, L"Storage Used:"),
      Item(L"STATIC", IDC_STORAGE_STATIC_ALLOCATED, kLabel | SS_RIGHT, 290, 151, 180, 30, L" MB"),
      Item(PROGRESS_CLASS, IDC_STORAGE_PROGRESS, WS_VISIBLE | WS_BORDER, 10, 185, 460, 26),
      Item(L"STATIC", IDC_STORAGE_STATIC_LOCATION, kLabel, 10, 215, 460, 30, L"Storage Location:"),
      Item(L"BUTTON", IDC_STORAGE_BUTTON_LOCATION, kButton | WS_GROUP, 10, 249, 460, 44),
  };
  ce::RegisterDialogTemplate(IDD_SETTINGS_STORAGE, storage);
}
