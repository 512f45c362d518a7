// Shared pieces of the codec library tests.
#include "CodecTestSupport.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <jpeglib.h>

namespace videotest {

namespace {

// Looks up one symbol; a missing one adds its name to error but still stores the null address, so
// the constructor checks error once after every entry is bound.
template <typename Entry>
void Bind(void* dl, const char* name, Entry& entry, std::string& error) {
  void* address = dlsym(dl, name);
  if (!address) error += std::string("missing ") + name + "; ";
  entry = reinterpret_cast<Entry>(address);
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// RTLD_NOW resolves the library's own dependencies at open; if any entry point is missing, the
// library is closed and m_dl is left null, so Loaded() is false and Error() names every missing
// symbol.
CodecLibrary::CodecLibrary() {
  std::string path = std::string(TROVENA_BIN_DIR) + "/libvideolib.so";
  m_dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_dl) {
    m_error = dlerror();
    return;
  }
  Bind(m_dl, "Encoder_New", m_api.Encoder.New, m_error);
  Bind(m_dl, "Encoder_Release", m_api.Encoder.Release, m_error);
  Bind(m_dl, "Encoder_Encode", m_api.Encoder.Encode, m_error);
  Bind(m_dl, "Encoder_GetData", m_api.Encoder.GetData, m_error);
  Bind(m_dl, "Encoder_GetState", m_api.Encoder.GetState, m_error);
  Bind(m_dl, "Decoder_New", m_api.Decoder.New, m_error);
  Bind(m_dl, "Decoder_Release", m_api.Decoder.Release, m_error);
  Bind(m_dl, "Decoder_Decode", m_api.Decoder.Decode, m_error);
  Bind(m_dl, "Decoder_GetData", m_api.Decoder.GetData, m_error);
  Bind(m_dl, "Decoder_GetStride", m_api.Decoder.GetStride, m_error);
  Bind(m_dl, "Decoder_GetFormat", m_api.Decoder.GetFormat, m_error);
  Bind(m_dl, "Decoder_GetState", m_api.Decoder.GetState, m_error);
  if (!m_error.empty()) {
    dlclose(m_dl);
    m_dl = nullptr;
  }
}

CodecLibrary::~CodecLibrary() {
  if (m_dl) dlclose(m_dl);
}

// Luma takes w*h bytes and the two chroma planes a quarter each: 320 x 240 gives 76800 + 2 * 19200
// = 115200.
Picture::Picture(int w, int h) : width(w), height(h), data(static_cast<size_t>(w) * h * 3 / 2) {}

void Picture::SetRgb(int x, int y, int r, int g, int b) {
  // Studio-range luma, saturated by Clamp: white gives 220 * 255 / 256 + 16 = 235 and black gives
  // 16.
  Y()[static_cast<size_t>(y) * width + x] = Clamp((66 * r + 129 * g + 25 * b) / 256 + 16);
  // With a width of 321 the chroma rows hold 160 samples, so x = 320 gets no chroma; inside a 2 x
  // 2 block the pixel set last decides the chroma sample.
  if (x / 2 >= width / 2 || y / 2 >= height / 2) return;  // odd sides: the last one has no chroma
  size_t c = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
  Cb()[c] = Clamp((-38 * r - 74 * g + 112 * b) / 256 + 128);
  Cr()[c] = Clamp((112 * r - 94 * g - 18 * b) / 256 + 128);
}

const Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// Each chroma memset fills wh / 4 bytes, the space the layout leaves between w*h, w*h*5/4 and the
// end of data.
Picture FlatPicture(int w, int h, uint8_t y, uint8_t cb, uint8_t cr) {
  Picture p(w, h);
  size_t wh = static_cast<size_t>(w) * h;
  std::memset(p.Y(), y, wh);
  std::memset(p.Cb(), cb, wh / 4);
  std::memset(p.Cr(), cr, wh / 4);
  return p;
}

Picture BarsPicture(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // x * 8 / w picks the bar: at a width of 320, x = 0..39 is bar 0 and x = 40..79 is bar 1.
      const Rgb& c = kBars[x * 8 / w];
      p.SetRgb(x, y, c.r, c.g, c.b);
    }
  return p;
}

// The square's side is h / 4, and it moves by 7 right and 5 down per frame, wrapped so it stays
// inside the picture: at 320 x 240, frame 2 puts it at left 14, top 10 with side 60; w must be
// greater than h / 4 for the modulo to be defined.
Picture PatternPicture(int w, int h, int frame) {
  Picture p = BarsPicture(w, h);
  int side = h / 4;
  int left = (frame * 7) % (w - side);
  int top = (frame * 5) % (h - side);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool square = x >= left && x < left + side && y >= top && y < top + side;
      if (square)
        p.SetRgb(x, y, 40, 80, 200);
      else if (y > h * 3 / 4)
        p.SetRgb(x, y, x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h));
    }
  return p;
}

