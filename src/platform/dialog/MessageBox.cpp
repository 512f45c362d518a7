// Message boxes: a modal dialog made for the text, the caption and the buttons of the box type,
// and the hook that lets a test answer them.
#include "DialogState.h"
#include "MessageBoxIcon.h"

#include <ce/device.h>
#include <ce/screen.h>
#include <ce/shell.h>

#include <algorithm>
#include <mutex>

namespace {

// The box's measures on a 240-pixel screen; a larger screen has them times its metric scale.
constexpr int kMargin = 8;
constexpr int kCaptionHeight = 20;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 4;
constexpr int kIconSize = 32;
constexpr int kMaxWidth = 224;
constexpr int kMinTextHeight = 16;

int Scaled(int pixels) { return pixels * ce::screen::GetMetricScale(); }

struct Hook {
  std::mutex lock;  // guards hook; set by tests on any thread, read by MessageBoxW
  ce::MessageBoxHook hook;
};

Hook& GetHook() {
  static Hook hook;
  return hook;
}

struct BoxButton {
  int id;
  const wchar_t* text;
};

std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}};
    default:
      return {{IDOK, L"OK"}};
  }
}

// What the box's procedure needs; lives on MessageBoxW's stack for the length of the box.
struct Box {
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
  std::vector<BoxButton> buttons;
  int defaultId = IDOK;
  RECT textRect{};
  RECT iconRect{};  // empty for a type without an icon
};

bool HasButton(const Box& box, int id) {
  for (const BoxButton& b : box.buttons) {
    if (b.id == id) return true;
  }
  return false;
}

// What Escape answers: Cancel where the box has it, OK where OK is its only button, else nothing (0).
int EscapeAnswer(const Box& box) {
  if (HasButton(box, IDCANCEL)) return IDCANCEL;
  if (box.buttons.size() == 1 && box.buttons[0].id == IDOK) return IDOK;
  return 0;
}

void Paint(HWND dialog, const Box& box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(dialog, &client);
  const int captionHeight = Scaled(kCaptionHeight), margin = Scaled(kMargin);
  RECT band{0, 0, client.right, captionHeight};
  HBRUSH bandBrush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  FillRect(dc, &band, bandBrush);
  DeleteObject(bandBrush);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  RECT captionRect{margin / 2, 0, client.right - margin / 2, captionHeight};
  DrawTextW(dc, box.caption.c_str(), -1, &captionRect, DT_SINGLELINE | DT_VCENTER);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT textRect = box.textRect;
  DrawTextW(dc, box.text.c_str(), -1, &textRect, DT_WORDBREAK | DT_EXPANDTABS);
  SelectObject(dc, oldFont);
  ce::dialog::DrawBoxIcon(dc, box.type, box.iconRect);
  // The box's frame (the window system draws none): without it a box over a page of the same
  // face colour runs into the page's labels and frames.
  HBRUSH frameBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FrameRect(dc, &client, frameBrush);
  DeleteObject(frameBrush);
  EndPaint(dialog, &ps);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto* box = reinterpret_cast<Box*>(lParam);
      SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(box->defaultId), 0);
      if (HWND button = GetDlgItem(dialog, box->defaultId)) ce::dialog::SetDialogFocus(dialog, button);
      return FALSE;
    }
    case WM_COMMAND: {
      auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (!box) return FALSE;
      int id = LOWORD(wParam);
      if (HasButton(*box, id)) {
        EndDialog(dialog, id);
      } else if (id == IDCANCEL && EscapeAnswer(*box) == IDOK) {
        EndDialog(dialog, IDOK);  // Escape closes a box that has only OK
      }
      return TRUE;
    }
    case WM_PAINT: {
      auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (!box) return FALSE;
      Paint(dialog, *box);
      return TRUE;
    }
  }
  return FALSE;
}

RECT WorkArea() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return area;
}

