// Garbage on the port is harmless: long seeded runs of random and mutated input through the
// sentence cutter and every parser, each read in a buffer of exactly its size so that the
// sanitizer build catches any read past it.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "GpsTestSupport.h"
#include "TestComListener.h"

namespace {

const char* const kSentences[] = {
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
    "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n",
    "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n",
    "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n",
    "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n",
    "$GPZDA,201530.00,04,07,2002,00,00*60\r\n",
};

class Garbage {
 public:
  explicit Garbage(uint32_t seed) : rng_(seed) {}

  // Bytes that matter to the cutter and the parsers, now and then anything at all.
  char Byte() {
    static const char kAlphabet[] = "$*,.-+0123456789GPAMNSEWVTKeExXinfa \r\n";
    if (Below(8) == 0) return static_cast<char>(Below(256));
    return kAlphabet[Below(sizeof kAlphabet - 1)];
  }
  std::string Random(size_t maxLength) {
    std::string s(Below(maxLength + 1), '\0');
    for (char& c : s) c = Byte();
    return s;
  }
  // A real sentence with a few bytes changed, dropped, repeated or over-long fields inserted.
  std::string Mutated() {
    std::string s = kSentences[Below(std::size(kSentences))];
    const uint32_t edits = 1 + Below(6);
    for (uint32_t i = 0; i < edits && !s.empty(); ++i) {
      const size_t at = Below(s.size());
      switch (Below(4)) {
        case 0: s[at] = Byte(); break;
        case 1: s.erase(at, 1 + Below(8)); break;
        case 2: s.insert(at, std::string(1 + Below(40), Byte())); break;
        case 3: s.insert(at, s.substr(0, Below(s.size()))); break;
      }
    }
    return s;
  }
  uint32_t Below(size_t n) { return static_cast<uint32_t>(rng_() % n); }

 private:
  std::mt19937 rng_;
};

// The text in a heap block of exactly its size.
std::unique_ptr<char[]> Exact(const std::string& s) {
  std::unique_ptr<char[]> block(new char[s.size() ? s.size() : 1]);
  std::copy(s.begin(), s.end(), block.get());
  return block;
}

class NmeaGarbageTest : public ::testing::Test {
 protected:
  LogCapture log;
  Settings settings;
};

TEST_F(NmeaGarbageTest, CutterTakesAnyByteStream) {
  TestComListener gps;
  gps.connected = true;
  Garbage garbage(20240315);
  for (int round = 0; round < 200000; ++round) {
    const std::string chunk = garbage.Below(3) == 0 ? garbage.Mutated() : garbage.Random(96);
    // Reads split anywhere, as the port delivers them.
    size_t at = 0;
    while (at < chunk.size()) {
      const size_t n = 1 + garbage.Below(chunk.size() - at);
      const std::string piece = chunk.substr(at, n);
      auto block = Exact(piece);
      gps.Receive(block.get(), piece.size());
      at += n;
    }
    ASSERT_LE(gps.receiveText.size(), 1024u);
    (void)gps.HasFix();
    (void)gps.GetLatitude();
    (void)gps.GetLongitude();
    (void)gps.GetSpeed();
  }
  // Real sentences still come through afterwards.
  gps.Receive(std::string("\r\n") + kSentences[0]);
  EXPECT_EQ(gps.gga.satellites, 8);
}

TEST_F(NmeaGarbageTest, ParsersTakeAnySentence) {
  TestComListener gps;
  Garbage garbage(7);
  using Parser = int (GpsComListener::*)(std::string_view);
  const Parser parsers[] = {&GpsComListener::ParseSentence, &GpsComListener::ParseGGA,
                            &GpsComListener::ParseGLL,      &GpsComListener::ParseGSA,
                            &GpsComListener::ParseGSV,      &GpsComListener::ParseRMC,
                            &GpsComListener::ParseVTG,      &GpsComListener::ParseZDA};
  for (int round = 0; round < 100000; ++round) {
    // Parsers called directly need not get a '*' at the end, nor a '$' at the start.
    const std::string text = garbage.Below(2) ? garbage.Mutated() : "$GP" + garbage.Random(160);
    const size_t length = garbage.Below(text.size() + 1);
    auto block = Exact(text.substr(0, length));
    (gps.*parsers[garbage.Below(std::size(parsers))])(std::string_view(block.get(), length));
    const std::string field = garbage.Random(24) + '\0';
    auto fieldBlock = Exact(field);
    (void)GpsComListener::ParseNmeaAngle(fieldBlock.get());
    ASSERT_LE(GpsComListener::NmeaFieldLength(std::string_view(fieldBlock.get(), field.size())),
              20u);
  }
}

}  // namespace
