// The serial GPS source: singleton, port set-up and tear-down, receiving and cutting sentences.
#include "GpsComListener.h"
#include "Hold.h"

#include <Log.h>
#include <Util.h>

// The check texts name the constant as the source spells it.
#pragma push_macro("ERROR_SUCCESS")
#undef ERROR_SUCCESS
namespace {
enum : LONG { ERROR_SUCCESS = 0 };

// No sentence is that long: a receiver that never sends '*' must not fill memory.
constexpr size_t kMaxPendingText = 1024;
}  // namespace

std::atomic<GpsComListener*> GpsComListener::theInstance{nullptr};

void GpsComListener::create(const std::string& deviceName, int baudRate) {
  if (CHECK(!instance())) theInstance = new GpsComListener(deviceName, baudRate);
}

void GpsComListener::terminate() {
  if (CHECK(instance())) delete theInstance.exchange(nullptr);
}

GpsComListener* GpsComListener::instance() { return theInstance; }

GpsComListener::GpsComListener(const std::string& deviceName, int baudRate) {
  ResetDistance();
  CHECK(Open(Util::Utf8ToApiString(deviceName).c_str()) == ERROR_SUCCESS);
  Setup(static_cast<DWORD>(baudRate), 8, NOPARITY, ONESTOPBIT);
  // On a port that did not open, the thread's first wait fails and it ends by itself.
  StartListener();
  SetUnits();
}

GpsComListener::~GpsComListener() {
  // Not under dataLock: the listener takes it in OnSerialEvent and must be able to finish.
  if (IsListening()) StopListener(INFINITE);
  CHECK(!IsOpen() || Close() == ERROR_SUCCESS);
}
#pragma pop_macro("ERROR_SUCCESS")

bool GpsComListener::IsConnected() {
  Hold hold(&dataLock);
  return IsOpen();
}

int8_t GpsComListener::GetSatellites() {
  Hold hold(&dataLock);
  return static_cast<int8_t>(gga.satellites);
}

void GpsComListener::TakeFix(GpsFix* fix) {
  currentFix = fix;
  NoteValidPosition();
}

void GpsComListener::OnSerialEvent(DWORD events, DWORD errors) {
  Hold hold(&dataLock);
  if (!(events & EV_RXCHAR)) return;
  // Non-blocking read mode: this takes what has arrived and never waits.
  DWORD read = 0;
  if (Read(readBuffer, sizeof readBuffer, &read) != ERROR_SUCCESS) return;
  ReceiveText(readBuffer, read);
}

void GpsComListener::ReceiveText(const char* data, size_t length) {
  receiveText.append(data, length);
  // Sentences are cut from the front; the consumed part is dropped once at the end.
  size_t consumed = 0;
  for (;;) {
    const size_t dollar = receiveText.find('$', consumed);
    if (dollar == std::string::npos) {
      receiveText.clear();
      break;
    }
    const size_t star = receiveText.find('*', dollar + 1);
    if (star == std::string::npos) {
      receiveText.erase(0, dollar);
      break;
    }
    // The checksum and the line end after the '*' go with the text before the next '$'.
    consumed = star + 1;
    ParseSentence(std::string_view(receiveText.data() + dollar, star - dollar + 1));
  }
  if (receiveText.size() > kMaxPendingText) receiveText.clear();
}
