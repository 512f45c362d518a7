// Packing of decoded pictures into 16-bit RGB: integer only, one pass over the picture. Three-byte
// pixels are packed 32 or 16 at a time with AVX2 or SSSE3 byte shuffles where the processor has
// them; YCbCr rows are converted 16 at a time with AVX2.
#include "Rgb16Conversion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RGB16_HAVE_SSSE3 1
#endif

namespace Rgb16Conversion {

namespace {

inline unsigned Clamp(int value) {
  return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<unsigned>(value);
}

inline void Store(BYTE* out, WORD word) {
  out[0] = static_cast<BYTE>(word);
  out[1] = static_cast<BYTE>(word >> 8);
}

void PackRgb24Scalar(const Layout& layout, const BYTE* rgb, size_t pixels, BYTE* out) {
  for (size_t i = 0; i < pixels; ++i) Store(out + 2 * i, Pack(layout, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
}

// The JPEG library's YCbCr to RGB: 1.402, 1.772, 0.34414 and 0.71414 scaled by 2^16 and rounded
// as it rounds them, half added before the shift down, the sum clamped.
constexpr int kCrToRed = 91881;
constexpr int kCbToBlue = 116130;
constexpr int kCbToGreen = 22554;
constexpr int kCrToGreen = 46802;
constexpr int kHalf = 1 << 15;

void YccScalar(const Layout& layout, const BYTE* y, const BYTE* cb, const BYTE* cr, size_t pixels, BYTE* out) {
  for (size_t i = 0; i < pixels; ++i) {
    const int luma = y[i], u = cb[i] - 128, v = cr[i] - 128;
    Store(out + 2 * i, Pack(layout, Clamp(luma + ((kCrToRed * v + kHalf) >> 16)),
                            Clamp(luma + ((-kCbToGreen * u - kCrToGreen * v + kHalf) >> 16)),
                            Clamp(luma + ((kCbToBlue * u + kHalf) >> 16))));
  }
}

#ifdef RGB16_HAVE_SSSE3

// Byte k of the shuffle for channel c from input register j: the channel of pixel k lies at byte
// 3k + c of the 48 input bytes; bytes of the other registers are zeroed (0x80).
struct ShuffleMasks {
  alignas(16) BYTE mask[3][3][16];
  constexpr ShuffleMasks() : mask{} {
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 16; ++k) {
          const int source = 3 * k + c;
          mask[c][j][k] = source / 16 == j ? static_cast<BYTE>(source % 16) : 0x80;
        }
  }
};
constexpr ShuffleMasks kMasks;

__attribute__((target("ssse3"))) inline __m128i Channel(int c, __m128i in0, __m128i in1, __m128i in2) {
  const auto* m = kMasks.mask[c];
  return _mm_or_si128(
      _mm_or_si128(_mm_shuffle_epi8(in0, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                   _mm_shuffle_epi8(in1, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
      _mm_shuffle_epi8(in2, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

__attribute__((target("ssse3"))) void PackRgb24Ssse3(const Layout& layout, const BYTE* rgb, size_t pixels,
                                                     BYTE* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i redMask = _mm_set1_epi8(static_cast<char>(0xF8));
  const __m128i greenMask = _mm_set1_epi8(static_cast<char>(layout.greenMask));
  const __m128i redShift = _mm_cvtsi32_si128(layout.redShift);
  const __m128i greenShift = _mm_cvtsi32_si128(layout.greenShift);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const BYTE* p = rgb + 3 * i;
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i in2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i r = _mm_and_si128(Channel(0, in0, in1, in2), redMask);
    const __m128i g = _mm_and_si128(Channel(1, in0, in1, in2), greenMask);
    const __m128i b = Channel(2, in0, in1, in2);
    for (int half = 0; half < 2; ++half) {
      const __m128i r16 = half ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
      const __m128i g16 = half ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
      const __m128i b16 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
      const __m128i words = _mm_or_si128(_mm_or_si128(_mm_sll_epi16(r16, redShift), _mm_sll_epi16(g16, greenShift)),
                                         _mm_srli_epi16(b16, 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16 * half), words);
    }
  }
  PackRgb24Scalar(layout, rgb + 3 * i, pixels - i, out + 2 * i);
}

// The same in both 128-bit lanes: 32 pixels a round, 16 from each half of 96 input bytes.
__attribute__((target("avx2"))) inline __m256i Mask2(int c, int j) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.mask[c][j])));
}

__attribute__((target("avx2"))) inline __m256i Channel2(int c, __m256i in0, __m256i in1, __m256i in2) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(in0, Mask2(c, 0)), _mm256_shuffle_epi8(in1, Mask2(c, 1))),
                         _mm256_shuffle_epi8(in2, Mask2(c, 2)));
}

// Two groups of 16 three-byte pixels, one in each 128-bit lane.
__attribute__((target("avx2"))) inline __m256i LoadLanes(const BYTE* low, const BYTE* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline __m256i Words2(__m256i r16, __m256i g16, __m256i b16, __m128i redShift,
                                                      __m128i greenShift) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(r16, redShift), _mm256_sll_epi16(g16, greenShift)),
                         _mm256_srli_epi16(b16, 3));
}

