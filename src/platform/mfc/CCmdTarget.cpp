// Message-map search: the class's own table first, then its bases' tables.
#include <ce/mfc/MessageMap.h>
#include <ce/user.h>

namespace {
// WM_COMMAND and WM_NOTIFY entries match on a range of control IDs; for any other message the ID
// is not compared.
bool IsCommandTable(UINT message) { return message == WM_COMMAND || message == WM_NOTIFY; }
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root table holds only the terminator entry (null pfn) and has no base, so every search up
  // the class chain ends here.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  const bool idRange = IsCommandTable(message);
  // The derived class's table is searched before its bases' tables, and the first matching entry
  // wins, so a derived entry hides a base entry for the same message, code and ID.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (e->nMessage != message || e->nCode != code) continue;
      if (idRange && (id < e->nID || id > e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::DispatchMapEntry(UINT tableMessage, UINT code, UINT id, UINT message, WPARAM wParam,
                                  LPARAM lParam, LRESULT* result) {
  // The table is searched by tableMessage, but the handler receives message; a null result pointer
  // is replaced by a local so handlers can always write to it.
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(tableMessage, code, id);
  if (!entry) return FALSE;
  LRESULT local = 0;
  return entry->pfn(this, message, wParam, lParam, result ? result : &local);
}
