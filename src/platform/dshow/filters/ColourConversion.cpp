// Picture conversions between the packed 4:2:2, planar 4:2:0 and 16-bit RGB formats.
//
// Every conversion but the packed-to-YV12 one goes through two rows at a time held as 4:2:2
// planes (a Y row, a U and a V row of half width): sources decode into them, targets encode from
// them. 4:2:0 chroma is the rounded mean of the two rows' chroma; YV12 chroma serves both rows.
#include <ce/dshow_filters.h>

#include <algorithm>
#include <vector>

namespace ce {

namespace {

// Byte offsets of the two luma samples and the two chroma samples inside one 4-byte pixel pair of
// a packed 4:2:2 row. For example, UYVY {1, 0, 3, 2} stores U, Y0, V, Y1, so y0 is at offset 1 and
// u at offset 0.
struct PackedOrder {
  int y0, u, y1, v;
};

constexpr PackedOrder kYuy2{0, 1, 2, 3};
constexpr PackedOrder kYvyu{0, 3, 2, 1};
constexpr PackedOrder kUyvy{1, 0, 3, 2};

bool IsPacked(PixelFormat f) { return f == PixelFormat::YUY2 || f == PixelFormat::UYVY || f == PixelFormat::YVYU; }
bool IsRgb(PixelFormat f) { return f == PixelFormat::RGB565 || f == PixelFormat::RGB555; }

// Any format other than YVYU or UYVY gets the YUY2 order, so the result means something only after
// IsPacked has held.
PackedOrder OrderOf(PixelFormat f) {
  switch (f) {
    case PixelFormat::YVYU: return kYvyu;
    case PixelFormat::UYVY: return kUyvy;
    default: return kYuy2;
  }
}

// Saturates to 0..255; -7 becomes 0 and 300 becomes 255.
inline BYTE Clamp(int value) { return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value); }

// 16-bit RGB words to 8-bit components (the top bits repeated into the low ones) and back.
inline void Expand(PixelFormat f, WORD w, int& r, int& g, int& b) {
  // Example: the RGB565 word 0xF800 gives r5 = 31, so r = 248 | 7 = 255, and g and b are 0.
  // Repeating the top bits lets a full 5- or 6-bit value reach 255 rather than 248 or 252.
  if (f == PixelFormat::RGB565) {
    const int r5 = w >> 11, g6 = (w >> 5) & 0x3F, b5 = w & 0x1F;
    r = (r5 << 3) | (r5 >> 2);
    g = (g6 << 2) | (g6 >> 4);
    b = (b5 << 3) | (b5 >> 2);
  } else {
    const int r5 = (w >> 10) & 0x1F, g5 = (w >> 5) & 0x1F, b5 = w & 0x1F;
    r = (r5 << 3) | (r5 >> 2);
    g = (g5 << 3) | (g5 >> 2);
    b = (b5 << 3) | (b5 >> 2);
  }
}

inline WORD Pack(PixelFormat f, int r, int g, int b) {
  // Only the top 5 bits of each component are kept (6 for green in RGB565), and bit 15 of RGB555
  // stays zero. Expand followed by Pack in the same format gives back the original word.
  if (f == PixelFormat::RGB565) return static_cast<WORD>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
  return static_cast<WORD>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}

inline WORD LoadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline void StoreWord(BYTE* p, WORD w) {
  p[0] = static_cast<BYTE>(w);
  p[1] = static_cast<BYTE>(w >> 8);
}

// Y 16-235, chroma 16-240 (BT.601), with rounding.
inline void YuvToRgb(int y, int u, int v, int& r, int& g, int& b) {
  // The +128 in c makes the shift by 8 round. With y = 16 and u = v = 128, every component is 128
  // >> 8 = 0 (black). With y = 235, c = 298 * 219 + 128 = 65390, which shifts to 255 (white).
  const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
  r = Clamp((c + 409 * e) >> 8);
  g = Clamp((c - 100 * d - 208 * e) >> 8);
  b = Clamp((c + 516 * d) >> 8);
}

// Black gives (128 >> 8) + 16 = 16. White gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235. All
// coefficients are positive, so for 8-bit input the result stays in 16..235 and needs no clamp.
inline BYTE RgbToY(int r, int g, int b) { return static_cast<BYTE>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }

// Chroma of a pixel pair from the sums of its two pixels' components.
inline BYTE SumsToU(int r, int g, int b) { return Clamp(((-38 * r - 74 * g + 112 * b + 256) >> 9) + 128); }
// Like SumsToU, this takes the sums of a pair's two pixels and shifts by 9 rather than 8, so
// averaging the pair's chroma happens in the same step; the 256 rounds. Two white pixels give 112
// * 510 - 94 * 510 - 18 * 510 = 0, so the result is 128.
inline BYTE SumsToV(int r, int g, int b) { return Clamp(((112 * r - 94 * g - 18 * b + 256) >> 9) + 128); }

// A view of a whole picture in one format. Packed and RGB pictures use 2 bytes per pixel with no
// row padding. YV12 is the full Y plane, then the V plane, then the U plane, each chroma plane a
// quarter of the Y plane's size.
struct Picture {
  BYTE* data;
  PixelFormat format;
  bool bottomUp;
  LONG width;
  LONG height;

