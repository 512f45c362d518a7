// Pens, the focus rectangle, DIB row order, bitmap descriptions and bits, resource images.
#include "GdiProbe.h"

#include <cstring>
#include <vector>

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
}  // namespace

// A line paints its start pixel but not its end pixel. (1,1)→(6,1) paints x 1..5, and (0,3)→(4,7)
// paints (0,3), (1,4), (2,5) and (3,6). That makes 5 + 4 = 9 pixels that are not white.
TEST(GdiPen, LinesStopBeforeTheEndPoint) {
  ProbeDc p(12, 12);
  p.Fill(kWhite);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(p.dc(), red);
  // The pen the DC held first is kept so it can be selected back before the created pens are
  // deleted.
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));  // a new DC holds the black pen

  POINT previous{};
  EXPECT_TRUE(MoveToEx(p.dc(), 1, 1, nullptr));
  EXPECT_TRUE(LineTo(p.dc(), 6, 1));
  // MoveToEx reports the position it replaces through its last argument.
  EXPECT_TRUE(MoveToEx(p.dc(), 0, 3, &previous));
  EXPECT_EQ(previous.x, 6);  // LineTo moved the current position
  EXPECT_EQ(previous.y, 1);
  EXPECT_TRUE(LineTo(p.dc(), 4, 7));  // diagonal
  for (int x = 1; x < 6; ++x) EXPECT_EQ(p.At(x, 1), kRed) << x;
  EXPECT_EQ(p.At(6, 1), kWhite);
  EXPECT_EQ(p.At(0, 1), kWhite);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.At(i, 3 + i), kRed) << i;
  EXPECT_EQ(p.At(4, 7), kWhite);
  EXPECT_EQ(p.CountNot(kWhite), 9);

  // The null pen draws nothing but still moves; a wide pen covers its width.
  SelectObject(p.dc(), GetStockObject(NULL_PEN));
  // With NULL_PEN the line from (4,7) to (11,11) paints nothing, so the count stays at 9.
  EXPECT_TRUE(LineTo(p.dc(), 11, 11));
  EXPECT_EQ(p.CountNot(kWhite), 9);
  // A 3-wide pen on the row y 10 covers one row on each side, y 9 to 11, and leaves y 8 white.
  HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
  SelectObject(p.dc(), wide);
  MoveToEx(p.dc(), 2, 10, nullptr);
  LineTo(p.dc(), 8, 10);
  EXPECT_EQ(p.At(5, 9), kBlack);
  EXPECT_EQ(p.At(5, 10), kBlack);
  EXPECT_EQ(p.At(5, 11), kBlack);
  EXPECT_EQ(p.At(5, 8), kWhite);

  // The original pen goes back first, so neither created pen is selected in the DC when it is
  // deleted.
  SelectObject(p.dc(), old);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(wide));
}

// DrawFocusRect inverts every other pixel of a one-pixel border, starting at the corner. The
// rectangle 1..8 × 1..5 has a border of 2 × 8 + 2 × 3 = 22 pixels, and half of them gives the 11
// counted. Drawing it again inverts the same pixels back to white.
TEST(GdiPen, FocusRectangleIsDottedAndRemovesItself) {
  ProbeDc p(12, 8);
  p.Fill(kWhite);
  RECT r{1, 1, 9, 6};
  ASSERT_TRUE(DrawFocusRect(p.dc(), &r));
  EXPECT_EQ(p.At(1, 1), kBlack);  // corners start the pattern
  EXPECT_EQ(p.At(2, 1), kWhite);
  EXPECT_EQ(p.At(3, 1), kBlack);
  EXPECT_EQ(p.At(1, 2), kWhite);
  EXPECT_EQ(p.At(1, 3), kBlack);
  EXPECT_EQ(p.At(8, 2), kBlack);  // (8 - 1) + (2 - 1) is even
  EXPECT_EQ(p.CountNot(kWhite, RECT{2, 2, 8, 5}), 0);   // inside untouched
  EXPECT_EQ(p.CountNot(kWhite, RECT{0, 0, 12, 1}), 0);  // outside untouched
  EXPECT_EQ(p.CountNot(kWhite), 11);
  ASSERT_TRUE(DrawFocusRect(p.dc(), &r));
  EXPECT_EQ(p.CountNot(kWhite), 0);

  // A one-pixel-high rectangle inverts each pixel once.
  RECT line{0, 7, 4, 8};
  // The top and bottom edges fall on the same row here. If that row were inverted twice it would
  // stay white, so the alternating black and white shows each pixel was inverted once.
  ASSERT_TRUE(DrawFocusRect(p.dc(), &line));
  EXPECT_EQ(p.At(0, 7), kBlack);
  EXPECT_EQ(p.At(1, 7), kWhite);
  EXPECT_EQ(p.At(2, 7), kBlack);
}

