// The program's string table for LoadString; resources add their strings at start-up.
#include <ce/kernel.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Texts are never freed, not even when replaced: LoadString with size 0 hands out pointers into them.
struct StringTable {
  StringTable() { Add(141, L"v.2.3.2"); }
  void Add(UINT id, const wchar_t* text) {
    kept.push_back(std::make_unique<const std::wstring>(text));
    texts[id] = kept.back().get();
  }
  std::mutex lock;  // guards texts and kept
  std::map<UINT, const std::wstring*> texts;
  std::vector<std::unique_ptr<const std::wstring>> kept;
};

StringTable& Table() {
  static auto* table = new StringTable;
  return *table;
}

}  // namespace

namespace ce {
void RegisterString(UINT id, const wchar_t* text) {
  StringTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  table.Add(id, text ? text : L"");
}
}  // namespace ce

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  StringTable& table = Table();
  const std::wstring* text = nullptr;
  {
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.texts.find(id);
    if (it != table.texts.end()) text = it->second;
  }
  if (!text || text->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  if (size == 0) {
    *reinterpret_cast<const wchar_t**>(buffer) = text->c_str();
    return int(text->size());
  }
  size_t n = text->size() < size_t(size - 1) ? text->size() : size_t(size - 1);
  text->copy(buffer, n);
  buffer[n] = 0;
  return int(n);
}
