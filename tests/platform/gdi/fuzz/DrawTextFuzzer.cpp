// libFuzzer target: DrawText with any font height, format flags, rectangle and text, drawn into a
// small bitmap and measured (DT_CALCRECT). Input: height (4 bytes), flags (4), the rectangle's
// left, top, right, bottom (4 each), the face (1), then the text as 16-bit characters.
#include <ce/gdi.h>
#include <ce/kernel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "GdiProbe.h"

namespace {

int32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 25) return 0;
  static const wchar_t* const kFaces[] = {L"Verdana", L"Courier", L"Tahoma", L""};
  LOGFONT lf{};
  lf.lfHeight = Word(data);
  lf.lfWeight = (data[24] & 4) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (data[24] & 8) ? 1 : 0;
  lf.lfUnderline = (data[24] & 16) ? 1 : 0;
  lf.lfQuality = (data[24] & 32) ? CLEARTYPE_QUALITY : NONANTIALIASED_QUALITY;
  std::wcsncpy(lf.lfFaceName, kFaces[data[24] & 3], LF_FACESIZE - 1);
  const UINT format = static_cast<UINT>(Word(data + 4)) & ~UINT(DT_CALCRECT);
  const RECT rect{Word(data + 8), Word(data + 12), Word(data + 16), Word(data + 20)};
  std::wstring text;
  for (size_t i = 25; i + 1 < size && text.size() < 512; i += 2) text += wchar_t(data[i] | data[i + 1] << 8);

  HFONT font = CreateFontIndirect(&lf);
  if (!font) return 0;
  static ProbeDc* picture = new ProbeDc(64, 64, 16);  // for the whole run
  HDC dc = picture->dc();
  HGDIOBJ old = SelectObject(dc, font);
  RECT drawn = rect;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &drawn, format);
  RECT measured = rect;
  DrawText(dc, text.c_str(), -1, &measured, format | DT_CALCRECT);
  SIZE extent{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  return 0;
}