  // Row r (0 = top) of a packed or RGB picture.
  BYTE* Row(LONG r) const {
    const LONG stride = width * 2;
    // Only RGB pictures honour bottomUp; a packed picture's flag is ignored. For a bottom-up RGB
    // picture of height 480, row 0 lies at offset 479 * stride.
    return data + static_cast<size_t>(bottomUp && IsRgb(format) ? height - 1 - r : r) * stride;
  }
  BYTE* YPlane(LONG r) const { return data + static_cast<size_t>(r) * width; }
  BYTE* VPlane(LONG r) const {
    // Rows r and r + 1 (r even) share one chroma row, hence r / 2. For 640x480, V starts at byte
    // 307200, and picture row 5 reads V row 2 at 307200 + 2 * 320.
    return data + static_cast<size_t>(width) * height + static_cast<size_t>(r / 2) * (width / 2);
  }
  BYTE* UPlane(LONG r) const {
    // U follows the V plane, which holds (width / 2) * (height / 2) bytes; for 640x480, U begins
    // at 307200 + 76800 = 384000.
    return data + static_cast<size_t>(width) * height + static_cast<size_t>(width / 2) * (height / 2) +
           static_cast<size_t>(r / 2) * (width / 2);
  }
};

// Points into scratch storage for one row held as 4:2:2: width luma bytes and width / 2 bytes each
// of U and V.
struct Row422 {
  BYTE* y;
  BYTE* u;
  BYTE* v;
};

// Fills one 4:2:2 row from row r of any source format. YV12 chroma is copied as it is, so rows r
// and r + 1 decode the same chroma. An RGB pair gets one U and one V from the sums of its two
// pixels.
void DecodeRow(const Picture& p, LONG r, const Row422& out) {
  const LONG pairs = p.width / 2;
  if (IsPacked(p.format)) {
    const PackedOrder o = OrderOf(p.format);
    const BYTE* s = p.Row(r);
    for (LONG i = 0; i < pairs; ++i, s += 4) {
      out.y[2 * i] = s[o.y0];
      out.y[2 * i + 1] = s[o.y1];
      out.u[i] = s[o.u];
      out.v[i] = s[o.v];
    }
  } else if (p.format == PixelFormat::YV12) {
    std::copy_n(p.YPlane(r), p.width, out.y);
    std::copy_n(p.UPlane(r), pairs, out.u);
    std::copy_n(p.VPlane(r), pairs, out.v);
  } else {
    const BYTE* s = p.Row(r);
    for (LONG i = 0; i < pairs; ++i, s += 4) {
      int r0, g0, b0, r1, g1, b1;
      Expand(p.format, LoadWord(s), r0, g0, b0);
      Expand(p.format, LoadWord(s + 2), r1, g1, b1);
      out.y[2 * i] = RgbToY(r0, g0, b0);
      out.y[2 * i + 1] = RgbToY(r1, g1, b1);
      out.u[i] = SumsToU(r0 + r1, g0 + g1, b0 + b1);
      out.v[i] = SumsToV(r0 + r1, g0 + g1, b0 + b1);
    }
  }
}

// Writes one 4:2:2 row into a packed or RGB target only. YV12 targets go through EncodeYv12Rows,
// because Row does not address planes. In RGB, both pixels of a pair are converted with the pair's
// shared chroma.
void EncodeRow(const Picture& p, LONG r, const Row422& in) {
  const LONG pairs = p.width / 2;
  BYTE* t = p.Row(r);
  if (IsPacked(p.format)) {
    const PackedOrder o = OrderOf(p.format);
    for (LONG i = 0; i < pairs; ++i, t += 4) {
      t[o.y0] = in.y[2 * i];
      t[o.y1] = in.y[2 * i + 1];
      t[o.u] = in.u[i];
      t[o.v] = in.v[i];
    }
  } else {
    for (LONG i = 0; i < pairs; ++i, t += 4) {
      int red, green, blue;
      YuvToRgb(in.y[2 * i], in.u[i], in.v[i], red, green, blue);
      StoreWord(t, Pack(p.format, red, green, blue));
      YuvToRgb(in.y[2 * i + 1], in.u[i], in.v[i], red, green, blue);
      StoreWord(t + 2, Pack(p.format, red, green, blue));
    }
  }
}

// Rows r and r + 1 into the YV12 planes.
void EncodeYv12Rows(const Picture& p, LONG r, const Row422& a, const Row422& b) {
  // Called with even r only, so r and r + 1 fall in one chroma row. Chroma is the rounded mean of
  // the two rows: 100 and 101 give (201 + 1) >> 1 = 101.
  std::copy_n(a.y, p.width, p.YPlane(r));
  std::copy_n(b.y, p.width, p.YPlane(r + 1));
  BYTE* u = p.UPlane(r);
  BYTE* v = p.VPlane(r);
  for (LONG i = 0; i < p.width / 2; ++i) {
    u[i] = static_cast<BYTE>((a.u[i] + b.u[i] + 1) >> 1);
    v[i] = static_cast<BYTE>((a.v[i] + b.v[i] + 1) >> 1);
  }
}

// The direct path of the recording: packed 4:2:2 to YV12. One loop per plane row over pointers
// that cannot overlap, so that each becomes vector code.
template <int Y0, int Y1>
void PackedLuma(const BYTE* __restrict row, BYTE* __restrict y, LONG pairs) {
  for (LONG i = 0; i < pairs; ++i) {
    y[2 * i] = row[4 * i + Y0];
    y[2 * i + 1] = row[4 * i + Y1];
  }
}

template <int U, int V>
void PackedChroma(const BYTE* __restrict a, const BYTE* __restrict b, BYTE* __restrict u, BYTE* __restrict v,
                  LONG pairs) {
  for (LONG i = 0; i < pairs; ++i) {
    u[i] = static_cast<BYTE>((a[4 * i + U] + b[4 * i + U] + 1) >> 1);
    v[i] = static_cast<BYTE>((a[4 * i + V] + b[4 * i + V] + 1) >> 1);
  }
}

// The template parameters are PackedOrder offsets, so every loop indexes with constants. Rows are
// taken two at a time, which relies on the even height that ConvertPicture checks.
template <int Y0, int U, int Y1, int V>
void PackedToYv12(const Picture& s, const Picture& t) {
  const LONG pairs = s.width / 2;
  for (LONG r = 0; r < s.height; r += 2) {
    const BYTE* a = s.Row(r);
    const BYTE* b = s.Row(r + 1);
    PackedLuma<Y0, Y1>(a, t.YPlane(r), pairs);
    PackedLuma<Y0, Y1>(b, t.YPlane(r + 1), pairs);
    PackedChroma<U, V>(a, b, t.UPlane(r), t.VPlane(r), pairs);
  }
}

// Wider vectors where the processor has them, picked when the program is loaded; the conversion is
// inlined into each clone. Not under ThreadSanitizer: the loader runs the clones' resolver before
// the sanitizer is set up, and the resolver is instrumented like any other function.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
void PackedToYv12In(const Picture& s, const Picture& t) {
  // Only packed formats reach this switch; anything not YUY2 or YVYU is read as UYVY.
  switch (s.format) {
    case PixelFormat::YUY2: PackedToYv12<kYuy2.y0, kYuy2.u, kYuy2.y1, kYuy2.v>(s, t); break;
    case PixelFormat::YVYU: PackedToYv12<kYvyu.y0, kYvyu.u, kYvyu.y1, kYvyu.v>(s, t); break;
    default: PackedToYv12<kUyvy.y0, kUyvy.u, kUyvy.y1, kUyvy.v>(s, t); break;
  }
}

// Converts between RGB565 and RGB555 one pixel at a time through 8-bit components. Each side's Row
// applies its own bottom-up flag, so the picture is also flipped when only one side is bottom-up.
void RgbToRgb(const Picture& s, const Picture& t) {
  for (LONG r = 0; r < s.height; ++r) {
    const BYTE* a = s.Row(r);
    BYTE* b = t.Row(r);
    for (LONG i = 0; i < s.width; ++i) {
      int red, green, blue;
      Expand(s.format, LoadWord(a + 2 * i), red, green, blue);
      StoreWord(b + 2 * i, Pack(t.format, red, green, blue));
    }
  }
}

}  // namespace

