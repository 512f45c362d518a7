// JPEG mode of the encoder on the JPEG library's raw-data interface.
#include "JpegEncoder.h"

#include <jerror.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RangeExpansion.h"

namespace videolib {

namespace {

// Quality from which the fast DCT's error shows; there the automatic choice takes the accurate one.
constexpr int kAccurateDctQuality = 96;

// For example, RoundUp(100, 16) is 112.
int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

// Rows go to the library in place only for full-range input of a width divisible by 16. So 640
// qualifies; 650 does not and is copied and padded.
JpegEncoder::JpegEncoder(const EncoderParams& params)
    : m_width(params.width),
      m_height(params.height),
      m_dct(params.dct),
      m_fullRange(params.fullRangeInput),
      m_rowsInPlace(params.fullRangeInput && params.width % 16 == 0),
      m_rate(params.TargetBytesPerFrame(), params.width, params.height) {
  m_cinfo.err = jpeg_std_error(&m_err.pub);
  m_err.pub.error_exit = ErrorExit;
  m_err.pub.output_message = OutputMessage;
  // Any library error during setup jumps back here. m_created records whether
  // jpeg_destroy_compress is owed in the destructor.
  if (setjmp(m_err.jump)) {
    char text[JMSG_LENGTH_MAX] = {};
    m_err.pub.format_message(reinterpret_cast<j_common_ptr>(&m_cinfo), text);
    SetState(std::string("JPEG encoder setup failed: ") + text);
    return;
  }
  jpeg_create_compress(&m_cinfo);
  m_created = true;

  m_cinfo.image_width = static_cast<JDIMENSION>(m_width);
  m_cinfo.image_height = static_cast<JDIMENSION>(m_height);
  m_cinfo.input_components = 3;
  m_cinfo.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&m_cinfo);  // JFIF marker, Y 2x2 with Cb and Cr 1x1: baseline 4:2:0
  // With raw data the caller supplies already downsampled Y, Cb and Cr planes; the library does no
  // colour conversion.
  m_cinfo.raw_data_in = TRUE;

  m_dest.pub.init_destination = InitDestination;
  m_dest.pub.empty_output_buffer = EmptyOutputBuffer;
  m_dest.pub.term_destination = TermDestination;
  m_dest.owner = this;
  m_cinfo.dest = &m_dest.pub;

  // For example, width 100 gives a luma stride of 112 and a chroma stride of 56. The memory holds
  // 16*112 + 16*56 = 2688 bytes: 16 luma rows, then 8 Cb rows, then 8 Cr rows.
  m_lumaStride = RoundUp(m_width, 16);
  m_chromaStride = m_lumaStride / 2;
  m_rowMemory.resize(static_cast<size_t>(16 * m_lumaStride + 16 * m_chromaStride));
  uint8_t* p = m_rowMemory.data();
  for (auto& row : m_yRows) row = p, p += m_lumaStride;
  for (auto& row : m_cbRows) row = p, p += m_chromaStride;
  for (auto& row : m_crRows) row = p, p += m_chromaStride;

  // Room for a picture somewhat above the target, grown when a picture needs more.
  size_t pixels = static_cast<size_t>(m_width) * m_height;
  // For example, 1280 x 720 without a bit rate has a target of 0, so the half-pixel term gives
  // 460800 bytes.
  m_outCapacity = std::max<size_t>(
      {static_cast<size_t>(params.TargetBytesPerFrame() * 2), pixels / 2, 16384});
  m_out.reset(static_cast<uint8_t*>(std::malloc(m_outCapacity)));
  if (!m_out) {
    m_outCapacity = 0;
    SetState("JPEG encoder: no memory for the output");
  }
}

JpegEncoder::~JpegEncoder() {
  if (m_created) jpeg_destroy_compress(&m_cinfo);
}

// The quality chosen before the picture is fed back with the picture's size, so the next frame's
// quality moves toward the target.
int JpegEncoder::Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  m_outValid = false;
  if (State()[0] != '\0' || !y || !cb || !cr) return 0;
  int quality = m_rate.Quality();
  if (!Compress(y, cb, cr, quality)) return 0;
  m_rate.Update(m_outSize);
  m_outValid = true;
  return static_cast<int>(m_outSize);
}

