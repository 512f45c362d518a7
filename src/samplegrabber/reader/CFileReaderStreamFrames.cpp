// The playback reader's frame delivery: one record per sample, its decoding through the JPEG
// library or the codec library, the packing into 16-bit RGB and the time stamps.
#include <cstring>

#include "CFileReaderStream.h"
#include "Log.h"
#include "Rgb16Conversion.h"

// The decompressor's colour deconverter, whose conversion a picture going straight into a sample
// replaces: the JPEG library's own header, installed with it (after jpeglib.h).
#include <jpegint.h>

namespace {

constexpr long kSizeWord = sizeof(DWORD);
constexpr size_t kResyncBlock = 1024;
// Rows of a JPEG picture packed at a time (one row of 4:2:0 blocks).
constexpr DWORD kPackBand = 16;

// Offsets are printed by their low 32 bits.
DWORD Offset32(long offset) { return static_cast<DWORD>(offset); }

}  // namespace

// ---- JPEG library hooks ---------------------------------------------------------------------
// They run inside the library's frames: nothing may throw through them.

void CFileReaderStream::JpegOutputMessage(j_common_ptr cinfo) {
  if (reinterpret_cast<JpegErrorManager*>(cinfo->err)->quiet) return;
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  try {
    LOGE("Jpeg: %s", text);
  } catch (...) {
  }
}

