// The on-video bitmap buttons, their maps along the window's edges, and the two sets of buttons a
// recording and a playback show.
#include <ce/gdi.h>
#include <ce/kernel.h>
#include <ce/user.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "CFileReader.h"
#include "Log.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"
#include "WaitCursor.h"

namespace {

// The one memory DC every button selects its bitmap into while it is painted; made with the first
// button and deleted with the last one (UI thread only).
class SharedButtonDC {
 public:
  void Acquire() {
    if (m_users++ == 0) m_dc = CreateCompatibleDC(nullptr);
  }
  void Release() {
    if (--m_users == 0 && m_dc) {
      CHECK_API(DeleteDC(m_dc));
      m_dc = nullptr;
    }
  }
  HDC getHDC() const { return m_dc; }

 private:
  int m_users = 0;
  HDC m_dc = nullptr;
};

SharedButtonDC _hdc;

void OnStopButton() {
  WaitCursor wait;
  StopRoutine();
}
void OnHideButton() {
  WaitCursor wait;
  HideRoutineWindow();
}
// Each tap on a step button steps: a playing reader is paused first.
void OnStepBackButton() {
  if (fileReader) fileReader->SetPlaying(false);
  StepPlayback(false);
}
void OnStepForwardButton() {
  if (fileReader) fileReader->SetPlaying(false);
  StepPlayback(true);
}

// Every button of both sizes; built at the first use (after the pictures are registered) and kept
// until the program ends.
struct OnVideoButtons {
  struct Pair {
    CBtn small;
    CBtn large;
    Pair(int smallId, int largeId, CBtn::Click click) : small(smallId, click), large(largeId, click) {}
    CBtn& InUse() { return largeLayout ? large : small; }
  };
  Pair stop{IDB_STOP, IDB_STOP_L, &OnStopButton};
  Pair hide{IDB_HIDE, IDB_HIDE_L, &OnHideButton};
  Pair previewOff{IDB_PREVIEW_OFF, IDB_PREVIEW_OFF_L, &OnPreviewOffButton};
  Pair previewOn{IDB_PREVIEW_ON, IDB_PREVIEW_ON_L, &OnPreviewOnButton};
  Pair cancel{IDB_CANCEL, IDB_CANCEL_L, &StopRoutine};
  Pair accept{IDB_ACCEPT, IDB_ACCEPT_L, &AcceptSelection};
  Pair stepBack{IDB_STEP_BACK, IDB_STEP_BACK_L, &OnStepBackButton};
  Pair stepForward{IDB_STEP_FORWARD, IDB_STEP_FORWARD_L, &OnStepForwardButton};
  Pair markStart{IDB_MARK_START, IDB_MARK_START_L, &SetMarkStart};
  Pair markEnd{IDB_MARK_END, IDB_MARK_END_L, &SetMarkEnd};
  Pair play{IDB_PLAY, IDB_PLAY_L, &StartPlayback};
  Pair pause{IDB_PAUSE, IDB_PAUSE_L, &PausePlayback};
};

OnVideoButtons& Buttons() {
  static OnVideoButtons* buttons = [] {
    RegisterButtonPictures();
    return new OnVideoButtons();  // kept for the program run, like the pictures
  }();
  return *buttons;
}

// Half of a non-negative extent, as the layout rule halves it (a shift of the unsigned value).
int Half(int value) { return static_cast<int>(static_cast<unsigned>(value) >> 1); }

}  // namespace

BtnMap recordingMap;
BtnMap playbackMap;
double markStart = -1.0;
double markEnd = -1.0;

// ---- CBtn ----------------------------------------------------------------------------------------

CBtn::CBtn(int id, Click onClick) : click(onClick), bitmapId(id) {
  bitmap = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(id));
  BITMAP info{};
  if (!bitmap || GetObject(bitmap, sizeof info, &info) != sizeof info) {
    if (bitmap) DeleteObject(bitmap);
    throw std::runtime_error("Can't load bitmap.");
  }
  _width = info.bmWidth;
  _height = info.bmHeight;
  _hdc.Acquire();
}

CBtn::~CBtn() {
  CHECK_API(DeleteObject(bitmap));
  _hdc.Release();
}

bool CBtn::Contains(int px, int py) const {
  return _x <= px && px <= _x + _width && _y <= py && py <= _y + _height;
}

