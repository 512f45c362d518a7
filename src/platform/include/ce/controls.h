// The standard controls of the window system: buttons (push, default, owner-draw, check boxes,
// radio buttons), statics (text and bitmap), the single-line edit, the list box and the
// drop-down-list combo box. Their classes are registered by ce::RegisterStandardControls (the
// dialog manager and InitCommonControls call it).
//
// Every control is a child window that tells its parent what happened with WM_COMMAND
// (wParam = MAKEWPARAM(id, notification), lParam = the control) or, for an owner-drawn button, asks
// it to draw with WM_DRAWITEM. Before painting, a control asks its parent for the colours with
// WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT or WM_CTLCOLORLISTBOX (wParam = the DC,
// lParam = the control); a non-null brush from the parent paints the background, 0 keeps the
// control's own look. WM_SETFONT/WM_GETFONT choose the font (DEFAULT_GUI_FONT until one is set).
// Controls answer WM_GETDLGCODE as the dialog manager expects.
#pragma once

#include <ce/gdi.h>
#include <ce/types.h>
#include <ce/user.h>

// ---- Class names ---------------------------------------------------------------------------
#define WC_BUTTONW L"BUTTON"
#define WC_STATICW L"STATIC"
#define WC_EDITW L"EDIT"
#define WC_LISTBOXW L"LISTBOX"
#define WC_COMBOBOXW L"COMBOBOX"
#define WC_BUTTON WC_BUTTONW
#define WC_STATIC WC_STATICW
#define WC_EDIT WC_EDITW
#define WC_LISTBOX WC_LISTBOXW
#define WC_COMBOBOX WC_COMBOBOXW
// The drop-down list of a combo box (a pop-up window the combo box makes).
#define WC_COMBOLBOXW L"ComboLBox"


// ---- Buttons -------------------------------------------------------------------------------
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L

// BM_GETCHECK: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. BM_SETCHECK (check): check boxes
// and radio buttons only. BM_GETSTATE: the check state | BST_PUSHED | BST_FOCUS. BM_SETSTATE
// (pushed): the highlight a press shows. BM_SETSTYLE (style, redraw): replaces the button style's
// low word (the default frame of a push button comes and goes with BS_DEFPUSHBUTTON). BM_CLICK: a
// press and release (the auto buttons change their check, the parent gets BN_CLICKED).
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// WM_COMMAND notifications. BN_SETFOCUS and BN_KILLFOCUS only with BS_NOTIFY.
#define BN_CLICKED 0
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---- Owner draw ----------------------------------------------------------------------------
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5

// What changed: the whole item (WM_PAINT), the pressed state, the focus.
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004

#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020

// WM_DRAWITEM: wParam = the control id, lParam = this structure. hDC draws on the control in its
// client coordinates and is valid only during the message.
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

// ---- Statics -------------------------------------------------------------------------------
// SS_LEFT, SS_CENTER and SS_RIGHT wrap words; SS_LEFTNOWORDWRAP keeps one line. SS_BITMAP takes
// its image from its window text, a resource ordinal ("#184", or 0xFFFF followed by the ordinal)
// loaded from the creation's instance; the control takes the bitmap's size unless SS_CENTERIMAGE,
// which centres the bitmap in the control as it stands.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_BITMAP 0x0000000EL
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L

// STM_SETIMAGE (IMAGE_BITMAP, bitmap): returns the previous image. The control does not own
// an image given this way; one it loaded from its text it deletes when it is destroyed.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
// With SS_NOTIFY.
#define STN_CLICKED 0

// ---- Edit (single line) --------------------------------------------------------------------
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

// EM_GETSEL (DWORD* start, DWORD* end): returns MAKELONG(start, end). EM_SETSEL (start, end):
// end -1 = the end of the text, start -1 = no selection. EM_REPLACESEL (undo, text).
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2

// EN_CHANGE follows every change of the text: typing, EM_REPLACESEL and WM_SETTEXT.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300

// ---- List box ------------------------------------------------------------------------------
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_HASSTRINGS 0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2

// With LBS_NOTIFY, for the user's changes only (never for LB_SETCURSEL).
#define LBN_SELCHANGE 1
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- Combo box (drop-down list) ------------------------------------------------------------
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

// The user's choices only (never for CB_SETCURSEL). Choosing an item in the open list sends
// CBN_SELENDOK, CBN_CLOSEUP, then CBN_SELCHANGE when the selection changed; closing it
// otherwise CBN_SELENDCANCEL and CBN_CLOSEUP. The arrow keys on the closed box send CBN_SELCHANGE.
#define CBN_SELCHANGE 1
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

namespace ce {
// Registers the classes of the standard controls (BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX,
// ComboLBox) and of the common controls (<ce/commctrl.h>). Idempotent and thread-safe: a class
// that is already there is kept, one that went (a window-system reset) is registered again.
// FALSE when a class could not be registered.
BOOL RegisterStandardControls();
}  // namespace ce