__attribute__((target("avx2"))) void PackRgb24Avx2(const Layout& layout, const BYTE* rgb, size_t pixels,
                                                   BYTE* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i redMask = _mm256_set1_epi8(static_cast<char>(0xF8));
  const __m256i greenMask = _mm256_set1_epi8(static_cast<char>(layout.greenMask));
  const __m128i redShift = _mm_cvtsi32_si128(layout.redShift);
  const __m128i greenShift = _mm_cvtsi32_si128(layout.greenShift);
  size_t i = 0;
  for (; i + 32 <= pixels; i += 32) {
    const BYTE* p = rgb + 3 * i;
    const __m256i in0 = LoadLanes(p, p + 48), in1 = LoadLanes(p + 16, p + 64), in2 = LoadLanes(p + 32, p + 80);
    const __m256i r = _mm256_and_si256(Channel2(0, in0, in1, in2), redMask);
    const __m256i g = _mm256_and_si256(Channel2(1, in0, in1, in2), greenMask);
    const __m256i b = Channel2(2, in0, in1, in2);
    // Low halves: pixels 0-7 and 16-23; high halves: 8-15 and 24-31.
    const __m256i low = Words2(_mm256_unpacklo_epi8(r, zero), _mm256_unpacklo_epi8(g, zero),
                               _mm256_unpacklo_epi8(b, zero), redShift, greenShift);
    const __m256i high = Words2(_mm256_unpackhi_epi8(r, zero), _mm256_unpackhi_epi8(g, zero),
                                _mm256_unpackhi_epi8(b, zero), redShift, greenShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32), _mm256_permute2x128_si256(low, high, 0x31));
  }
  PackRgb24Ssse3(layout, rgb + 3 * i, pixels - i, out + 2 * i);
}

__attribute__((target("avx2"))) inline __m256i Widen(const BYTE* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// (c x + half) >> 16 from 2x.
__attribute__((target("avx2"))) inline __m256i Rounded(__m256i twice, __m256i factor, __m256i one) {
  return _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(twice, factor), one), 1);
}

__attribute__((target("avx2"))) inline __m256i Clamp16(__m256i x, __m256i zero, __m256i top) {
  return _mm256_min_epi16(_mm256_max_epi16(x, zero), top);
}

