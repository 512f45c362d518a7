// ConvertData: RGB565, RGB555 and YUV samples into packed 16-bit RGB.
#include "FormatConverter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AutoRotator.h"
#include "Log.h"
#include "Profiler.h"

namespace {

constexpr int kSectionConvert = 9;

// ---- YUV to RGB -----------------------------------------------------------------------------
// Each colour sum ((298 y + ...) >> 8) lies within [-512, 1023]; one table per output format
// and channel clamps it to 0..255 and places the bits, so a pixel is three look-ups and two ORs.
constexpr int kClampOffset = 512;
constexpr int kClampSize = 1536;

struct PackTables {
  std::array<uint16_t, kClampSize> r{};
  std::array<uint16_t, kClampSize> g{};
  std::array<uint16_t, kClampSize> b{};
};

constexpr PackTables MakePackTables(bool rgb565) {
  PackTables t;
  for (int i = 0; i < kClampSize; ++i) {
    const int c = std::clamp(i - kClampOffset, 0, 255);
    if (rgb565) {
      t.r[i] = static_cast<uint16_t>((c & 0xF8) << 8);
      t.g[i] = static_cast<uint16_t>((c & 0xFC) << 3);
    } else {
      t.r[i] = static_cast<uint16_t>((c & 0xF8) << 7);
      t.g[i] = static_cast<uint16_t>((c & 0xF8) << 2);
    }
    t.b[i] = static_cast<uint16_t>(c >> 3);
  }
  return t;
}

constexpr PackTables kPack565 = MakePackTables(true);
constexpr PackTables kPack555 = MakePackTables(false);

// The chroma terms shared by the two pixels of a pair.
struct Chroma {
  int r, g, b;
};

inline Chroma MakeChroma(int U, int V) {
  const int u = U - 128;
  const int v = V - 128;
  return {409 * v, -100 * u - 208 * v, 516 * u};
}

inline uint16_t YuvPixel(int Y, const Chroma& c, const PackTables& t) {
  const int y = 298 * (Y - 16);
  // >> on a negative int is an arithmetic shift.
  return static_cast<uint16_t>(t.r[((y + c.r) >> 8) + kClampOffset] | t.g[((y + c.g) >> 8) + kClampOffset] |
                               t.b[((y + c.b) >> 8) + kClampOffset]);
}

inline void Store(BYTE* out, uint16_t word) {
  out[0] = static_cast<BYTE>(word);
  out[1] = static_cast<BYTE>(word >> 8);
}

inline uint16_t Load(const BYTE* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

// Rows whose reads end inside the sample: row r reads [r × stride, r × stride + span).
size_t RowsThatFit(size_t rows, size_t stride, size_t span, size_t available) {
  if (span == 0) return rows;
  if (available < span) return 0;
  if (stride == 0) return rows;
  return std::min(rows, (available - span) / stride + 1);
}

// Byte positions of Y0, U, Y1, V within a 4-byte group of a packed 4:2:2 subtype.
struct PackedLayout {
  int y0, u, y1, v;
};

template <const PackTables& T>
void ConvertPacked(const BYTE* src, size_t stride, size_t w, size_t rows, PackedLayout at, BYTE* out) {
  const size_t pairs = w / 2;
  for (size_t row = 0; row < rows; ++row) {
    const BYTE* s = src + row * stride;
    BYTE* o = out + row * 2 * w;
    for (size_t i = 0; i < pairs; ++i, s += 4, o += 4) {
      const Chroma c = MakeChroma(s[at.u], s[at.v]);
      Store(o, YuvPixel(s[at.y0], c, T));
      Store(o + 2, YuvPixel(s[at.y1], c, T));
    }
  }
}

// The Y plane advances by the pairs it read (one byte short per row for an odd width); each
// chroma row serves two output rows.
template <const PackTables& T>
void ConvertYV12(const BYTE* src, size_t w, size_t h, size_t rows, BYTE* out) {
  const size_t pairs = w / 2;
  const BYTE* y = src;
  const BYTE* v = src + w * h;
  const BYTE* u = src + w * h + (w * h) / 4;
  for (size_t row = 0; row < rows; ++row) {
    BYTE* o = out + row * 2 * w;
    for (size_t i = 0; i < pairs; ++i, y += 2, o += 4) {
      const Chroma c = MakeChroma(u[i], v[i]);
      Store(o, YuvPixel(y[0], c, T));
      Store(o + 2, YuvPixel(y[1], c, T));
    }
    if (row % 2 == 1) {
      u += pairs;
      v += pairs;
    }
  }
}

// ---- 16-bit RGB ---------------------------------------------------------------------------------
void ConvertRgb(const BYTE* src, size_t stride, size_t w, size_t rows, bool inputIs565, bool outputIs565,
                BYTE* out) {
  const size_t rowBytes = 2 * w;
  for (size_t row = 0; row < rows; ++row) {
    const BYTE* s = src + row * stride;
    BYTE* o = out + row * rowBytes;
    if (inputIs565 == outputIs565) {
      std::memcpy(o, s, rowBytes);
    } else if (outputIs565) {  // the new low green bit is 0
      for (size_t x = 0; x < w; ++x) {
        const uint16_t v = Load(s + 2 * x);
        Store(o + 2 * x, static_cast<uint16_t>(((v & 0xFFE0) << 1) | (v & 0x001F)));
      }
    } else {  // the low green bit is dropped
      for (size_t x = 0; x < w; ++x) {
        const uint16_t v = Load(s + 2 * x);
        Store(o + 2 * x, static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x001F)));
      }
    }
  }
}

