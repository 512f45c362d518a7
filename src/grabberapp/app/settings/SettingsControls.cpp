// Check boxes and choice lists of the settings pages; the extra item of a kept stored value is
// told from the table's items by its item data.
#include "SettingsControls.h"

#include <ce/controls.h>
#include <ce/user.h>

#include "Config.h"
#include "Language.h"
#include "Util.h"

namespace settings_controls {

namespace {

// Item data of the extra item; the table's items keep the default 0.
constexpr LRESULT kStoredItem = 1;

// Drops the extra item of an earlier showing: the stored value may have changed since.
void DropStoredItem(HWND combo) {
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (count > 0 && ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(count - 1), 0) == kStoredItem)
    ::SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(count - 1), 0);
}

// Selects item `index` of the table, or shows the stored text as the extra item when it is -1.
void Show(HWND combo, int index, const std::string& stored) {
  if (index >= 0) {
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return;
  }
  const std::wstring text = Util::Utf8ToApiString(stored);
  const LRESULT at = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (at < 0) return;
  ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), kStoredItem);
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

}  // namespace

std::vector<std::wstring> ChoiceTexts(std::span<const NumberChoice> items) {
  std::vector<std::wstring> texts;
  for (const NumberChoice& item : items)
    texts.push_back(Language::GetInstance()->Translate(item.key, Util::Utf8ToApiString(item.text)));
  return texts;
}

std::vector<int> ChoiceValues(std::span<const NumberChoice> items) {
  std::vector<int> values;
  for (const NumberChoice& item : items) values.push_back(item.value);
  return values;
}

bool IsChecked(HWND button) { return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND button, bool checked) {
  ::SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void FillChoices(HWND combo, const std::vector<std::wstring>& texts) {
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& text : texts)
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectNumber(HWND combo, const std::vector<int>& values, const char* path, int defaultValue) {
  DropStoredItem(combo);
  const int value = GetConfigValue(path, defaultValue);
  int index = -1;
  for (size_t i = 0; i < values.size() && index < 0; ++i)
    if (values[i] == value) index = static_cast<int>(i);
  Show(combo, index, index < 0 ? GetConfigValue(path, Util::StringUtil::format("%d", defaultValue)) : "");
}

void SelectText(HWND combo, const std::vector<std::string>& values, const std::string& stored) {
  DropStoredItem(combo);
  int index = stored.empty() ? 0 : -1;
  for (size_t i = 0; i < values.size() && index < 0; ++i)
    if (values[i] == stored) index = static_cast<int>(i);
  if (index >= static_cast<int>(values.size())) index = static_cast<int>(values.size()) - 1;
  if (index < 0 && stored.empty()) return;  // an empty table and nothing stored: nothing to show
  Show(combo, index, stored);
}

int Selection(HWND combo) {
  const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return -1;
  if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0) == kStoredItem) return kKeptValue;
  return static_cast<int>(sel);
}

}  // namespace settings_controls
