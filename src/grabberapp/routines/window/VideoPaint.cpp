// Painting of the video window: the picture scaled with its aspect kept, the on-video buttons, the
// GPS panel of a recording and the progress band of a playback, composed in a back buffer and
// copied to the window in one blit; the window's placement over its parent.
#include <ce/gdi.h>
#include <ce/user.h>

#include <algorithm>
#include <cmath>

#include "CFileReader.h"
#include "Config.h"
#include "GpsPanel.h"
#include "Language.h"
#include "Log.h"
#include "Profiler.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

HDC grabbedBitmapContext = nullptr;
std::atomic<HBITMAP> grabbedBitmap{nullptr};
HDC backbufferBitmapContext = nullptr;
HBITMAP backbufferBitmap = nullptr;
HDC hdcProgressBar = nullptr;
HBITMAP bmpProgressBar = nullptr;

namespace {

constexpr int kPaintSection = 2;

// The band's brushes, made once and kept for the program run.
struct BandBrushes {
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH border = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH played = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH rest = CreateSolidBrush(RGB(150, 174, 190));
  HBRUSH mark = CreateSolidBrush(RGB(255, 0, 0));
};

const BandBrushes& Brushes() {
  static const BandBrushes* brushes = new BandBrushes();
  return *brushes;
}

// The opacity of the buttons and the band, read at the first paint of the program run.
bool blendRead = false;
BLENDFUNCTION opacityBlend{};

BLENDFUNCTION Blend() {
  if (!blendRead) {
    const unsigned opacity = GetConfigValue("USR/GPS/Display.transparency", 150u);
    opacityBlend = BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(std::min(opacity, 255u)), 0};
    blendRead = true;
  }
  return opacityBlend;
}

int PlaybackLift() { return 16 * layoutScale; }

void Fill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
}

// Where a time lands on the band: span / D × t, truncated. A time line of two frame times or
// less has no usable D; everything then counts as played.
int BandOffset(int span, double D, double t) {
  if (!(D > 0)) return span;
  const double offset = span / D * t;
  if (!std::isfinite(offset)) return span;
  return static_cast<int>(std::clamp(offset, -1.0 * span, 2.0 * span));
}

// The progress band with the selection marks, blended one band height above the bottom edge.
void DrawProgressBand(const RECT& rect, double duration, double position, double frameTime) {
  const int iProgressBarHight = ProgressBarHeight();
  const int H = iProgressBarHight;
  const int w = rect.right;
  const int b = layoutScale;
  const double D = duration - 2 * frameTime;
  const BandBrushes& brush = Brushes();
  const BLENDFUNCTION blend = Blend();

  Fill(hdcProgressBar, 0, 0, w, H, brush.frame);
  Fill(hdcProgressBar, b, b, w - b, H - b, brush.border);
  const int p = BandOffset(w - 4 * b, D, position);
  Fill(hdcProgressBar, 2 * b, 2 * b, p + 2 * b, H - 2 * b, brush.played);
  Fill(hdcProgressBar, p + 2 * b, 2 * b, w - 2 * b, H - 2 * b, brush.rest);
  for (const double mark : {markStart, markEnd}) {
    if (!(mark > -1.0)) continue;
    const int q = BandOffset(w - 4 * b, D, mark);
    Fill(hdcProgressBar, q, 2 * b, q + 2 * b, H - 2 * b, brush.mark);
  }
  CHECK_API(AlphaBlend(backbufferBitmapContext, 0, rect.bottom - 2*iProgressBarHight, rect.right, iProgressBarHight,hdcProgressBar, 0, 0, rect.right,iProgressBarHight,blend));
}

void MakeSurfaces(HDC paintDC, int w, int h) {
  const int videoW = videoWidth, videoH = videoHeight;
  if (sampleGrabber && videoW && videoH && !grabbedBitmapContext) {
    LOGI("Creating grabber context and bitmap");
    // The preview tap writes only into a published bitmap, which is complete here.
    PreviewLockHold hold;
    grabbedBitmapContext = CreateCompatibleDC(paintDC);
    HBITMAP bitmap = CreateCompatibleBitmap(paintDC, videoW, videoH);
    if (grabbedBitmapContext && bitmap) SelectObject(grabbedBitmapContext, bitmap);
    grabbedBitmap = bitmap;
  }
  if (!backbufferBitmap) {
    LOGI("Creating backbuffer context and bitmap");
    if (!backbufferBitmapContext) backbufferBitmapContext = CreateCompatibleDC(paintDC);
    backbufferBitmap = CreateCompatibleBitmap(paintDC, w, h);
    if (backbufferBitmapContext && backbufferBitmap) SelectObject(backbufferBitmapContext, backbufferBitmap);
  }
  if (!bmpProgressBar) {
    LOGI("Creating progress bar context and bitmap");
    if (!hdcProgressBar) hdcProgressBar = CreateCompatibleDC(paintDC);
    bmpProgressBar = CreateCompatibleBitmap(paintDC, w, ProgressBarHeight());
    if (hdcProgressBar && bmpProgressBar) SelectObject(hdcProgressBar, bmpProgressBar);
  }
}