void CFileReaderStream::JpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  // Frees the picture's working memory and makes the decompressor usable for the next record.
  jpeg_abort(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

namespace {

// The library's client data while it decodes straight into a sample.
struct DirectRows {
  const Rgb16Conversion::Layout* layout;
  BYTE* sample;
  size_t rowBytes;
  JSAMPARRAY rows;  // the row array handed to jpeg_read_scanlines
};

}  // namespace

// In place of the library's conversion to RGB: its upsampled YCbCr rows become the sample's rows of
// words, so no RGB picture is written and read back. `output` points into the row array of the
// jpeg_read_scanlines call in progress, whose first row is the output scan line; those rows are a
// scratch row that takes nothing.
void CFileReaderStream::JpegDirectRows(j_decompress_ptr cinfo, JSAMPIMAGE input, JDIMENSION inputRow,
                                       JSAMPARRAY output, int rows) {
  const auto* direct = static_cast<const DirectRows*>(cinfo->client_data);
  const size_t first = cinfo->output_scanline + static_cast<size_t>(output - direct->rows);
  for (int k = 0; k < rows; ++k) {
    const JDIMENSION at = inputRow + static_cast<JDIMENSION>(k);
    Rgb16Conversion::FromYcc(*direct->layout, input[0][at], input[1][at], input[2][at], cinfo->output_width,
                             direct->sample + (first + k) * direct->rowBytes);
  }
}

bool CFileReaderStream::CreateJpegDecompressor() {
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.output_message = &JpegOutputMessage;
  jerr.pub.error_exit = &JpegErrorExit;
  jerr.quiet = false;
  if (setjmp(jerr.jump)) return false;
  jpeg_CreateDecompress(&cinfo, 62, sizeof cinfo);
  jpegReady = true;
  return true;
}

bool CFileReaderStream::DecodeJpegFrame(long recordOffset, DWORD frameSize, const Rgb16Conversion::Layout* layout,
                                        BYTE* sample) {
  // The record's own bytes: a picture whose data runs past them ends there.
  if (jpegRecord.size() < frameSize) jpegRecord.resize(frameSize);
  jpegRecordBytes = fread(jpegRecord.data(), 1, frameSize, inputFile);
  jpegPicture = JpegPicture::None;
  return DecodeJpegRecord(recordOffset, layout, sample, true);
}

// Only plain locals live in this frame while the library may jump back into it.
bool CFileReaderStream::DecodeJpegRecord(long recordOffset, const Rgb16Conversion::Layout* layout, BYTE* sample,
                                         bool direct) {
  if (setjmp(jerr.jump)) {
    if (!jerr.quiet) LOGE("Jpeg decompression error, skipping frame at 0x%08X", Offset32(recordOffset));
    jpegPicture = JpegPicture::None;
    return false;
  }
  jpeg_mem_src(&cinfo, jpegRecord.data(), static_cast<unsigned long>(jpegRecordBytes));
  jpeg_read_header(&cinfo, TRUE);
  if (!CHECK_MSG(cinfo.image_height == m_iImageHeight && cinfo.image_width == m_iImageWidth,
                 "Video frame dimensions differ from specified in header")) {
    jpeg_abort_decompress(&cinfo);
    return false;
  }
  // rgbBuffer holds three bytes per pixel: a grey or CMYK picture would not fit its rows.
  if (!CHECK_MSG(cinfo.num_components == 3, "Video frame has %d colour components",
                 cinfo.num_components)) {
    jpeg_abort_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (!CHECK(cinfo.output_components == 3 && cinfo.output_width == m_iImageWidth &&
             cinfo.output_height == m_iImageHeight)) {
    jpeg_abort_decompress(&cinfo);
    return false;
  }

  // Straight into the sample where the conversion pays and the library converts every row
  // through cinfo.cconvert: with fancy upsampling (its default; made anew for each picture by
  // jpeg_start_decompress), not quantised, from YCbCr.
  if (direct && layout && Rgb16Conversion::HasWideYcc() && cinfo.jpeg_color_space == JCS_YCbCr &&
      cinfo.do_fancy_upsampling && !cinfo.quantize_colors && cinfo.cconvert) {
    scratchRow.resize(static_cast<size_t>(m_iImageWidth) * 3);
    JSAMPROW row = scratchRow.data();
    DirectRows rows{layout, sample, static_cast<size_t>(m_iImageWidth) * 2, &row};
    cinfo.client_data = &rows;
    cinfo.cconvert->color_convert = &JpegDirectRows;
    while (cinfo.output_scanline < m_iImageHeight) {
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
        jpeg_abort_decompress(&cinfo);
        return false;
      }
    }
    jpeg_finish_decompress(&cinfo);
    cinfo.client_data = nullptr;
    jpegPicture = JpegPicture::InRecord;
    return true;
  }

  rgbBuffer.resize(static_cast<size_t>(m_iImageWidth) * m_iImageHeight * 3);
  const size_t rowBytes = static_cast<size_t>(m_iImageWidth) * 3;
  DWORD packed = 0;  // rows already in the sample
  while (cinfo.output_scanline < m_iImageHeight) {
    JSAMPROW row = &rgbBuffer[cinfo.output_scanline * rowBytes];
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      jpeg_abort_decompress(&cinfo);
      return false;
    }
    // Rows are packed a band behind the decoding: still in the cache, no longer being written.
    if (layout && cinfo.output_scanline >= packed + 2 * kPackBand) {
      PackRows(*layout, sample, packed, kPackBand);
      packed += kPackBand;
    }
  }
  jpeg_finish_decompress(&cinfo);
  if (layout) PackRows(*layout, sample, packed, m_iImageHeight - packed);
  jpegPicture = JpegPicture::InRgbBuffer;
  return true;
}

bool CFileReaderStream::DecodeH263Frame(long recordOffset, DWORD frameSize) {
  buffer.resize(frameSize);
  bool pictureOk = true;
  if (!CHECK_MSG(fread(&buffer[0], buffer.size(), 1, inputFile) == 1, "Broken frame at 0x%08X",
                 Offset32(ftell(inputFile))))
    pictureOk = false;
  // Past the trailing size word (four bytes, the size of the device's size_t).
  if (fseek(inputFile, kSizeWord, SEEK_CUR) != 0)
    LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed",
                      "fseek(inputFile, sizeof size_t, SEEK_CUR) == 0");
  if (pictureOk &&
      !CHECK_MSG(videoLib.Decoder.Decode(decoder, &buffer[0], buffer.size()),
                 "Decompressor failed to decode frame at 0x%08X", Offset32(recordOffset)))
    pictureOk = false;
  if (pictureOk && !CHECK_MSG(videoLib.Decoder.GetFormat(decoder) == VideoAPI::YUV420,
                              "Decompressor returned unsupported format: %s",
                              videoLib.Decoder.GetState(decoder)))
    pictureOk = false;
  return pictureOk;
}

