// JPEG mode: each frame becomes one complete baseline JFIF picture.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "JpegRateControl.h"
#include "VideoEncoder.h"

namespace videolib {

// Compresses planar 4:2:0 pictures through the JPEG library's raw-data interface, 16 rows at a
// time. Limited-range (BT.601) rows are expanded to full range into a small padded buffer, so the
// picture is read once and the sizes need not be multiples of the block size; full-range rows
// (kFullRangeInput) of a width that fills whole blocks go to the library as they are, without
// any pass of ours.
class JpegEncoder final : public VideoEncoder {
 public:
  explicit JpegEncoder(const EncoderParams& params);
  ~JpegEncoder() override;

  int Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) override;
  const uint8_t* Data() const override { return m_outValid ? m_out.get() : nullptr; }

 private:
  struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  };
  struct Destination {
    jpeg_destination_mgr pub;
    JpegEncoder* owner;
  };
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  static void ErrorExit(j_common_ptr cinfo);
  static void OutputMessage(j_common_ptr cinfo);
  static void InitDestination(j_compress_ptr cinfo);
  static boolean EmptyOutputBuffer(j_compress_ptr cinfo);
  static void TermDestination(j_compress_ptr cinfo);

  // The libjpeg calls; a library error comes back here through the jump buffer (nothing in this
  // frame has a destructor). False on failure.
  bool Compress(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int quality);
  // Points m_yIn, m_cbIn and m_crIn at the rows of the 16-row group starting at picture row
  // `row`: the picture's own rows, or rows made in the row buffers.
  void PrepareRowGroup(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int row);
  J_DCT_METHOD DctMethod(int quality) const;

  int m_width;
  int m_height;
  DctChoice m_dct;
  bool m_fullRange;
  // Full-range rows that need no padding are handed over as they are.
  bool m_rowsInPlace;
  JpegRateControl m_rate;

  jpeg_compress_struct m_cinfo{};
  ErrorManager m_err{};
  Destination m_dest{};
  bool m_created = false;
  int m_appliedQuality = -1;

  // Row buffers of one iMCU row: 16 luma rows, 8 rows of each chroma plane, padded to whole MCUs.
  int m_lumaStride = 0;
  int m_chromaStride = 0;
  std::vector<uint8_t> m_rowMemory;
  JSAMPROW m_yRows[16] = {};
  JSAMPROW m_cbRows[8] = {};
  JSAMPROW m_crRows[8] = {};
  // The rows of the group the library reads next: the picture's or the row buffers'.
  JSAMPROW m_yIn[16] = {};
  JSAMPROW m_cbIn[8] = {};
  JSAMPROW m_crIn[8] = {};

  // The picture; grown with realloc from inside the library's callbacks, hence malloc memory.
  std::unique_ptr<uint8_t, FreeDeleter> m_out;
  size_t m_outCapacity = 0;
  size_t m_outSize = 0;
  bool m_outValid = false;
};

}  // namespace videolib