// A linear search over the six entries. A null format pointer lets the caller only ask whether the
// subtype is known.
bool PixelFormatOfSubtype(REFGUID subtype, PixelFormat* format) {
  static const struct {
    const GUID* subtype;
    PixelFormat format;
  } kTable[] = {
      {&MEDIASUBTYPE_YUY2, PixelFormat::YUY2},     {&MEDIASUBTYPE_UYVY, PixelFormat::UYVY},
      {&MEDIASUBTYPE_YVYU, PixelFormat::YVYU},     {&MEDIASUBTYPE_YV12, PixelFormat::YV12},
      {&MEDIASUBTYPE_RGB565, PixelFormat::RGB565}, {&MEDIASUBTYPE_RGB555, PixelFormat::RGB555},
  };
  for (const auto& entry : kTable) {
    if (*entry.subtype == subtype) {
      if (format != nullptr) *format = entry.format;
      return true;
    }
  }
  return false;
}

const GUID& SubtypeOfPixelFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::YUY2: return MEDIASUBTYPE_YUY2;
    case PixelFormat::UYVY: return MEDIASUBTYPE_UYVY;
    case PixelFormat::YVYU: return MEDIASUBTYPE_YVYU;
    case PixelFormat::YV12: return MEDIASUBTYPE_YV12;
    case PixelFormat::RGB565: return MEDIASUBTYPE_RGB565;
    case PixelFormat::RGB555: return MEDIASUBTYPE_RGB555;
  }
  // Reached only for a value outside the enumeration.
  return GUID_NULL;
}