bool JpegEncoder::Compress(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int quality) {
  // After a library error the compressor is aborted. m_appliedQuality is reset so the next picture
  // sets its tables afresh.
  if (setjmp(m_err.jump)) {
    jpeg_abort_compress(&m_cinfo);
    m_appliedQuality = -1;
    return false;
  }
  // jpeg_set_quality rebuilds the quantisation tables, so it is called only when the quality
  // changes.
  if (quality != m_appliedQuality) {
    jpeg_set_quality(&m_cinfo, quality, TRUE);
    m_appliedQuality = quality;
  }
  m_cinfo.dct_method = DctMethod(quality);
  jpeg_start_compress(&m_cinfo, TRUE);
  JSAMPARRAY planes[3] = {m_yIn, m_cbIn, m_crIn};
  // Each jpeg_write_raw_data takes one 16-row group. For height 100, the groups start at rows 0,
  // 16, …, 96 (7 groups), and the last group repeats row 99.
  while (m_cinfo.next_scanline < m_cinfo.image_height) {
    PrepareRowGroup(y, cb, cr, static_cast<int>(m_cinfo.next_scanline));
    jpeg_write_raw_data(&m_cinfo, planes, 16);
  }
  jpeg_finish_compress(&m_cinfo);
  return true;
}

void JpegEncoder::PrepareRowGroup(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int row) {
  // Rows and columns past the picture repeat its last row and column, so the edge blocks carry
  // no made-up content. The library only reads the rows it is given.
  const auto row16 = [this](const uint8_t* src, uint8_t* dst, int width, int stride, bool luma) {
    if (m_rowsInPlace) return const_cast<JSAMPROW>(src);
    if (m_fullRange) {
      std::memcpy(dst, src, static_cast<size_t>(width));
    } else if (luma) {
      ExpandLuma(src, dst, width);
    } else {
      ExpandChroma(src, dst, width);
    }
    // For example, width 100 in stride 112 repeats sample 99 across the last 12 bytes. Chroma
    // width 50 in stride 56 pads 6 bytes.
    std::memset(dst + width, dst[width - 1], static_cast<size_t>(stride - width));
    return dst;
  };
  for (int r = 0; r < 16; ++r) {
    // Row indices past the bottom clamp to the last row. For the group at 96 in a 100-row picture,
    // rows 100 to 111 read row 99.
    const size_t src = static_cast<size_t>(std::min(row + r, m_height - 1)) * m_width;
    m_yIn[r] = row16(y + src, m_yRows[r], m_width, m_lumaStride, true);
  }
  const int chromaWidth = m_width / 2;
  const int chromaHeight = m_height / 2;
  for (int r = 0; r < 8; ++r) {
    // Chroma rows are half the luma rows. The group at 96 reads chroma rows 48 to 55, clamped to
    // 49 when the height is 100.
    const size_t src = static_cast<size_t>(std::min(row / 2 + r, chromaHeight - 1)) * chromaWidth;
    m_cbIn[r] = row16(cb + src, m_cbRows[r], chromaWidth, m_chromaStride, false);
    m_crIn[r] = row16(cr + src, m_crRows[r], chromaWidth, m_chromaStride, false);
  }
}

// An explicit choice always wins. Auto uses the accurate DCT only from quality 96, so quality 75
// gives JDCT_IFAST.
J_DCT_METHOD JpegEncoder::DctMethod(int quality) const {
  switch (m_dct) {
    case DctChoice::Int:
      return JDCT_ISLOW;
    case DctChoice::FastInt:
      return JDCT_IFAST;
    case DctChoice::Auto:
      break;
  }
  return quality >= kAccurateDctQuality ? JDCT_ISLOW : JDCT_IFAST;
}

// Control returns to the most recent setjmp: the constructor's during setup, Compress's while
// encoding. The library never sees this function return.
void JpegEncoder::ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void JpegEncoder::OutputMessage(j_common_ptr) {
  // Warnings of the compressor concern our own calls; nothing to tell the caller.
}

// Every picture starts writing at the front of the whole buffer.
void JpegEncoder::InitDestination(j_compress_ptr cinfo) {
  JpegEncoder* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  cinfo->dest->next_output_byte = self->m_out.get();
  cinfo->dest->free_in_buffer = self->m_outCapacity;
}

// The library calls this only when no room is left, so the used bytes equal the capacity. For
// example, 16384 grows to 32768 and writing resumes at byte 16384. If realloc fails, the old block
// stays owned by m_out.
boolean JpegEncoder::EmptyOutputBuffer(j_compress_ptr cinfo) {
  // The whole buffer is full: double it and go on after what is there.
  JpegEncoder* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  size_t used = self->m_outCapacity;
  size_t grown = used * 2;
  auto* p = static_cast<uint8_t*>(std::realloc(self->m_out.get(), grown));
  if (!p) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  (void)self->m_out.release();
  self->m_out.reset(p);
  self->m_outCapacity = grown;
  cinfo->dest->next_output_byte = p + used;
  cinfo->dest->free_in_buffer = grown - used;
  return TRUE;
}

void JpegEncoder::TermDestination(j_compress_ptr cinfo) {
  JpegEncoder* self = reinterpret_cast<Destination*>(cinfo->dest)->owner;
  // The bytes written are the capacity minus the room left; this also holds after growth.
  self->m_outSize = self->m_outCapacity - cinfo->dest->free_in_buffer;
}

}  // namespace videolib
