// Message maps: a class's table of the messages it handles, each entry with a typed handler.
//
// A class declares DECLARE_MESSAGE_MAP() and defines its table in one source file:
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_WM_SIZE()
//     ON_BN_CLICKED(1000, &CMyDlg::OnRecord)
//     ON_MESSAGE(WM_USER + 0x73, &CMyDlg::OnTrayNotify)
//   END_MESSAGE_MAP()
//
// Handlers with an argument are named as pointers to members (&Class::Handler); the ON_WM_xxx
// entries call the class's OnXxx of the fixed signature. A message looks through the class's own
// table first, then the tables of its bases; the first entry that matches handles it. Tables are
// built at their first use and never change.
#pragma once

#include <ce/types.h>

class CCmdTarget;

// Calls the entry's handler for one message; returns FALSE when the handler declined it (the
// _EX reflection entries), so the message goes on as if no entry had matched.
// The message is the one the window got (a WM_CTLCOLORxxx for the WM_CTLCOLOR entries).
typedef BOOL (*AFX_PMSG)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // the window message (WM_COMMAND, WM_NOTIFY, a reflected one, ...)
  UINT nCode;     // the notification code for commands and notifications, else 0
  UINT nID;       // the first and last control id for commands and notifications, else 0
  UINT nLastID;
  AFX_PMSG pfn;   // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root of the hierarchy
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages reflected to the control that sent them carry this offset in the control's table.
#define WM_REFLECT_BASE 0xBC00
// The WM_CTLCOLORxxx messages share one table message; the handler gets the CTLCOLOR_ kind.
#define WM_CTLCOLOR 0x0019
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

#define afx_msg

// The root of every class with a message map.
class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // The first entry of this object's tables (own class first) for the message, code and id, or
  // null. Commands and notifications match code and id range; other messages match the message.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
  // Calls the handlers that match, most derived first, until one takes the message.
  // tableMessage is the entry's message (WM_CTLCOLOR, a reflected one), message the one the
  // window got.
  BOOL DispatchMapEntry(UINT tableMessage, UINT code, UINT id, UINT message, WPARAM wParam,
                        LPARAM lParam, LRESULT* result);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP* GetThisMessageMap();   \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                              \
  { 0, 0, 0, 0, nullptr }                                                              \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, messageEntries}; \
  return &messageMap;                                                                  \
  }

// A handler thunk: self is the target as the map's class, m the message, w and l its
// parameters, r the result.
#define AFX_MSG_THUNK(...)                                                          \
  [](CCmdTarget* t, UINT m, WPARAM w, LPARAM l, LRESULT* r) -> BOOL {               \
    [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(t);                  \
    (void)m; (void)w; (void)l; (void)r;                                             \
    __VA_ARGS__;                                                                    \
    return TRUE;                                                                    \
  }

// ---- General messages: handler LRESULT fn(WPARAM, LPARAM) --------------------------------------
#define ON_MESSAGE(message, memberFxn) \
  {(UINT)(message), 0, 0, 0, AFX_MSG_THUNK(*r = (self->*(memberFxn))(w, l))},

// ---- Commands: handler void fn() ----------------------------------------------------------
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, 0, (UINT)(id), (UINT)(id), AFX_MSG_THUNK((self->*(memberFxn))())},
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), AFX_MSG_THUNK((self->*(memberFxn))())},
// Handler void fn(UINT id) for every id from first to last.
#define ON_CONTROL_RANGE(code, firstId, lastId, memberFxn)              \
  {WM_COMMAND, (UINT)(code), (UINT)(firstId), (UINT)(lastId),           \
   AFX_MSG_THUNK((self->*(memberFxn))((UINT)LOWORD(w)))},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)

// ---- Notifications: handler void fn(NMHDR*, LRESULT*) --------------------------------------
#define ON_NOTIFY(code, id, memberFxn)                                         \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id),                            \
   AFX_MSG_THUNK((self->*(memberFxn))(reinterpret_cast<NMHDR*>(l), r))},
// Handler void fn(UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY_RANGE(code, firstId, lastId, memberFxn)                      \
  {WM_NOTIFY, (UINT)(code), (UINT)(firstId), (UINT)(lastId),                   \
   AFX_MSG_THUNK((self->*(memberFxn))((UINT)reinterpret_cast<NMHDR*>(l)->idFrom, \
                                      reinterpret_cast<NMHDR*>(l), r))},

