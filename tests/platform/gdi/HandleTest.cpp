// Handle misuse fails cleanly: stale, deleted, wrong-kind and made-up handles; selection rules.
#include "GdiProbe.h"

#include <ce/screen.h>

TEST(GdiHandles, StaleAndWrongHandlesFail) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ProbeDc live(4, 4);
  ASSERT_TRUE(DeleteObject(bitmap));
  ASSERT_TRUE(DeleteDC(dc));
  BITMAP bm{};
  RECT r{0, 0, 2, 2};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
  const HDC made = reinterpret_cast<HDC>(uintptr_t(0x1234));
  const HDC brushAsDc = reinterpret_cast<HDC>(brush);
  struct Row {
    const char* label;
    bool failed;
  } rows[] = {
      {"select a deleted bitmap", SelectObject(live.dc(), bitmap) == nullptr},
      {"describe a deleted bitmap", GetObject(bitmap, sizeof(bm), &bm) == 0},
      {"set bits of a deleted bitmap", SetBitmapBits(bitmap, 4, &bm) == 0},
      {"delete a bitmap twice", !DeleteObject(bitmap)},
      {"delete a DC twice", !DeleteDC(dc)},
      {"fill in a deleted DC", !PatBlt(dc, 0, 0, 2, 2, BLACKNESS)},
      {"copy into a deleted DC", !BitBlt(dc, 0, 0, 2, 2, live.dc(), 0, 0, SRCCOPY)},
      {"copy from a deleted DC", !BitBlt(live.dc(), 0, 0, 2, 2, dc, 0, 0, SRCCOPY)},
      {"blend from a deleted DC", !AlphaBlend(live.dc(), 0, 0, 2, 2, dc, 0, 0, 2, 2, blend)},
      {"stretch from a made-up DC", !StretchBlt(live.dc(), 0, 0, 2, 2, made, 0, 0, 1, 1, SRCCOPY)},
      {"draw text in a made-up DC", DrawText(made, L"x", -1, &r, 0) == 0},
      {"a brush used as a DC", FillRect(brushAsDc, &r, brush) == 0},
      {"a DC used as a brush", FillRect(live.dc(), &r, reinterpret_cast<HBRUSH>(live.dc())) == 0},
      {"a DC given to DeleteObject", !DeleteObject(live.dc())},
      {"text colour of a deleted DC", SetTextColor(dc, 0) == CLR_INVALID},
      {"pixel of a deleted DC", GetPixel(dc, 0, 0) == CLR_INVALID},
      {"capabilities of a deleted DC", GetDeviceCaps(dc, HORZRES) == 0},
      {"compatible bitmap of a deleted DC", CreateCompatibleBitmap(dc, 2, 2) == nullptr},
      {"compatible DC of a deleted DC", CreateCompatibleDC(dc) == nullptr},
      {"select into a made-up DC", SelectObject(made, brush) == nullptr},
      {"unknown stock object", GetStockObject(99) == nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_TRUE(row.failed);
  }
  SetLastError(0);
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, BLACKNESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiHandles, SelectionRules) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 8, 8);
  HBRUSH brush1 = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH brush2 = CreateSolidBrush(RGB(0, 255, 0));

  // SelectObject gives back what was selected before, of the same kind.
  HGDIOBJ placeholder = SelectObject(a, bitmap);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(SelectObject(a, brush1), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(a, brush2), brush1);
  EXPECT_EQ(SelectObject(a, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));

  // A selected object cannot be deleted; one bitmap goes into one DC; never into a screen DC.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(brush2));
  EXPECT_TRUE(DeleteObject(brush1));
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP other = CreateCompatibleBitmap(screen, 2, 2);
  EXPECT_EQ(SelectObject(screen, other), nullptr);
  EXPECT_NE(SelectObject(screen, brush2), nullptr);  // brushes are fine
  // The placeholder bitmap may sit in many DCs at once.
  EXPECT_EQ(SelectObject(b, placeholder), placeholder);

  // Deselected, the objects can go; deleting the DC also lets go of what it held.
  EXPECT_EQ(SelectObject(a, placeholder), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_TRUE(DeleteObject(brush2));

  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  ProbeDc p(2, 2);
  RECT r{0, 0, 2, 2};
  EXPECT_TRUE(FillRect(p.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(p.At(1, 1), RGB(0, 0, 0));

  // DCs from GetDC are released, memory DCs deleted; not the other way round.
  HDC s = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(s));
  EXPECT_EQ(ReleaseDC(nullptr, b), 0);
  EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(uintptr_t(0x77)), s), 0);
  EXPECT_EQ(ReleaseDC(nullptr, s), 1);
  EXPECT_EQ(ReleaseDC(nullptr, s), 0);
  EXPECT_TRUE(DeleteDC(b));
  DeleteObject(other);
}
