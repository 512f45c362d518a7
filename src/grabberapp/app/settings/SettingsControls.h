// The controls every settings page reads and writes: check boxes, and choice lists (drop-down
// combo boxes whose items each stand for one stored value).
//
// A stored value that no item of its list stands for is shown as an extra last item bearing the
// stored text, and kept: while that item is selected the page writes nothing for the list, so the
// setting stays byte for byte as it was unless the user picks another item. UI thread only.
#pragma once

#include <ce/types.h>

#include <span>
#include <string>
#include <vector>

namespace settings_controls {

// An item of a fixed list: its translation key, the English default and the number it stands for.
struct NumberChoice {
  const char* key;
  const char* text;
  int value;
};
// The translated texts and the numbers of a table, in table order.
[[nodiscard]] std::vector<std::wstring> ChoiceTexts(std::span<const NumberChoice> items);
[[nodiscard]] std::vector<int> ChoiceValues(std::span<const NumberChoice> items);

[[nodiscard]] bool IsChecked(HWND button);
void SetChecked(HWND button, bool checked);

// Replaces the list's items by these texts; item i stands for value i of the caller's table.
void FillChoices(HWND combo, const std::vector<std::wstring>& texts);

// Selects the item whose value the setting holds. Numbers are compared as the typed settings read
// them (the setting read as an int with the default); a missing setting selects the default's item.
void SelectNumber(HWND combo, const std::vector<int>& values, const char* path, int defaultValue);
// Texts are compared exactly (same length, same bytes); an empty one (nothing stored) selects the
// first item.
void SelectText(HWND combo, const std::vector<std::string>& values, const std::string& stored);

// Selection of a list whose extra item (the kept stored value) is selected.
inline constexpr int kKeptValue = -2;
// The index of the selected item in the caller's table; kKeptValue for the extra item, -1 when
// nothing is selected. Only an index is written.
[[nodiscard]] int Selection(HWND combo);

}  // namespace settings_controls