// ProbeDc passes a negative height for a top-down bitmap. With 4 pixels, a row is 8 bytes at 16
// bpp and 16 bytes at 32 bpp, so the third of the 3 rows starts at 2 × rowBytes.
TEST(GdiBitmap, DibSectionRowOrderFollowsTheHeightSign) {
  struct Row {
    const char* label;
    int bits;
    bool topDown;
  } rows[] = {{"16 bpp bottom-up", 16, false},
              {"16 bpp top-down", 16, true},
              {"32 bpp bottom-up", 32, false},
              {"32 bpp top-down", 32, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ProbeDc p(4, 3, row.bits, row.topDown);
    ASSERT_NE(p.bits(), nullptr);
    p.Fill(kBlack);
    ASSERT_TRUE(PatBlt(p.dc(), 0, 0, 4, 1, WHITENESS));  // the picture's top row
    size_t rowBytes = row.bits == 16 ? 8 : 16;
    auto* memory = static_cast<uint8_t*>(p.bits());
    const uint8_t* first = memory;
    const uint8_t* last = memory + 2 * rowBytes;
    const uint8_t* white = row.topDown ? first : last;
    const uint8_t* black = row.topDown ? last : first;
    EXPECT_EQ(white[0], 0xFF);
    // At 16 bpp white is 0xFFFF, so both bytes are 0xFF. At 32 bpp the row's last byte is the
    // fourth pixel's top byte, which stays 0.
    EXPECT_EQ(white[rowBytes - 1], row.bits == 16 ? 0xFF : 0x00);  // 32 bpp: unused byte
    EXPECT_EQ(black[0], 0x00);
    // Writing memory directly shows through GDI at the matching row.
    std::memset(memory + rowBytes, 0xFF, rowBytes);
    EXPECT_EQ(p.At(2, 1), kWhite);
  }
}

// A compatible bitmap here is 16 bpp with unpadded rows: 5 pixels × 2 bytes = 10. It has no
// bmBits, and GetObject with a null buffer returns the size it needs.
TEST(GdiBitmap, DescriptionsAndBits) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP ddb = CreateCompatibleBitmap(dc, 5, 3);
  BITMAP bm{};
  EXPECT_EQ(GetObject(ddb, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 16);
  EXPECT_EQ(bm.bmWidthBytes, 10);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBits, nullptr);
  EXPECT_EQ(GetObject(ddb, 0, nullptr), static_cast<int>(sizeof(BITMAP)));

  // RGB565 rows, top row first; the copy stops at the bitmap's size.
  std::vector<uint16_t> pixels(5 * 3 + 4, 0);
  pixels[0] = 0xF800;      // (0, 0) red
  // Index 5 × 2 + 4 is row 2, column 4, because rows are stored top first.
  pixels[5 * 2 + 4] = 0x001F;  // (4, 2) blue
  EXPECT_EQ(SetBitmapBits(ddb, static_cast<DWORD>(pixels.size() * 2), pixels.data()), 30);
  HGDIOBJ old = SelectObject(dc, ddb);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 4, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), kBlack);
  EXPECT_EQ(GetPixel(dc, 5, 0), CLR_INVALID);  // outside the bitmap
  SelectObject(dc, old);

  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{{sizeof(BITMAPINFOHEADER), 5, 3, 1, 16, BI_RGB, 0, 1000, 1000, 0, 0}, {}};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GetObject(dib, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidthBytes, 12);  // DWORD-aligned rows
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBits, bits);
  // BI_RGB at 16 bpp is 5-5-5: pure white reads 0x7FFF.
  SelectObject(dc, dib);
  PatBlt(dc, 0, 0, 1, 1, WHITENESS);
  // The top row is the last in memory: row 2 starts at 2 × 12 bytes, which is uint16 index 12.
  EXPECT_EQ(static_cast<uint16_t*>(bits)[12], 0x7FFF);  // bottom-up: the top row is the last
  // Reselecting the DC's original bitmap releases the DIB so it can be deleted at the end.
  SelectObject(dc, old);

  // Unsupported layouts are refused.
  struct Bad {
    const char* label;
    WORD bits;
    WORD planes;
    DWORD compression;
    DWORD red;
    LONG width;
    LONG height;
  } bad[] = {{"24 bpp", 24, 1, BI_RGB, 0, 4, 4},      {"8 bpp", 8, 1, BI_RGB, 0, 4, 4},
             {"two planes", 16, 2, BI_RGB, 0, 4, 4},  {"odd masks", 16, 1, BI_BITFIELDS, 0xF00, 4, 4},
             {"zero width", 16, 1, BI_RGB, 0, 0, 4},  {"zero height", 32, 1, BI_RGB, 0, 4, 0}};
  // Every field that a row changes is rewritten on each pass, so no row inherits the previous
  // row's fault.
  for (const auto& b : bad) {
    SCOPED_TRACE(b.label);
    info.header.biBitCount = b.bits;
    info.header.biPlanes = b.planes;
    info.header.biCompression = b.compression;
    info.header.biWidth = b.width;
    info.header.biHeight = b.height;
    info.masks[0] = b.red;
    // bits is set to a non-null value first, so the check proves that a refused call writes
    // nullptr into it.
    bits = &info;
    EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0),
              nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(ddb));
  EXPECT_TRUE(DeleteObject(dib));
}