// Every byte, luma and chroma alike, comes from a generator seeded with seed, so the same seed
// repeats the picture.
Picture NoisePicture(int w, int h, unsigned seed) {
  Picture p(w, h);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& v : p.data) v = static_cast<uint8_t>(byte(random));
  return p;
}

int Encode(const VideoAPI& api, VideoAPI::Handle encoder, const Picture& picture) {
  return api.Encoder.Encode(encoder, picture.Y(), picture.Cb(), picture.Cr());
}

// A payload of 1001 bytes is padded to 1004, giving a 1012-byte record: a size word, the payload,
// 3 zeros and the size word again at offset 1008; both words are copied in host byte order.
std::vector<uint8_t> Record(const uint8_t* payload, size_t size) {
  uint32_t padded = static_cast<uint32_t>((size + 3) & ~size_t(3));
  std::vector<uint8_t> record(padded + 8, 0);
  std::memcpy(record.data(), &padded, 4);
  std::memcpy(record.data() + 4, payload, size);
  std::memcpy(record.data() + 4 + padded, &padded, 4);
  return record;
}

Rgb RgbImage::At(int x, int y) const {
  const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  return {p[0], p[1], p[2]};
}

namespace {

// pub must stay the first member, because JpegErrorExit casts the library's err pointer back to
// the whole struct.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces the library's default error exit: the message is formatted into err->message, then
// control jumps back to the setjmp in the caller.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  err->pub.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Decodes the picture at the file's position into image; false with err->message on failure.
bool DecodeOne(jpeg_decompress_struct* cinfo, JpegError* err, FILE* file, RgbImage* image) {
  // A nonzero return means JpegErrorExit jumped here; aborting resets the decompressor so the same
  // cinfo can read the next record.
  if (setjmp(err->jump)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  // The stdio source can read ahead past this picture into the next record, so the caller seeks to
  // every record itself and does not rely on where the file is left.
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  image->width = static_cast<int>(cinfo->output_width);
  image->height = static_cast<int>(cinfo->output_height);
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->rgb.data() + static_cast<size_t>(cinfo->output_scanline) * image->width * 3;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

// images is sized to the number of records up front, so a record that fails, or any record after
// an unreadable one, keeps an empty image at its index.
std::vector<RgbImage> DecodeJpegRecords(const std::vector<std::vector<uint8_t>>& records,
                                        std::string* errors) {
  std::vector<RgbImage> images(records.size());
  FILE* file = std::tmpfile();
  if (!file) {
    *errors += "no temporary file; ";
    return images;
  }
  for (const auto& record : records) std::fwrite(record.data(), 1, record.size(), file);
  std::fflush(file);
  std::rewind(file);

  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  jpeg_create_decompress(&cinfo);
  // position is the file offset of the current record's leading size word.
  long position = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t size = 0;
    std::fseek(file, position, SEEK_SET);
    if (std::fread(&size, 4, 1, file) != 1) {
      *errors += "record " + std::to_string(i) + " unreadable; ";
      break;
    }
    if (!DecodeOne(&cinfo, &err, file, &images[i])) {
      *errors += "record " + std::to_string(i) + ": " + err.message + "; ";
      images[i] = RgbImage();
    }
    // A padded size of 1004 moves position 1012 bytes ahead, to the next record's size word.
    position += 8 + static_cast<long>(size);  // past the payload, its zeros and the size word
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return images;
}

// Reads only the header and compares luma table 0 with the standard table made at each quality
// from 1 up, stopping at the first exact match; a picture with no table 0 gives -1.
int JpegQuality(const uint8_t* data, size_t size) {
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  jpeg_create_decompress(&d);
  // The jump target is set after jpeg_create_decompress, so the destroy call on the error path has
  // a created object to free.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return -1;
  }
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  const JQUANT_TBL* luma = d.quant_tbl_ptrs[0];
  int found = -1;
  jpeg_compress_struct c{};
  jpeg_error_mgr cerr{};
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_YCbCr;
  c.input_components = 3;
  // in_color_space has to be set before jpeg_set_defaults, which reads it.
  jpeg_set_defaults(&c);
  for (int q = 1; q <= 100 && luma && found < 0; ++q) {
    // force_baseline TRUE limits table values to 255, as in baseline pictures, so the comparison
    // matches what such encoders write.
    jpeg_set_quality(&c, q, TRUE);
    if (std::memcmp(c.quant_tbl_ptrs[0]->quantval, luma->quantval, sizeof luma->quantval) == 0) found = q;
  }
  jpeg_destroy_compress(&c);
  jpeg_destroy_decompress(&d);
  return found;
}

// The strides let a decoded plane with padded rows be compared with a tightly packed source: rows
// (10, 20) and (12, 17) give (2 + 3) / 2 = 2.5.
double MeanDifference(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sum += std::abs(int(a[static_cast<size_t>(y) * strideA + x]) -
                      int(b[static_cast<size_t>(y) * strideB + x]));
  return sum / (static_cast<double>(w) * h);
}

}  // namespace videotest
