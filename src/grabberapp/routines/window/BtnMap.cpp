// The on-video bitmap buttons, their maps along the window's edges, and the two sets of buttons a
// recording and a playback show.
#include <ce/gdi.h>
#include <ce/kernel.h>
#include <ce/user.h>

#include <algorithm>
#include <map>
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

// Every button at one layout scale; built at the first use of the scale (after the pictures are
// registered) and kept until the program ends.
struct OnVideoButtons {
  explicit OnVideoButtons(int scale)
      : stop(ButtonPictureFor(IDB_STOP, scale), &OnStopButton),
        hide(ButtonPictureFor(IDB_HIDE, scale), &OnHideButton),
        previewOff(ButtonPictureFor(IDB_PREVIEW_OFF, scale), &OnPreviewOffButton),
        previewOn(ButtonPictureFor(IDB_PREVIEW_ON, scale), &OnPreviewOnButton),
        cancel(ButtonPictureFor(IDB_CANCEL, scale), &StopRoutine),
        accept(ButtonPictureFor(IDB_ACCEPT, scale), &AcceptSelection),
        stepBack(ButtonPictureFor(IDB_STEP_BACK, scale), &OnStepBackButton),
        stepForward(ButtonPictureFor(IDB_STEP_FORWARD, scale), &OnStepForwardButton),
        markStart(ButtonPictureFor(IDB_MARK_START, scale), &SetMarkStart),
        markEnd(ButtonPictureFor(IDB_MARK_END, scale), &SetMarkEnd),
        play(ButtonPictureFor(IDB_PLAY, scale), &StartPlayback),
        pause(ButtonPictureFor(IDB_PAUSE, scale), &PausePlayback) {}
  CBtn stop, hide, previewOff, previewOn, cancel, accept, stepBack, stepForward, markStart, markEnd, play, pause;
};

// The buttons of the layout scale in use (UI thread only).
OnVideoButtons& Buttons() {
  static auto* sets = new std::map<int, std::unique_ptr<OnVideoButtons>>();  // kept, like the pictures
  std::unique_ptr<OnVideoButtons>& set = (*sets)[std::max(layoutScale, 1)];
  if (!set) set = std::make_unique<OnVideoButtons>(std::max(layoutScale, 1));
  return *set;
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

CBtn& PreviewOnButton() { return Buttons().previewOn; }
CBtn& PreviewOffButton() { return Buttons().previewOff; }
CBtn& PlayButton() { return Buttons().play; }
CBtn& PauseButton() { return Buttons().pause; }

void InitButtonMaps() {
  HDC screen = GetDC(nullptr);
  const RECT whole{0, 0, GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES)};
  ReleaseDC(nullptr, screen);
  SetLayoutScale();
  OnVideoButtons& b = Buttons();

  // 2 and 5 pixels at the scales 1 and 2, as the buttons grow beyond.
  const int margin = 5 * layoutScale / 2;
  recordingMap.Reset(margin, whole);
  playbackMap.Reset(margin, whole);
  markStart = -1.0;
  markEnd = -1.0;

  recordingMap.Add(0, 2, &b.stop);
  recordingMap.Add(1, 2, &b.hide);
  recordingMap.Add(2, 2, &b.previewOff);
  recordingMap.Add(2, 2, &b.previewOn);
  b.previewOn.visible = false;
  b.previewOff.visible = true;

  playbackMap.Add(0, 2, &b.cancel);
  playbackMap.Add(0, 3, &b.markStart);
  playbackMap.Add(1, 3, &b.stepBack);
  playbackMap.Add(2, 3, &b.pause);
  playbackMap.Add(2, 3, &b.play);
  b.play.visible = false;
  b.pause.visible = true;
  playbackMap.Add(0, 5, &b.markEnd);
  playbackMap.Add(1, 5, &b.stepForward);
  playbackMap.Add(2, 5, &b.accept);
}
