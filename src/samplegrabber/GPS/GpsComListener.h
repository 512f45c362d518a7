// The GPS source for a receiver that sends NMEA 0183 sentences over a serial port: cuts the
// received text into sentences, parses GGA, GLL, GSA, GSV, RMC, VTG and ZDA into one record each,
// and serves position, satellites and speed from the GGA, GLL and RMC records.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "CSerialEx.h"
#include "GpsSource.h"
#include "NmeaRecords.h"

class GpsComListener : public CSerialEx, public GpsSource {
 public:
  // The singleton of one recording; a second create or a terminate without instance only logs.
  static void create(const std::string& deviceName, int baudRate);
  static void terminate();
  static GpsComListener* instance();

  // Runs on the listener thread: reads what has arrived and parses every complete sentence.
  void OnSerialEvent(DWORD events, DWORD errors) override;

  // One sentence, from '$' to '*': dispatched by its first six characters.
  int ParseSentence(std::string_view sentence);
  int ParseGGA(std::string_view sentence);
  int ParseGLL(std::string_view sentence);
  int ParseGSA(std::string_view sentence);
  int ParseGSV(std::string_view sentence);
  int ParseRMC(std::string_view sentence);
  int ParseVTG(std::string_view sentence);
  int ParseZDA(std::string_view sentence);

  // Characters before the first ',', '*' or the end of the text, at most 20.
  static size_t NmeaFieldLength(std::string_view text);
  // Degrees of a ddmm.mmmm or dddmm.mmmm field; 0.0 for an empty field. No hemisphere applied.
  static double ParseNmeaAngle(const char* field);

  // True while the port is open, whether or not sentences arrive.
  bool IsConnected() override;
  int8_t GetSatellites() override;

 protected:
  GpsComListener(const std::string& deviceName, int baudRate);
  ~GpsComListener() override;

  // Steps 3 to 5 of a receive: append, cut and parse, bound the rest. Call with dataLock held.
  void ReceiveText(const char* data, size_t length);

  // Each holds the last sentence of its type; written on the listener thread under dataLock.
  NmeaGga gga{};
  NmeaGll gll{};
  NmeaGsa gsa{};
  NmeaGsv gsv{};
  NmeaRmc rmc{};
  NmeaVtg vtg{};
  NmeaZda zda{};
  std::string receiveText;  // received characters not yet cut into sentences (NUL bytes too)

 private:
  // currentFix moves to a record whose sentence ended within its field limit.
  void TakeFix(GpsFix* fix);

  char readBuffer[1024];

  static std::atomic<GpsComListener*> theInstance;
};
