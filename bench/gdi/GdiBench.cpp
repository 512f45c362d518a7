// GDI speed: full-screen copy, video stretch and panel blend against memcpy of the same bytes, and a
// whole video-window frame (video, buttons, GPS panel) at 800 x 480.
#include <ce/gdi.h>
#include <ce/screen.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A memory DC with a compatible (RGB565) bitmap, filled with a pattern.
struct MemoryDc {
  MemoryDc(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    std::vector<uint16_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    SetBitmapBits(bitmap, static_cast<DWORD>(pixels.size() * 2), pixels.data());
    old = SelectObject(dc, bitmap);
  }
  ~MemoryDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

void Memcpy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_BitBltFullScreen(benchmark::State& state) {
  ce::screen::SetNaturalSize(800, 480);
  MemoryDc back(800, 480);
  HDC screen = GetDC(nullptr);
  for (auto _ : state) BitBlt(screen, 0, 0, 800, 480, back.dc, 0, 0, SRCCOPY);
  state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 480 * 2);
  ReleaseDC(nullptr, screen);
}
void BM_MemcpyFullScreen(benchmark::State& state) { Memcpy(state, 800 * 480 * 2); }

void BM_StretchBlt640x480To480x360(benchmark::State& state) {
  MemoryDc video(640, 480), fit(480, 360);
  for (auto _ : state) StretchBlt(fit.dc, 0, 0, 480, 360, video.dc, 0, 0, 640, 480, SRCCOPY);
  state.SetBytesProcessed(int64_t(state.iterations()) * 480 * 360 * 2);
}
void BM_Memcpy480x360(benchmark::State& state) { Memcpy(state, 480 * 360 * 2); }

void BM_AlphaBlendPanel200x100(benchmark::State& state) {
  MemoryDc panel(200, 100), back(800, 480);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 150, 0};
  for (auto _ : state) AlphaBlend(back.dc, 10, 10, 200, 100, panel.dc, 0, 0, 200, 100, blend);
  state.SetBytesProcessed(int64_t(state.iterations()) * 200 * 100 * 2);
}
void BM_Memcpy200x100(benchmark::State& state) { Memcpy(state, 200 * 100 * 2); }

// One paint of the recording window as the video window draws it: black back buffer, a 320 x 240
// preview stretched to 640 x 480, three 90 x 90 buttons and the GPS panel (two measured and drawn
// text columns) blended at opacity 150, then one copy to the screen.
void BM_VideoWindowFrame800x480(benchmark::State& state) {
  ce::screen::SetNaturalSize(800, 480);
  HDC screen = GetDC(nullptr);
  MemoryDc back(800, 480), preview(320, 240), button(90, 90), panel(260, 160);
  LOGFONT lf{};
  lf.lfHeight = 15;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = RUSSIAN_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  std::wcscpy(lf.lfFaceName, L"Courier");
  HFONT font = CreateFontIndirect(&lf);
  SelectObject(panel.dc, font);
  SetTextColor(panel.dc, RGB(255, 255, 255));
  SetBkMode(panel.dc, TRANSPARENT);
  const wchar_t* titles = L"speed\ntrip time\ndistance\navg. speed\n\nsatellites";
  const wchar_t* values = L"36.5 km/h\n0:05:07\n3.1 km\n37 km/h\n\n7";
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 150, 0};
  for (auto _ : state) {
    PatBlt(back.dc, 0, 0, 800, 480, BLACKNESS);
    StretchBlt(back.dc, 80, 0, 640, 480, preview.dc, 0, 0, 320, 240, SRCCOPY);
    for (int i = 0; i < 3; ++i) {
      AlphaBlend(back.dc, 705, 5 + i * 95, 90, 90, button.dc, 0, 0, 90, 90, blend);
    }
    RECT t{0, 0, 0, 0}, v{0, 0, 0, 0};
    DrawText(panel.dc, titles, -1, &t, DT_EXPANDTABS | DT_CALCRECT);
    DrawText(panel.dc, values, -1, &v, DT_EXPANDTABS | DT_CALCRECT);
    int w = t.right + v.right + 10 + 20, h = std::max(t.bottom, v.bottom) + 20;
    PatBlt(panel.dc, 0, 0, w, h, BLACKNESS);
    t = RECT{10, 10, 10 + t.right, 10 + t.bottom};
    v = RECT{t.right + 10, 10, w, t.bottom};
    DrawText(panel.dc, titles, -1, &t, DT_EXPANDTABS);
    DrawText(panel.dc, values, -1, &v, DT_EXPANDTABS);
    AlphaBlend(back.dc, 10, 10, w, h, panel.dc, 0, 0, w, h, blend);
    BitBlt(screen, 0, 0, 800, 480, back.dc, 0, 0, SRCCOPY);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));  // items/s = frames per second
  SelectObject(panel.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
}

}  // namespace

BENCHMARK(BM_BitBltFullScreen);
BENCHMARK(BM_MemcpyFullScreen);
BENCHMARK(BM_StretchBlt640x480To480x360);
BENCHMARK(BM_Memcpy480x360);
BENCHMARK(BM_AlphaBlendPanel200x100);
BENCHMARK(BM_Memcpy200x100);
BENCHMARK(BM_VideoWindowFrame800x480);

BENCHMARK_MAIN();