// The frame (playback) or the preview (recording) fitted into the w × h window; the translated
// notice when a recording's preview is off.
void DrawPicture(const RECT& rect) {
  const int w = rect.right, h = rect.bottom;
  const int videoW = videoWidth, videoH = videoHeight;
  if (!videoW || !videoH) return;
  HDC playbackFrame = frameDC;
  HDC source = playbackFrame ? playbackFrame : (grabbedBitmapContext && previewOn ? grabbedBitmapContext : nullptr);
  if (!source) {
    if (grabbedBitmapContext && !previewOn) {
      HGDIOBJ previous = SelectObject(backbufferBitmapContext, gpsFont);
      SetTextColor(backbufferBitmapContext, RGB(255, 255, 255));
      SetBkMode(backbufferBitmapContext, TRANSPARENT);
      const std::wstring text = Language::GetInstance()->Translate("Capture/PreviewDisabled", L"Preview autodisabled");
      // Centred across at the bottom and wrapped inside the window: the top holds the GPS panel and
      // the buttons, which would cover it.
      const int margin = 5 * layoutScale;
      const UINT format = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS;
      RECT measure{margin, 0, w - margin, 0};
      DrawTextW(backbufferBitmapContext, text.c_str(), -1, &measure, format | DT_CALCRECT);
      RECT notice{margin, std::max(h - margin - static_cast<int>(measure.bottom), 0), w - margin, h - margin};
      DrawTextW(backbufferBitmapContext, text.c_str(), -1, &notice, format);
      if (previous) SelectObject(backbufferBitmapContext, previous);
    }
    return;
  }
  const float aspect = static_cast<float>(videoW) / static_cast<float>(videoH);
  int width, height;
  if (h * aspect <= w) {
    width = static_cast<int>(h * aspect);
    height = h;
  } else {
    width = w;
    height = static_cast<int>(w / aspect);
  }
  const int x = w / 2 - width / 2;
  int y = h / 2 - height / 2;
  if (playbackFrame) y = std::max(y - PlaybackLift(), 0);
  if (width == videoW && height == videoH)
    BitBlt(backbufferBitmapContext, x, y, videoW, videoH, source, 0, 0, SRCCOPY);
  else
    StretchBlt(backbufferBitmapContext, x, y, width, height, source, 0, 0, videoW, videoH, SRCCOPY);
}

// Buttons and band of a playback of recordings; the end of the recordings stops the reader.
void DrawPlaybackControls(const RECT& rect) {
  playbackMap.Paint(backbufferBitmapContext, Blend());
  double duration = 0, position = 0, frameTime = 0;
  if (mediaPosition) {
    mediaPosition->get_Duration(&duration);
    mediaPosition->get_CurrentPosition(&position);
    fileReader->GetFrameTime(&frameTime);
    if (duration <= position + 2 * frameTime) fileReader->SetPlaying(false);
  }
  // Shows from the next paint on: the buttons are drawn already.
  const bool playing = fileReader->IsPlaying();
  PauseButton().visible = playing;
  PlayButton().visible = !playing;
  if (mediaPosition) DrawProgressBand(rect, duration, position, frameTime);
}

}  // namespace

int ProgressBarHeight() { return 15 * layoutScale; }

void PaintVideoWindow() {
  Profiler::ScopeTimer timer(kPaintSection);
  Blend();
  if (!sizedForVideo) ResizeWindow(true);

  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(mainWindow, &paint);
  RECT rect{};
  GetClientRect(mainWindow, &rect);
  const int w = rect.right, h = rect.bottom;
  MakeSurfaces(dc, w, h);

  PatBlt(backbufferBitmapContext, 0, 0, w, h, BLACKNESS);
  DrawPicture(rect);
  if (mediaControl && fileReader && frameDC) {
    DrawPlaybackControls(rect);
  } else if (sampleGrabber && (useCamera || !ownFile)) {
    recordingMap.Paint(backbufferBitmapContext, Blend());
    DrawGPS(backbufferBitmapContext);
  }
  BitBlt(dc, 0, 0, w, h, backbufferBitmapContext, 0, 0, SRCCOPY);
  EndPaint(mainWindow, &paint);
}

void ResizeWindow(bool force) {
  HWND parent = GetParent(mainWindow);
  if (!parent) return;
  RECT parentRect{};
  GetWindowRect(parent, &parentRect);
  const int width = parentRect.right - parentRect.left;
  const int height = parentRect.bottom - parentRect.top;
  sizedForVideo = videoWidth != 0 && videoHeight != 0;
  if (!force) {
    RECT current{};
    GetWindowRect(mainWindow, &current);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&current), 2);
    if (current.left == 0 && current.top == 0 && current.right == width && current.bottom == height) return;
  }
  LOGI("Resizing window...");
  SetWindowPos(mainWindow, HWND_TOP, 0, 0, width, height, SWP_NOOWNERZORDER);
  LOGI("Main window position: x = %d, y = %d, w = %d, h = %d", 0, 0, width, height);
  FreeBitmaps();
}

void FreeBitmaps() {
  {
    // The preview tap may be copying into grabbedBitmap on the grabber's thread.
    PreviewLockHold hold;
    if (grabbedBitmapContext) {
      LOGI("Freeing grabber context");
      CHECK_API(DeleteDC(grabbedBitmapContext));
    }
    grabbedBitmapContext = nullptr;
    if (grabbedBitmap) {
      LOGI("Freeing grabber bitmap");
      CHECK_API(DeleteObject(grabbedBitmap));
    }
    grabbedBitmap = nullptr;
  }
  if (backbufferBitmapContext) {
    LOGI("Freeing backbuffer context");
    CHECK_API(DeleteDC(backbufferBitmapContext));
  }
  backbufferBitmapContext = nullptr;
  if (hdcProgressBar) CHECK_API(DeleteDC(hdcProgressBar));
  hdcProgressBar = nullptr;
  if (bmpProgressBar) {
    LOGI("Freeing ProgressBas bitmap");
    CHECK_API(DeleteObject(bmpProgressBar));
  }
  bmpProgressBar = nullptr;
  if (backbufferBitmap) {
    LOGI("Freeing backbuffer bitmap");
    CHECK_API(DeleteObject(backbufferBitmap));
  }
  backbufferBitmap = nullptr;
}

void VideoWindowTesting::ForgetOpacity() { blendRead = false; }