std::atomic<FrameTransposedQuery> g_transposedQuery{&AutoRotator::IsFrameTransposed};

}  // namespace

void SetFrameTransposedQuery(FrameTransposedQuery query) {
  g_transposedQuery.store(query != nullptr ? query : &AutoRotator::IsFrameTransposed);
}

HRESULT ConvertData(const AM_MEDIA_TYPE* mediaType, const GUID& outputSubtype, IMediaSample* sample,
                    std::vector<BYTE>& output, bool swap) {
  Profiler::ScopeTimer timer(kSectionConvert);
  if (!CHECK(mediaType && mediaType->pbFormat)) return E_FAIL;

  BYTE* src = nullptr;
  size_t available = 0;
  if (sample != nullptr && SUCCEEDED(sample->GetPointer(&src)) && src != nullptr) {
    available = static_cast<size_t>(std::max<LONG>(sample->GetSize(), 0));
  }

  const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(mediaType->pbFormat)->bmiHeader;
  // 64-bit: |LONG_MIN| and w × h stay defined. A negative width is an empty picture.
  int64_t w = std::max<int64_t>(header.biWidth, 0);
  int64_t h = std::llabs(static_cast<long long>(header.biHeight));
  if (swap && g_transposedQuery.load()()) std::swap(w, h);
  const size_t bytesPerPixel = (header.biBitCount + 7u) / 8u;

  const bool outputIs565 = outputSubtype == MEDIASUBTYPE_RGB565;
  if (!outputIs565 && outputSubtype != MEDIASUBTYPE_RGB555) return S_OK;

  const size_t width = static_cast<size_t>(w);
  const size_t height = static_cast<size_t>(h);
  output.resize(2 * width * height);
  BYTE* out = output.data();
  const size_t stride = bytesPerPixel * width;

  const GUID& input = mediaType->subtype;
  size_t rows = 0;
  if (input == MEDIASUBTYPE_RGB565 || input == MEDIASUBTYPE_RGB555) {
    rows = RowsThatFit(height, stride, 2 * width, available);
    ConvertRgb(src, stride, width, rows, input == MEDIASUBTYPE_RGB565, outputIs565, out);
  } else if (input == MEDIASUBTYPE_YUY2 || input == MEDIASUBTYPE_YVYU || input == MEDIASUBTYPE_UYVY) {
    const PackedLayout layout = input == MEDIASUBTYPE_YUY2   ? PackedLayout{0, 1, 2, 3}
                                : input == MEDIASUBTYPE_YVYU ? PackedLayout{0, 3, 2, 1}
                                                             : PackedLayout{1, 0, 3, 2};
    rows = RowsThatFit(height, stride, 4 * (width / 2), available);
    if (outputIs565) {
      ConvertPacked<kPack565>(src, stride, width, rows, layout, out);
    } else {
      ConvertPacked<kPack555>(src, stride, width, rows, layout, out);
    }
  } else if (input == MEDIASUBTYPE_YV12) {
    // The Cb plane ends last: chroma row k of the output rows 2k and 2k + 1 ends at
    // w × h + (w × h) / 4 + (k + 1) × (w / 2).
    const size_t pairs = width / 2;
    const size_t planes = width * height + (width * height) / 4;
    if (pairs == 0) {
      rows = height;
    } else if (available >= planes) {
      rows = std::min(height, 2 * ((available - planes) / pairs));
    }
    if (outputIs565) {
      ConvertYV12<kPack565>(src, width, height, rows, out);
    } else {
      ConvertYV12<kPack555>(src, width, height, rows, out);
    }
  } else {
    output.assign(2 * width * height, 0xFF);
    return E_FAIL;
  }
  return rows == height ? S_OK : E_FAIL;
}