LONG PictureBytes(PixelFormat format, LONG width, LONG height) {
  // The size of an unpadded picture: 640x480 is 614400 bytes in the 2-byte formats and 460800 in
  // YV12.
  return format == PixelFormat::YV12 ? width * height * 3 / 2 : width * height * 2;
}

bool ConvertPicture(const BYTE* source, PixelFormat sourceFormat, bool sourceBottomUp, BYTE* target,
                    PixelFormat targetFormat, bool targetBottomUp, LONG width, LONG height) {
  // Pixel pairs and row pairs are the unit of every path below, so odd sizes are refused. Equal
  // formats also return false, because no path here is a plain copy.
  if (source == nullptr || target == nullptr || width <= 0 || height <= 0 || (width | height) & 1) return false;
  if (sourceFormat == targetFormat) return false;
  const Picture s{const_cast<BYTE*>(source), sourceFormat, sourceBottomUp, width, height};
  const Picture t{target, targetFormat, targetBottomUp, width, height};

  // RGB-to-RGB and packed-to-YV12 bypass the 4:2:2 rows; every other pair of formats decodes two
  // rows and then encodes them.
  if (IsRgb(sourceFormat) && IsRgb(targetFormat)) {
    RgbToRgb(s, t);
    return true;
  }
  if (targetFormat == PixelFormat::YV12 && IsPacked(sourceFormat)) {
    PackedToYv12In(s, t);
    return true;
  }

  // Holds two 4:2:2 rows, each made of width luma bytes plus two half-width chroma rows: row a
  // spans 0..2 * width and row b spans 2 * width..4 * width. For width 640, a.u is at 640, a.v at
  // 960 and b.y at 1280.
  std::vector<BYTE> scratch(static_cast<size_t>(width) * 4);
  const LONG half = width / 2;
  const Row422 a{scratch.data(), scratch.data() + width, scratch.data() + width + half};
  const Row422 b{scratch.data() + 2 * width, scratch.data() + 3 * width, scratch.data() + 3 * width + half};
  // Rows go in pairs so that a YV12 target can average the pair's chroma; other targets simply
  // encode the two rows one after the other.
  for (LONG r = 0; r < height; r += 2) {
    DecodeRow(s, r, a);
    DecodeRow(s, r + 1, b);
    if (targetFormat == PixelFormat::YV12) {
      EncodeYv12Rows(t, r, a, b);
    } else {
      EncodeRow(t, r, a);
      EncodeRow(t, r + 1, b);
    }
  }
  return true;
}

}  // namespace ce