void CFileReaderStream::PassRecord(long recordStart, DWORD frameSize) {
  const long long recordEnd = static_cast<long long>(recordStart) + FrameRecord::kOverhead + frameSize;
  if (recordEnd > fileSize) {
    cutRecord = recordStart;
    fseek(inputFile, fileSize, SEEK_SET);
  } else {
    fseek(inputFile, static_cast<long>(recordEnd), SEEK_SET);
  }
}

bool CFileReaderStream::Resynchronise() {
  BYTE block[kResyncBlock];
  for (;;) {
    const long p = ftell(inputFile);
    const size_t n = fread(block, 1, sizeof block, inputFile);
    for (size_t i = 0; i + 2 < n; ++i) {
      if (block[i] == 0 && block[i + 1] == 0 && block[i + 2] == 0) {
        fseek(inputFile, p + static_cast<long>(i) + 7, SEEK_SET);
        return true;
      }
    }
    if (n < sizeof block || p < 0) return false;
    // The last two bytes may start a run that the next block completes.
    fseek(inputFile, p + static_cast<long>(sizeof block) - 2, SEEK_SET);
  }
}

// ---- One sample -----------------------------------------------------------------------------

HRESULT CFileReaderStream::FillBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock guard(&lock);
  // A seek may open a file and make a decoder: both are looked at under the lock.
  if (!decoder && !jpegReady) return E_FAIL;

  // The flags shared with the window are read once per sample, under the lock that Seek holds
  // when it sets firstFrame.
  const bool stop = stopRequested.load();
  const bool first = firstFrame.exchange(false);
  bool deliverNew = playing.load() || first;
  const LONGLONG entryTime = streamTime.load(std::memory_order_relaxed);

  DWORD frameSize = 0;
  long wordOffset = 0;
  for (;;) {
    if (!deliverNew && !stop) break;
    if (stop) {
      // The base class reports this failure to the graph.
      stopSeen = true;
      return E_FAIL;
    }

    wordOffset = inputFile ? ftell(inputFile) : 0;
    if (!inputFile || !CaptureFile::ReadFrameSize(inputFile, frameSize)) {
      // A size word cut by the file's end is no record: the position stays in front of it.
      if (inputFile) fseek(inputFile, wordOffset, SEEK_SET);
      // The next file of the list, with the clock at its start. A single frame asked for while
      // paused may run into it: it is read there and playback stays paused. Past the last file
      // playback stops on the picture delivered last.
      const bool opened = OpenFile(currentFile + 1);
      deliverNew = opened;
      if (!opened) playing.store(false);
      continue;
    }
    if (frameSize > FrameRecord::kMaxFrameSize) {
      LOGE("FillBuffer: frameSize to big %u", frameSize);
      streamTime.fetch_add(FrameUnits(), std::memory_order_relaxed);
      if (Resynchronise()) continue;
    }
    if (!CHECK_MSG(frameSize, "Empty frame at 0x%08X", Offset32(wordOffset))) return E_FAIL;
    if (!CHECK_MSG(frameSize <= m_iImageWidth * m_iImageHeight * 4,
                   "Wrong frame size: %u bytes at 0x%08X", frameSize, Offset32(wordOffset)))
      return E_FAIL;
    streamTime.fetch_add(FrameUnits(), std::memory_order_relaxed);
    break;
  }

  // The sample's packing is known before decoding, so that a JPEG picture is packed while its
  // rows are fresh.
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  const LONG size = pSample->GetSize();
  if (!data || size <= 0) return E_FAIL;
  const Rgb16Conversion::Layout* layout = nullptr;
  const HRESULT typeResult = SampleLayout(&layout);
  const bool fits = static_cast<size_t>(m_iImageWidth) * m_iImageHeight * 2 <= static_cast<size_t>(size);

  bool packed = false;
  if (deliverNew) {
    if (currentIsJpeg) {
      const Rgb16Conversion::Layout* sampleLayout = SUCCEEDED(typeResult) && fits ? layout : nullptr;
      lastPictureOk = DecodeJpegFrame(wordOffset, frameSize, sampleLayout, data);
      packed = lastPictureOk && sampleLayout;
    } else {
      lastPictureOk = DecodeH263Frame(wordOffset, frameSize);
    }
    PassRecord(wordOffset, frameSize);
  }

  // A broken picture is white; a good one needs a 16-bit RGB connection.
  if (lastPictureOk) {
    if (FAILED(typeResult)) return typeResult;
    if (!CHECK(fits)) return E_FAIL;
    if (!packed) PackPicture(*layout, data, static_cast<size_t>(size));
  } else {
    std::memset(data, 0xFF, static_cast<size_t>(size));
  }

  const LONGLONG now = streamTime.load(std::memory_order_relaxed);
  // A re-delivered picture keeps the times it had when it was new.
  REFERENCE_TIME start = deliverNew ? entryTime : now - FrameUnits();
  REFERENCE_TIME stopTime = now;
  pSample->SetTime(&start, &stopTime);
  pSample->SetSyncPoint(TRUE);
  return S_OK;
}

