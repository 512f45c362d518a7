// libFuzzer target: any bytes as the language file the GPS panel takes its titles, formats,
// separators, border and spacing from, drawn for a serial source with a fix. The receiver is a
// pseudo-terminal fed once; the clock stands still, so the fix holds for the whole run.
#include <Config.h>
#include <GpsComListener.h>
#include <GpsPanel.h>
#include <Language.h>
#include <ce/gdi.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "GdiProbe.h"
#include "GpsTestSupport.h"
#include "PseudoTerminal.h"

namespace {

std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Made once: the settings, the frozen clock, the receiver with its fix and the picture.
struct Run {
  Run() : settings(R"(<config><GPS enable="true" com="true"><Settings port="COM61:"/>)"
                   R"(<Display transparency="200"/></GPS></config>)") {
    setenv("TROVENA_COM61", pty.path().c_str(), 1);
    EnableGPS();
    GpsComListener* gps = GpsComListener::instance();
    if (!gps) abort();
    clock.Advance(307000);
    pty.Write(Nmea("GPGGA,140515.00,3436.222,S,05822.904,W,1,07,1.1,25.3,M,14.2,M,,") +
              Nmea("GPRMC,140515.00,A,3436.222,S,05822.904,W,19.766,90.0,150324,,"));
    for (int i = 0; i < 3000 && !gps->HasFix(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!gps->HasFix()) abort();
    file = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz-gps-panel-" +
           std::to_string(getpid()) + ".xml";
  }
  PseudoTerminal pty;
  Settings settings;
  DrivenClock clock;
  ProbeDc picture{240, 320, 16};
  std::string file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run* run = new Run();
  std::ofstream(run->file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
  Language* language = Language::GetInstance();
  language->LoadFile(run->file);
  DrawGPS(run->picture.dc());
  language->Unload();
  return 0;
}