// The box's template: as wide as the work area allows, as high as the text (and the icon) needs,
// centred; the icon left of the text.
ce::DialogTemplate Layout(Box* box) {
  RECT area = WorkArea();
  int areaWidth = area.right - area.left;
  int areaHeight = area.bottom - area.top;
  const int margin = Scaled(kMargin), captionHeight = Scaled(kCaptionHeight), buttonWidth = Scaled(kButtonWidth),
            buttonHeight = Scaled(kButtonHeight), buttonGap = Scaled(kButtonGap);
  int count = static_cast<int>(box->buttons.size());
  int rowWidth = count * buttonWidth + (count - 1) * buttonGap;
  int width = std::max(std::min(areaWidth - 2 * margin, Scaled(kMaxWidth)), rowWidth + 2 * margin);

  const int top = captionHeight + margin;
  const int icon = ce::dialog::HasBoxIcon(box->type) ? Scaled(kIconSize) : 0;
  const int textLeft = icon ? 2 * margin + icon : margin;
  RECT measure{textLeft, top, width - margin, top};
  HDC dc = GetDC(nullptr);
  if (dc) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DrawTextW(dc, box->text.c_str(), -1, &measure, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
  }
  const int minText = std::max(Scaled(kMinTextHeight), icon);
  const int measured = static_cast<int>(measure.bottom - measure.top);
  int textHeight = std::max(measured, minText);
  int maxText = areaHeight - captionHeight - buttonHeight - 4 * margin;
  textHeight = std::min(textHeight, std::max(maxText, minText));
  // Text shorter than the icon stands in the middle of the icon's height.
  const int textTop = top + std::max(0, std::min(icon, textHeight) - measured) / 2;
  box->textRect = RECT{textLeft, textTop, width - margin, top + textHeight};
  box->iconRect = icon ? RECT{margin, top, margin + icon, top + icon} : RECT{};
  int height = top + textHeight + margin + buttonHeight + margin;

  ce::DialogTemplate t;
  // No button class is no reason to lose the answer: Enter and Escape still reach the box.
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_NOFAILCREATE;
  t.exStyle = (box->type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  t.cx = width;
  t.cy = height;
  t.x = area.left + (areaWidth - width) / 2;
  t.y = area.top + std::max((areaHeight - height) / 2, 0);
  t.caption = box->caption;
  int x = (width - rowWidth) / 2;
  int y = height - margin - buttonHeight;
  for (int i = 0; i < count; ++i) {
    ce::DialogItem item;
    item.className = L"BUTTON";
    item.text = box->buttons[static_cast<size_t>(i)].text;
    item.id = box->buttons[static_cast<size_t>(i)].id;
    item.style = WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                 (item.id == box->defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    item.x = x + i * (buttonWidth + buttonGap);
    item.y = y;
    item.cx = buttonWidth;
    item.cy = buttonHeight;
    t.items.push_back(item);
  }
  return t;
}

}  // namespace

namespace ce {

void SetMessageBoxHook(MessageBoxHook hook) {
  Hook& h = GetHook();
  std::lock_guard<std::mutex> guard(h.lock);
  h.hook = std::move(hook);
}

}  // namespace ce

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  ce::MessageBoxHook hook;
  {
    Hook& h = GetHook();
    std::lock_guard<std::mutex> guard(h.lock);
    hook = h.hook;
  }
  Box box;
  box.text = text ? text : L"";
  box.caption = caption ? caption : L"Error";
  box.type = type;
  if (hook) {
    ce::MessageBoxCall call;
    call.owner = owner;
    call.text = box.text;
    call.caption = box.caption;
    call.type = type;
    int answer = hook(call);
    if (answer != 0) return answer;
  }
  box.buttons = ButtonsOf(type);
  size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  box.defaultId = box.buttons[defaultIndex < box.buttons.size() ? defaultIndex : 0].id;
  ce::DialogTemplate t = Layout(&box);
  HWND dialog = ce::dialog::CreateModal(nullptr, t, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
  if (!dialog) return 0;
  INT_PTR result = ce::dialog::RunModalLoop(dialog, owner, MSGF_MESSAGEBOX);
  // 0: a quit ended the loop (and was posted again for the loops outside). Nobody answered, so
  // the box answers as Escape would: a caller that tests for Cancel must not read "go ahead".
  if (result == 0) return EscapeAnswer(box);
  return result > 0 ? static_cast<int>(result) : 0;
}