HRESULT CFileReaderStream::SampleLayout(const Rgb16Conversion::Layout** layout) {
  AM_MEDIA_TYPE sampleMediaType{};
  if (!CHECK_COM(ConnectionMediaType(&sampleMediaType))) return E_FAIL;
  const GUID subtype = sampleMediaType.subtype;
  FreeMediaType(sampleMediaType);
  if (subtype != MEDIASUBTYPE_RGB565 && subtype != MEDIASUBTYPE_RGB555) {
    CHECK(false);
    return E_FAIL;
  }
  *layout = subtype == MEDIASUBTYPE_RGB565 ? &Rgb16Conversion::kRgb565 : &Rgb16Conversion::kRgb555;
  return S_OK;
}

void CFileReaderStream::PackRows(const Rgb16Conversion::Layout& layout, BYTE* data, DWORD first,
                                 DWORD count) {
  Rgb16Conversion::FromRgb24(layout, &rgbBuffer[static_cast<size_t>(first) * m_iImageWidth * 3],
                             m_iImageWidth, count, data + static_cast<size_t>(first) * m_iImageWidth * 2);
}

void CFileReaderStream::PackPicture(const Rgb16Conversion::Layout& layout, BYTE* data, size_t size) {
  if (currentIsJpeg) {
    if (jpegPicture == JpegPicture::InRgbBuffer) {
      PackRows(layout, data, 0, m_iImageHeight);
      return;
    }
    if (jpegPicture == JpegPicture::InRecord) {
      // Decoded straight into a sample before: now into rgbBuffer (and this sample), for the
      // re-deliveries to come. The record has logged what the library had to say about it.
      jerr.quiet = true;
      const bool decoded = DecodeJpegRecord(0, &layout, data, false);
      jerr.quiet = false;
      if (decoded) return;
    }
  } else {
    const BYTE* y = videoLib.Decoder.GetData(decoder, 0);
    const BYTE* cb = videoLib.Decoder.GetData(decoder, 1);
    const BYTE* cr = videoLib.Decoder.GetData(decoder, 2);
    if (y && cb && cr) {
      Rgb16Conversion::FromYuv420(layout, y, videoLib.Decoder.GetStride(decoder, 0), cb,
                                  videoLib.Decoder.GetStride(decoder, 1), cr,
                                  videoLib.Decoder.GetStride(decoder, 2), m_iImageWidth,
                                  m_iImageHeight, data);
      return;
    }
  }
  // No picture of this file's kind decoded yet (a re-delivery before any): white.
  std::memset(data, 0xFF, size);
}
