// GDI from several threads: drawing into separate DCs while objects come and go, and a bitmap
// that a producer thread fills and remakes while a painter blits from it.
#include "GdiProbe.h"

#include <atomic>
#include <thread>
#include <vector>

TEST(GdiThreads, TwoPaintersAndAnObjectChurner) {
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  auto painter = [&](COLORREF color) {
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfQuality = ANTIALIASED_QUALITY;
    HFONT font = CreateFontIndirect(&lf);
    ProbeDc p(64, 32);
    ProbeDc src(64, 32);
    HBRUSH brush = CreateSolidBrush(color);
    SelectObject(p.dc(), font);
    for (int i = 0; i < 150; ++i) {
      RECT all{0, 0, 64, 32};
      FillRect(src.dc(), &all, brush);
      PatBlt(p.dc(), 0, 0, 64, 32, WHITENESS);
      BitBlt(p.dc(), 0, 0, 32, 32, src.dc(), 0, 0, SRCCOPY);
      RECT text{32, 0, 64, 32};
      DrawText(p.dc(), L"12:30", -1, &text, DT_SINGLELINE);
      if (p.At(5, 5) != color || p.At(40, 31) != RGB(255, 255, 255)) ++failures;
    }
    SelectObject(p.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteObject(brush);
  };
  std::thread churner([&] {
    while (!stop) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP b = CreateCompatibleBitmap(dc, 16, 16);
      HGDIOBJ old = SelectObject(dc, b);
      HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
      RECT r{0, 0, 16, 16};
      FillRect(dc, &r, brush);
      LOGFONT lf{};
      lf.lfHeight = 15;
      HFONT f = CreateFontIndirect(&lf);
      SelectObject(dc, old);
      if (!DeleteObject(f) || !DeleteObject(brush) || !DeleteObject(b) || !DeleteDC(dc)) ++failures;
    }
  });
  std::thread a(painter, RGB(255, 0, 0));
  std::thread b(painter, RGB(0, 0, 255));
  a.join();
  b.join();
  stop = true;
  churner.join();
  EXPECT_EQ(failures, 0);
}

// The playback path: a streaming thread sets the frame bitmap's bits and, on a size change, deletes
// its DC and bitmap and makes new ones, while the UI thread blits from whatever handles it last
// heard of. Stale handles must fail, never crash; current ones must copy whole frames.
TEST(GdiThreads, PainterBlitsFromAFrameBitmapBeingReplaced) {
  std::atomic<HDC> frameDc{nullptr};
  std::atomic<bool> done{false};
  std::atomic<int> attempts{0};
  std::thread producer([&] {
    for (int round = 0; round < 40; ++round) {
      int w = 32 + (round % 3) * 8, h = 24;
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
      HGDIOBJ old = SelectObject(dc, bitmap);
      frameDc = dc;
      // Let the painter see every round's handles at least once, however the threads are scheduled.
      for (int seen = attempts; attempts == seen;) std::this_thread::yield();
      std::vector<uint16_t> frame(size_t(w) * h);
      for (int n = 0; n < 10; ++n) {
        std::fill(frame.begin(), frame.end(), static_cast<uint16_t>(n & 1 ? 0xF800 : 0x001F));
        SetBitmapBits(bitmap, static_cast<DWORD>(frame.size() * 2), frame.data());
      }
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    done = true;
  });
  ProbeDc back(48, 24);
  int copied = 0, refused = 0, torn = 0;
  while (!done) {
    HDC dc = frameDc;
    if (!dc) continue;
    PatBlt(back.dc(), 0, 0, 48, 24, WHITENESS);
    const bool ok = BitBlt(back.dc(), 0, 0, 32, 24, dc, 0, 0, SRCCOPY);
    const DWORD error = GetLastError();
    ++attempts;
    if (ok) {
      ++copied;
      // A whole frame is one colour: SetBitmapBits and BitBlt exclude each other. (Between the
      // producer's deselect and its DeleteDC the DC holds its 1 x 1 placeholder bitmap.)
      COLORREF last = back.At(31, 23);
      torn += last != RGB(255, 255, 255) && last != back.At(0, 0);
    } else {
      ++refused;
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
  }
  producer.join();
  EXPECT_GT(copied + refused, 0);
  EXPECT_EQ(torn, 0);
}
