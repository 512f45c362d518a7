// CDC: device-context objects and the thread's temporary ones.
#include <ce/mfc/CDC.h>

#include <memory>
#include <unordered_map>

namespace {
// Temporary objects of this thread; a temporary never deletes its DC.
struct TempDCs {
  // One temporary object per HDC on this thread; later FromHandle calls with the same handle reuse
  // it until Clear runs.
  std::unordered_map<HDC, std::unique_ptr<CDC>> map;
  ~TempDCs() { Clear(); }
  void Clear() {
    // Detaching first leaves owned_ false, so ~CDC does not delete a DC that the temporary only
    // borrowed.
    for (auto& [hdc, dc] : map) dc->Detach();
    map.clear();
  }
};
thread_local TempDCs t_tempDCs;
}  // namespace

CDC::~CDC() {
  // Only a DC made by CreateCompatibleDC is owned; attached and temporary DCs are left to whoever
  // made them.
  if (owned_) DeleteDC();
}

CDC* CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  // The first lookup of a handle adds an empty slot; pointers returned here dangle after
  // DeleteTempMap.
  std::unique_ptr<CDC>& temp = t_tempDCs.map[hdc];
  if (!temp) temp = std::make_unique<CDC>();
  temp->m_hDC = hdc;
  return temp.get();
}

void CDC::DeleteTempMap() { t_tempDCs.Clear(); }

BOOL CDC::Attach(HDC hdc) {
  if (!hdc || m_hDC) return FALSE;
  m_hDC = hdc;
  owned_ = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC hdc = m_hDC;
  m_hDC = nullptr;
  owned_ = false;
  return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* other) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(other ? other->m_hDC : nullptr);
  // Ownership is taken only when creation succeeded, so a failed call leaves nothing for the
  // destructor to delete.
  owned_ = m_hDC != nullptr;
  return m_hDC ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  BOOL deleted = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  owned_ = false;
  return deleted;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  // The background colour set above stays on the DC after this call.
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
  RECT rect{x, y, x + width, y + height};
  FillSolidRect(&rect, color);
}

POINT CDC::MoveTo(int x, int y) {
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}
