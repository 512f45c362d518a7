// libFuzzer target: any byte stream through the serial GPS source's receive path, split into
// reads as the first input byte says, then every parser on the raw input.
#include <GpsComListener.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class FuzzListener : public GpsComListener {
 public:
  FuzzListener() : GpsComListener("COM99:", 4800) {}
  void Receive(const char* data, size_t length) {
    EnterCriticalSection(&dataLock);
    ReceiveText(data, length);
    LeaveCriticalSection(&dataLock);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzListener* gps = new FuzzListener();  // one source for the run, as on the port
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  for (size_t at = 0; at < length; at += piece) {
    const size_t n = length - at < piece ? length - at : piece;
    std::unique_ptr<char[]> block(new char[n]);  // exactly the read, so over-reads show
    std::copy(text + at, text + at + n, block.get());
    gps->Receive(block.get(), n);
  }
  (void)gps->HasFix();
  (void)gps->GetLatitude();
  (void)gps->GetSpeed();
  const std::string_view sentence(text, length);
  gps->ParseGGA(sentence);
  gps->ParseGLL(sentence);
  gps->ParseGSA(sentence);
  gps->ParseGSV(sentence);
  gps->ParseRMC(sentence);
  gps->ParseVTG(sentence);
  gps->ParseZDA(sentence);
  return 0;
}
