// The handle maps: permanent objects (attached windows) for the whole process, temporary ones
// per thread.
#include "WndState.h"

#include <ce/kernel.h>
#include <ce/mfc/CButton.h>
#include <ce/mfc/CWnd.h>

#include <cwctype>

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// Guards the permanent map: objects attach and detach on their windows' threads, while
// FromHandlePermanent may be asked from any thread.
std::mutex& PermanentLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<HWND, CWnd*>& Permanent() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Temporary objects of this thread, freed by DeleteTempMap (CWinThread::OnIdle) or the thread's
// end. A temporary never owns its window.
struct TempWnds {
  std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  ~TempWnds() { Clear(); }
  void Clear() {
    for (auto& [hwnd, wnd] : map) wnd->m_hWnd = nullptr;
    map.clear();
  }
};
thread_local TempWnds t_temps;

}  // namespace

namespace mfc_detail {

bool EnterPermanent(HWND hwnd, CWnd* wnd) {
  std::lock_guard<std::mutex> guard(PermanentLock());
  return Permanent().emplace(hwnd, wnd).second;
}

void RemovePermanent(HWND hwnd, CWnd* wnd) {
  std::lock_guard<std::mutex> guard(PermanentLock());
  auto it = Permanent().find(hwnd);
  if (it != Permanent().end() && it->second == wnd) Permanent().erase(it);
}

}  // namespace mfc_detail

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> guard(PermanentLock());
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

namespace {
bool IsButtonClass(HWND hwnd) {
  wchar_t name[16] = {};
  if (::GetClassNameW(hwnd, name, 16) <= 0) return false;
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return std::wstring_view(name) == L"BUTTON";
}
}  // namespace

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
  // A button's temporary is a CButton, so that the usual cast of GetDlgItem's answer holds.
  const bool button = IsButtonClass(hwnd);
  std::unique_ptr<CWnd>& temp = t_temps.map[hwnd];
  if (temp && (dynamic_cast<CButton*>(temp.get()) != nullptr) != button) {
    temp->m_hWnd = nullptr;  // the handle now names another kind of window
    temp.reset();
  }
  if (!temp) temp = button ? std::make_unique<CButton>() : std::make_unique<CWnd>();
  temp->m_hWnd = hwnd;
  return temp.get();
}

void CWnd::DeleteTempMap() { t_temps.Clear(); }

BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || !::IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!mfc_detail::EnterPermanent(hwnd, this)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) mfc_detail::RemovePermanent(hwnd, this);
  m_hWnd = nullptr;
  return hwnd;
}
