// The on-video button pictures, drawn here: each motif is a set of shapes in a unit square,
// rasterised at the small (45 x 45) and the large (90 x 90) size at start-up, and at 45 x s for a
// larger layout scale s when one is first asked for, into RGB565 bitmaps that live as long as the
// program.
#include <ce/gdi.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "VideoWindow.h"

namespace {

constexpr int kSmall = 45;
constexpr int kLarge = 90;

constexpr uint16_t Rgb(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

constexpr uint16_t kFace = Rgb(40, 44, 52);
constexpr uint16_t kRim = Rgb(200, 204, 210);
constexpr uint16_t kInk = Rgb(255, 255, 255);
constexpr uint16_t kRed = Rgb(230, 40, 40);
constexpr uint16_t kGreen = Rgb(60, 210, 90);
constexpr uint16_t kLamp = Rgb(255, 220, 60);
constexpr uint16_t kDimLamp = Rgb(120, 120, 120);

// One picture under construction: shapes are given in unit coordinates (0..1 across and down) and
// cover the pixels whose centres they contain.
class Picture {
 public:
  explicit Picture(int size) : m_size(size), m_pixels(static_cast<size_t>(size) * size, kFace) {
    const double rim = 1.5 / kSmall;
    Cover([rim](double x, double y) { return x < rim || y < rim || x > 1 - rim || y > 1 - rim; }, kRim);
  }

  void Rect(double x0, double y0, double x1, double y1, uint16_t colour) {
    Cover([=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, colour);
  }
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, uint16_t colour) {
    Cover(
        [=](double x, double y) {
          const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
          const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
          const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
          const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
          const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
          return !(negative && positive);
        },
        colour);
  }
  void Disc(double cx, double cy, double r, uint16_t colour) {
    Cover([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, colour);
  }
  // A stroke of the given thickness from (ax, ay) to (bx, by).
  void Line(double ax, double ay, double bx, double by, double thickness, uint16_t colour) {
    Cover(
        [=](double x, double y) {
          const double dx = bx - ax, dy = by - ay;
          double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
          t = t < 0 ? 0 : (t > 1 ? 1 : t);
          const double ex = ax + t * dx - x, ey = ay + t * dy - y;
          return ex * ex + ey * ey <= thickness * thickness / 4;
        },
        colour);
  }
  // Capital letters of a grid font five rows high and three columns wide (N four), each column
  // w / 3 wide and followed by a gap of one column, starting at (x0, y0), h high.
  void Text(const char* text, double x0, double y0, double w, double h, uint16_t colour) {
    for (const char* c = text; *c; ++c) {
      const Letter letter = Glyph(*c);
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < letter.columns; ++col)
          if (letter.bits & (1u << ((4 - row) * letter.columns + letter.columns - 1 - col)))
            Rect(x0 + col * w / 3, y0 + row * h / 5, x0 + (col + 1) * w / 3, y0 + (row + 1) * h / 5, colour);
      x0 += w * (letter.columns + 1) / 3;
    }
  }

  // Moves the pixels into the program-long store the resource table refers to.
  const uint16_t* Keep() {
    static auto* kept = new std::deque<std::vector<uint16_t>>();
    kept->push_back(std::move(m_pixels));
    return kept->back().data();
  }
  int Size() const { return m_size; }

 private:
  struct Letter {
    int columns;
    uint32_t bits;  // rows of `columns` bits, top row first
  };
  static Letter Glyph(char c) {
    switch (c) {
      case 'A': return {3, 0b010'101'111'101'101};
      case 'V': return {3, 0b101'101'101'101'010};
      case 'I': return {3, 0b111'010'010'010'111};
      case 'O': return {3, 0b111'101'101'101'111};
      case 'F': return {3, 0b111'100'110'100'100};
      case 'N': return {4, 0b1001'1101'1011'1001'1001};  // the diagonal needs the fourth column
      default: return {3, 0};
    }
  }
  void Cover(const std::function<bool(double, double)>& inside, uint16_t colour) {
    for (int py = 0; py < m_size; ++py)
      for (int px = 0; px < m_size; ++px)
        if (inside((px + 0.5) / m_size, (py + 0.5) / m_size))
          m_pixels[static_cast<size_t>(py) * m_size + px] = colour;
  }

  int m_size;
  std::vector<uint16_t> m_pixels;
};

void Bulb(Picture& p, uint16_t lamp, const char* word, double wordX) {
  p.Disc(0.5, 0.34, 0.2, lamp);
  p.Rect(0.41, 0.5, 0.59, 0.62, lamp);
  p.Rect(0.43, 0.62, 0.57, 0.66, kRim);
  p.Text(word, wordX, 0.72, 0.15, 0.18, kInk);
}

struct Motif {
  int smallId;
  int largeId;
  void (*draw)(Picture&);
};

const Motif kMotifs[] = {
    {IDB_STOP, IDB_STOP_L, [](Picture& p) { p.Rect(0.27, 0.27, 0.73, 0.73, kRed); }},
    {IDB_HIDE, IDB_HIDE_L,
     [](Picture& p) {
       p.Rect(0.42, 0.18, 0.58, 0.5, kInk);
       p.Triangle(0.25, 0.48, 0.75, 0.48, 0.5, 0.7, kInk);
       p.Rect(0.22, 0.76, 0.78, 0.84, kInk);
     }},
    {IDB_PREVIEW_OFF, IDB_PREVIEW_OFF_L, [](Picture& p) { Bulb(p, kDimLamp, "OFF", 0.22); }},
    {IDB_PREVIEW_ON, IDB_PREVIEW_ON_L, [](Picture& p) { Bulb(p, kLamp, "ON", 0.3); }},
    {IDB_CANCEL, IDB_CANCEL_L,
     [](Picture& p) {
       p.Line(0.27, 0.27, 0.73, 0.73, 0.12, kInk);
       p.Line(0.73, 0.27, 0.27, 0.73, 0.12, kInk);
     }},
    {IDB_ACCEPT, IDB_ACCEPT_L, [](Picture& p) { p.Text("AVI", 0.17, 0.36, 0.18, 0.28, kGreen); }},
    {IDB_STEP_BACK, IDB_STEP_BACK_L,
     [](Picture& p) {
       p.Rect(0.24, 0.28, 0.34, 0.72, kInk);
       p.Triangle(0.74, 0.28, 0.74, 0.72, 0.38, 0.5, kInk);
     }},
    {IDB_STEP_FORWARD, IDB_STEP_FORWARD_L,
     [](Picture& p) {
       p.Triangle(0.26, 0.28, 0.26, 0.72, 0.62, 0.5, kInk);
       p.Rect(0.66, 0.28, 0.76, 0.72, kInk);
     }},
    {IDB_MARK_START, IDB_MARK_START_L,
     [](Picture& p) {
       p.Triangle(0.2, 0.22, 0.5, 0.22, 0.35, 0.48, kRed);
       p.Rect(0.32, 0.48, 0.38, 0.8, kRed);
       p.Rect(0.32, 0.74, 0.8, 0.8, kInk);
     }},
    {IDB_MARK_END, IDB_MARK_END_L,
     [](Picture& p) {
       p.Triangle(0.5, 0.22, 0.8, 0.22, 0.65, 0.48, kRed);
       p.Rect(0.62, 0.48, 0.68, 0.8, kRed);
       p.Rect(0.2, 0.74, 0.68, 0.8, kInk);
     }},
    {IDB_PLAY, IDB_PLAY_L, [](Picture& p) { p.Triangle(0.32, 0.24, 0.32, 0.76, 0.76, 0.5, kInk); }},
    {IDB_PAUSE, IDB_PAUSE_L,
     [](Picture& p) {
       p.Rect(0.3, 0.26, 0.43, 0.74, kInk);
       p.Rect(0.57, 0.26, 0.7, 0.74, kInk);
     }},
};

// The pictures of scales past the large one are numbered from here: 100 ids a scale, one a motif.
constexpr int kScaledPictureBase = 10000;

}  // namespace

void RegisterButtonPictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Motif& motif : kMotifs) {
      for (const int size : {kSmall, kLarge}) {
        Picture picture(size);
        motif.draw(picture);
        ce::RegisterBitmapResource(static_cast<UINT>(size == kSmall ? motif.smallId : motif.largeId), size, size,
                                   picture.Keep());
      }
    }
  });
}

int ButtonPictureFor(int smallId, int scale) {
  RegisterButtonPictures();
  size_t motif = 0;
  while (motif < std::size(kMotifs) && kMotifs[motif].smallId != smallId) ++motif;
  if (motif == std::size(kMotifs)) return smallId;  // not a button picture: LoadBitmap says so
  if (scale <= 1) return kMotifs[motif].smallId;
  if (scale == 2) return kMotifs[motif].largeId;
  // Drawn once per scale, all motifs together, under the lock (the UI thread asks; tests may ask
  // from others).
  static std::mutex lock;
  static std::set<int> drawn;
  std::lock_guard<std::mutex> guard(lock);
  if (drawn.insert(scale).second) {
    for (size_t i = 0; i < std::size(kMotifs); ++i) {
      Picture picture(kSmall * scale);
      kMotifs[i].draw(picture);
      ce::RegisterBitmapResource(static_cast<UINT>(kScaledPictureBase + scale * 100 + static_cast<int>(i)),
                                 picture.Size(), picture.Size(), picture.Keep());
    }
  }
  return kScaledPictureBase + scale * 100 + static_cast<int>(motif);
}
