// Sentences per second through GpsComListener::OnSerialEvent, with the port's reads served from a
// recorded log in memory, 1024 bytes at a time as the listener reads them.
#include <GpsComListener.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string LoadLog() {
  std::ifstream in(TROVENA_GPS_LOG, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source with its port read replaced by the log, repeated endlessly.
class LogFedListener : public GpsComListener {
 public:
  explicit LogFedListener(std::string log) : GpsComListener("COM99:", 4800), log_(std::move(log)) {}
  LONG Read(void* buffer, size_t length, DWORD* read, LPOVERLAPPED, DWORD) override {
    const size_t n = std::min(length, log_.size() - at_);
    std::memcpy(buffer, log_.data() + at_, n);
    at_ = (at_ + n) % log_.size();
    *read = static_cast<DWORD>(n);
    delivered += static_cast<int64_t>(n);
    return ERROR_SUCCESS;
  }
  int64_t delivered = 0;

 private:
  std::string log_;
  size_t at_ = 0;
};

void BM_OnSerialEvent(benchmark::State& state) {
  const std::string log = LoadLog();
  if (log.empty()) {
    state.SkipWithError("no NMEA log");
    return;
  }
  const int64_t sentences = std::count(log.begin(), log.end(), '$');
  LogFedListener gps(log);
  for (auto _ : state) gps.OnSerialEvent(EV_RXCHAR, 0);
  const int64_t bytes = gps.delivered;
  const int64_t parsed = bytes * sentences / static_cast<int64_t>(log.size());
  state.SetItemsProcessed(parsed);
  state.SetBytesProcessed(bytes);
  state.counters["sentences/s"] =
      benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OnSerialEvent);

}  // namespace

BENCHMARK_MAIN();