void CBtn::paint(HDC hdc, BLENDFUNCTION blend) {
  if (!visible) return;
  HGDIOBJ previous = SelectObject(_hdc.getHDC(), bitmap);
  if (blend.SourceConstantAlpha == 255) {
    CHECK_API(BitBlt(hdc, _x, _y, _width, _height, _hdc.getHDC(), 0, 0, SRCCOPY));
  } else {
    CHECK_API(AlphaBlend(hdc, _x,_y,_width,_height,_hdc.getHDC(), 0, 0, _width,_height,blend));
  }
  // The bitmap leaves the shared DC again, so that it can be deleted on its own.
  if (previous) SelectObject(_hdc.getHDC(), previous);
}

// ---- BtnMap --------------------------------------------------------------------------------------

void BtnMap::Reset(int newMargin, const RECT& newRect) {
  margin = newMargin;
  rect = newRect;
  entries.clear();
}

void BtnMap::Add(int index, int group, CBtn* button) {
  entries.push_back(Entry{index, group, button});
  Layout(group);
}

void BtnMap::Layout(int group) {
  std::vector<const Entry*> members;
  int n = 0;
  for (const Entry& entry : entries)
    if (entry.group == group) {
      members.push_back(&entry);
      n = std::max(n, entry.index + 1);
    }
  if (members.empty()) return;

  // Every button of a map has the size of the first one added.
  const int m = entries.front().button->_width;
  const int l = entries.front().button->_height;
  const int g = margin;
  const int xl = rect.left + g, xr = rect.right - g - m, xc = rect.left + Half(rect.right - rect.left);
  const int yt = rect.top + g, yb = rect.bottom - g - l, yc = rect.top + Half(rect.bottom - rect.top);
  const int rs = xc - Half((g + m) * n - g);
  const int cs = yc - Half((g + l) * n - g);

  for (const Entry* entry : members) {
    const int i = entry->index;
    int x = 0, y = 0;
    switch (group) {
      case 0: x = xl; y = yt; break;
      case 1: x = rs + i * (m + g); y = yt; break;
      case 2: x = xr; y = g + i * (l + g); break;  // counted from the window's top edge
      case 3: x = xl; y = cs + i * (l + g); break;
      case 4: x = xc; y = yc; break;
      case 5: x = xr; y = cs + i * (l + g); break;
      case 6: x = xl; y = yb; break;
      case 7: x = rs + i * (m + g); y = yb; break;
      case 8: x = xr; y = yb; break;
      default: continue;
    }
    entry->button->_x = x;
    entry->button->_y = y;
  }
}

void BtnMap::Paint(HDC hdc, BLENDFUNCTION blend) {
  for (const Entry& entry : entries) entry.button->paint(hdc, blend);
}

bool BtnMap::HitTest(int x, int y) {
  for (const Entry& entry : entries) {
    CBtn* button = entry.button;
    if (!button->visible || !button->Contains(x, y)) continue;
    if (button->click) button->click();
    return true;
  }
  return false;
}

// ---- the two maps --------------------------------------------------------------------------------

CBtn& PreviewOnButton() { return Buttons().previewOn.InUse(); }
CBtn& PreviewOffButton() { return Buttons().previewOff.InUse(); }
CBtn& PlayButton() { return Buttons().play.InUse(); }
CBtn& PauseButton() { return Buttons().pause.InUse(); }

void InitButtonMaps() {
  OnVideoButtons& b = Buttons();
  HDC screen = GetDC(nullptr);
  const RECT whole{0, 0, GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES)};
  ReleaseDC(nullptr, screen);

  const int margin = largeLayout ? 5 : 2;
  recordingMap.Reset(margin, whole);
  playbackMap.Reset(margin, whole);
  markStart = -1.0;
  markEnd = -1.0;

  recordingMap.Add(0, 2, &b.stop.InUse());
  recordingMap.Add(1, 2, &b.hide.InUse());
  recordingMap.Add(2, 2, &b.previewOff.InUse());
  recordingMap.Add(2, 2, &b.previewOn.InUse());
  b.previewOn.InUse().visible = false;
  b.previewOff.InUse().visible = true;

  playbackMap.Add(0, 2, &b.cancel.InUse());
  playbackMap.Add(0, 3, &b.markStart.InUse());
  playbackMap.Add(1, 3, &b.stepBack.InUse());
  playbackMap.Add(2, 3, &b.pause.InUse());
  playbackMap.Add(2, 3, &b.play.InUse());
  b.play.InUse().visible = false;
  b.pause.InUse().visible = true;
  playbackMap.Add(0, 5, &b.markEnd.InUse());
  playbackMap.Add(1, 5, &b.stepForward.InUse());
  playbackMap.Add(2, 5, &b.accept.InUse());
}