// The bitmap is registered as 2 × 2 RGB565 pixels, top row first, which BitBlt shows as green at
// (1,0) and blue at (0,1).
TEST(GdiResources, BitmapsAndIconsFromTheTable) {
  static const uint16_t kPicture[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  ce::RegisterBitmapResource(2001, 2, 2, kPicture);
  HBITMAP b = LoadBitmap(nullptr, MAKEINTRESOURCE(2001));
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObject(b, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmBitsPixel, 16);
  ProbeDc p(6, 6);
  HDC mem = CreateCompatibleDC(p.dc());
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(p.dc(), 0, 0, 2, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(p.At(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(p.At(0, 1), RGB(0, 0, 255));
  SelectObject(mem, old);
  DeleteObject(b);
  // Asking LoadImage for 4 × 4 returns a bitmap scaled to that size rather than the registered 2 ×
  // 2.
  HBITMAP scaled = static_cast<HBITMAP>(LoadImage(nullptr, MAKEINTRESOURCE(2001), IMAGE_BITMAP, 4, 4, 0));
  GetObject(scaled, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  DeleteObject(scaled);
  // An id that was never registered yields null with ERROR_RESOURCE_NAME_NOT_FOUND.
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(2999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  // An icon with a transparent, a half-transparent and two opaque pixels, drawn over red.
  static const uint32_t kIcon[4] = {0x00FFFFFF, 0x80FFFFFF, 0xFF0000FF, 0xFF000000};
  // The top byte is alpha, and the blue expected at (1,2) shows the low byte is blue.
  // Half-transparent white over red comes out near (255,128,128).
  ce::RegisterIconResource(153, 2, 2, kIcon);
  HICON icon = static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(153), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(icon, nullptr);
  p.Fill(kRed);
  // Zero width and height draw the icon at its own 2 × 2 size, starting at (1,1).
  EXPECT_TRUE(DrawIconEx(p.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_TRUE(Near(p.At(2, 1), RGB(255, 128, 128), 2));
  EXPECT_EQ(p.At(1, 2), RGB(0, 0, 255));
  EXPECT_EQ(p.At(2, 2), kBlack);
  // At twice its size each image pixel covers 2 × 2.
  p.Fill(kRed);
  // Image pixel (0,1) covers (0..1, 2..3), so (1,3) is blue. (1,1) comes from the transparent
  // pixel and stays red.
  EXPECT_TRUE(DrawIconEx(p.dc(), 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(p.At(1, 3), RGB(0, 0, 255));
  EXPECT_EQ(p.At(3, 3), kBlack);
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_TRUE(DestroyIcon(icon));
  // After the first DestroyIcon the handle is no longer valid, so destroying or drawing it again
  // fails.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(p.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  DeleteDC(mem);
}

// GetSysColor gives the same colour for an index with or without SYS_COLOR_INDEX_FLAG.
TEST(GdiColors, SystemColorsWithAndWithoutTheIndexFlag) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW & ~SYS_COLOR_INDEX_FLAG), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
}