// ---- Reflected to the control that sent them (in the control's own table) ---------------------
// The parent sees the message too only through the _EX forms, when their handler returns FALSE.
#define ON_CONTROL_REFLECT(code, memberFxn) \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0, AFX_MSG_THUNK((self->*(memberFxn))())},
// Handler BOOL fn(): TRUE keeps the message from the parent.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)              \
  {WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0,       \
   AFX_MSG_THUNK(return (self->*(memberFxn))())},
#define ON_NOTIFY_REFLECT(code, memberFxn)                  \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,        \
   AFX_MSG_THUNK((self->*(memberFxn))(reinterpret_cast<NMHDR*>(l), r))},
// Handler BOOL fn(NMHDR*, LRESULT*): TRUE keeps the notification from the parent.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)               \
  {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0,        \
   AFX_MSG_THUNK(return (self->*(memberFxn))(reinterpret_cast<NMHDR*>(l), r))},
// HBRUSH CtlColor(CDC*, UINT nCtlColor); a null brush lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT()                                                  \
  {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                        \
   AFX_MSG_THUNK(HBRUSH brush = self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(w)), \
                                               m - WM_CTLCOLORMSGBOX);            \
                 if (!brush) return FALSE; *r = reinterpret_cast<LRESULT>(brush))},

// ---- Window messages: the handler is the class's OnXxx of the fixed signature -----------------
#define ON_WM_CREATE() \
  {WM_CREATE, 0, 0, 0, AFX_MSG_THUNK(*r = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l)))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_MSG_THUNK(self->OnDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_MSG_THUNK(self->OnClose())},
#define ON_WM_SIZE() \
  {WM_SIZE, 0, 0, 0, AFX_MSG_THUNK(self->OnSize((UINT)w, (int)LOWORD(l), (int)HIWORD(l)))},
#define ON_WM_MOVE() \
  {WM_MOVE, 0, 0, 0, AFX_MSG_THUNK(self->OnMove(GET_X_LPARAM(l), GET_Y_LPARAM(l)))},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AFX_MSG_THUNK(self->OnTimer((UINT_PTR)w))},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_MSG_THUNK(self->OnPaint())},
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, \
   AFX_MSG_THUNK(*r = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w))))},
#define ON_WM_SHOWWINDOW() \
  {WM_SHOWWINDOW, 0, 0, 0, AFX_MSG_THUNK(self->OnShowWindow((BOOL)w, (UINT)l))},
#define ON_WM_ACTIVATE()                                                                   \
  {WM_ACTIVATE, 0, 0, 0,                                                                   \
   AFX_MSG_THUNK(self->OnActivate((UINT)LOWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)), \
                                  (BOOL)HIWORD(w)))},
#define ON_WM_ENABLE() {WM_ENABLE, 0, 0, 0, AFX_MSG_THUNK(self->OnEnable((BOOL)w))},
#define ON_WM_CANCELMODE() {WM_CANCELMODE, 0, 0, 0, AFX_MSG_THUNK(self->OnCancelMode())},
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, 0, 0, 0, AFX_MSG_THUNK(self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w))))},
#define ON_WM_KILLFOCUS() \
  {WM_KILLFOCUS, 0, 0, 0, AFX_MSG_THUNK(self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w))))},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, AFX_MSG_THUNK(*r = self->OnGetDlgCode())},
#define ON_WM_SETCURSOR()                                                                    \
  {WM_SETCURSOR, 0, 0, 0,                                                                    \
   AFX_MSG_THUNK(*r = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(w)),         \
                                        (UINT)LOWORD(l), (UINT)HIWORD(l)))},
// HBRUSH OnCtlColor(CDC*, CWnd* control, UINT nCtlColor).
#define ON_WM_CTLCOLOR()                                                                      \
  {WM_CTLCOLOR, 0, 0, 0,                                                                      \
   AFX_MSG_THUNK(*r = reinterpret_cast<LRESULT>(                                           \
                     self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(w)),              \
                                      CWnd::FromHandle(reinterpret_cast<HWND>(l)),            \
                                      m - WM_CTLCOLORMSGBOX)))},
#define AFX_MOUSE_ENTRY(message, fn) \
  {message, 0, 0, 0, AFX_MSG_THUNK(self->fn((UINT)w, CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))))},
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define AFX_KEY_ENTRY(message, fn) \
  {message, 0, 0, 0, AFX_MSG_THUNK(self->fn((UINT)w, (UINT)LOWORD(l), (UINT)HIWORD(l)))},
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