// 16 pixels a round in 16-bit lanes. Each product is split so that its part of 2^16 and more is a
// sum of the sample itself: red = y + v + (26345 v + half) >> 16, blue = y + 2u + (-14942 u +
// half) >> 16, green = y - v + (-22554 u + 18734 v + half) >> 16 (u, v: the chroma less 128). A
// rounded product (c x + half) >> 16 is the high half of (2x) c, plus one, halved: the scalar
// result exactly. Green's pair of products is summed in 32 bits.
__attribute__((target("avx2"))) void YccAvx2(const Layout& layout, const BYTE* y, const BYTE* cb, const BYTE* cr,
                                             size_t pixels, BYTE* out) {
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i crToRed = _mm256_set1_epi16(kCrToRed - (1 << 16));
  const __m256i cbToBlue = _mm256_set1_epi16(kCbToBlue - (2 << 16));
  // The (u, v) pairs' factors: -22554 for u in the low word, 18734 for v in the high one.
  const __m256i toGreen = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>((1 << 16) - kCrToGreen) << 16) |
                                                             static_cast<WORD>(-kCbToGreen)));
  const __m256i half = _mm256_set1_epi32(kHalf);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(255);
  const __m256i redMask = _mm256_set1_epi16(0xF8);
  const __m256i greenMask = _mm256_set1_epi16(static_cast<short>(layout.greenMask));
  const __m128i redShift = _mm_cvtsi32_si128(layout.redShift);
  const __m128i greenShift = _mm_cvtsi32_si128(layout.greenShift);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m256i luma = Widen(y + i);
    const __m256i u = _mm256_sub_epi16(Widen(cb + i), centre);
    const __m256i v = _mm256_sub_epi16(Widen(cr + i), centre);
    const __m256i red = _mm256_add_epi16(v, Rounded(_mm256_add_epi16(v, v), crToRed, one));
    const __m256i twoU = _mm256_add_epi16(u, u);
    const __m256i blue = _mm256_add_epi16(twoU, Rounded(twoU, cbToBlue, one));
    const __m256i greenLow =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), toGreen), half), 16);
    const __m256i greenHigh =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), toGreen), half), 16);
    const __m256i green = _mm256_sub_epi16(_mm256_packs_epi32(greenLow, greenHigh), v);
    const __m256i r = Clamp16(_mm256_add_epi16(luma, red), zero, top);
    const __m256i g = Clamp16(_mm256_add_epi16(luma, green), zero, top);
    const __m256i b = Clamp16(_mm256_add_epi16(luma, blue), zero, top);
    const __m256i words = _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(_mm256_and_si256(r, redMask), redShift),
                                                          _mm256_sll_epi16(_mm256_and_si256(g, greenMask), greenShift)),
                                          _mm256_srli_epi16(b, 3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), words);
  }
  YccScalar(layout, y + i, cb + i, cr + i, pixels - i, out + 2 * i);
}

enum class Wide { None, Ssse3, Avx2 };
const Wide kWide = [] {
  __builtin_cpu_init();  // may run before the library's own constructor
  if (__builtin_cpu_supports("avx2")) return Wide::Avx2;
  return __builtin_cpu_supports("ssse3") ? Wide::Ssse3 : Wide::None;
}();

#endif

}  // namespace

void FromRgb24(const Layout& layout, const BYTE* rgb, DWORD width, DWORD height, BYTE* out) {
  const size_t pixels = static_cast<size_t>(width) * height;
#ifdef RGB16_HAVE_SSSE3
  if (kWide == Wide::Avx2) return PackRgb24Avx2(layout, rgb, pixels, out);
  if (kWide == Wide::Ssse3) return PackRgb24Ssse3(layout, rgb, pixels, out);
#endif
  PackRgb24Scalar(layout, rgb, pixels, out);
}

void FromYcc(const Layout& layout, const BYTE* y, const BYTE* cb, const BYTE* cr, DWORD width, BYTE* out) {
#ifdef RGB16_HAVE_SSSE3
  if (kWide == Wide::Avx2) return YccAvx2(layout, y, cb, cr, width, out);
#endif
  YccScalar(layout, y, cb, cr, width, out);
}

bool HasWideYcc() {
#ifdef RGB16_HAVE_SSSE3
  return kWide == Wide::Avx2;
#else
  return false;
#endif
}

void FromYuv420(const Layout& layout, const BYTE* y, int yStride, const BYTE* cb, int cbStride,
                const BYTE* cr, int crStride, DWORD width, DWORD height, BYTE* out) {
  const DWORD pairs = width / 2;
  const size_t outRow = static_cast<size_t>(width) * 2;
  for (DWORD row = 0; row < height; ++row) {
    const BYTE* yRow = y + static_cast<ptrdiff_t>(row) * yStride;
    const BYTE* cbRow = cb + static_cast<ptrdiff_t>(row / 2) * cbStride;
    const BYTE* crRow = cr + static_cast<ptrdiff_t>(row / 2) * crStride;
    BYTE* o = out + row * outRow;
    for (DWORD pair = 0; pair < pairs; ++pair) {
      const int u = cbRow[pair] - 128;
      const int v = crRow[pair] - 128;
      const int red = 409 * v + 128;
      const int green = -100 * u - 208 * v + 128;
      const int blue = 516 * u + 128;
      for (int k = 0; k < 2; ++k) {
        const int luma = 298 * (yRow[2 * pair + k] - 16);
        Store(o, Pack(layout, Clamp((luma + red) >> 8), Clamp((luma + green) >> 8),
                      Clamp((luma + blue) >> 8)));
        o += 2;
      }
    }
  }
}

}  // namespace Rgb16Conversion
