// The GPS intermediate driver reader module and its reader thread.
//
// Handshake: the driver sets positionEvent or stateEvent; the reader thread wakes, fetches the
// record and calls the callback. A stop sets stopEvent and waits for the thread. A thread that
// does not end in time (stuck in a driver call) is abandoned: under callbackLock the module takes
// the callback away and hands the thread the events and the device, which it closes itself when
// it finally ends, so the late thread never calls into a deleted callback nor into a closed device.
#include "GpsApiReader.h"

#include <Config.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using GpsApiReaderHooks::Driver;

constexpr DWORD kDefaultStopTimeout = 5000;
constexpr int kDefaultMaximumAge = 3000;

const Driver kPlatformDriver = {GPSOpenDevice, GPSGetPosition, GPSGetDeviceState, GPSCloseDevice};
std::atomic<const Driver*> driver{&kPlatformDriver};
std::atomic<DWORD> stopTimeout{kDefaultStopTimeout};

// Shared by the module and one reader thread; lives as long as either needs it.
struct ReaderState {
  HANDLE positionEvent = nullptr;
  HANDLE stateEvent = nullptr;
  HANDLE stopEvent = nullptr;
  std::atomic<HANDLE> device{nullptr};  // set by gpsinitdevice once the driver is open

  // Held by the reader thread while it calls back and when it ends; taken by a stop that gave
  // up waiting, to take the callback away or to find the thread already gone.
  std::mutex callbackLock;
  GpsApiCallback* callback = nullptr;  // guarded by callbackLock
  bool exited = false;                 // guarded by callbackLock
  bool abandoned = false;              // guarded by callbackLock: the thread closes what it holds
};

// The module's state: one open device and one reader at a time, used by the thread that opens
// and closes the device (the UI thread).
HANDLE gpsDevice = nullptr;
HANDLE positionEvent = nullptr;
HANDLE stateEvent = nullptr;
HANDLE stopEvent = nullptr;
GpsApiCallback* readerCallback = nullptr;
std::shared_ptr<ReaderState> reader;

HRESULT LastErrorAsHresult() {
  const HRESULT hr = HRESULT_FROM_WIN32(static_cast<long>(GetLastError()));
  // A failed call that left no error code is still a failure.
  return SUCCEEDED(hr) ? E_FAIL : hr;
}

void CloseIfPresent(HANDLE* h) {
  if (*h) CloseHandle(*h);
  *h = nullptr;
}

// Closes what an abandoned thread was handed.
void CloseAbandoned(ReaderState& state) {
  CloseIfPresent(&state.positionEvent);
  CloseIfPresent(&state.stateEvent);
  CloseIfPresent(&state.stopEvent);
  if (HANDLE device = state.device.exchange(nullptr)) driver.load()->close(device);
}

}  // namespace

void GpsApiReaderHooks::SetDriver(const Driver* replacement) {
  driver = replacement ? replacement : &kPlatformDriver;
}

void GpsApiReaderHooks::SetStopTimeout(DWORD milliseconds) { stopTimeout = milliseconds; }

HRESULT gpsinitdevice(GpsReaderThreadInfo* info, GpsApiCallback* callback) {
  if (!callback || gpsDevice) return E_INVALIDARG;
  readerCallback = callback;
  const HRESULT started = StartGpsReaderThread(info);
  if (FAILED(started)) return started;
  gpsDevice = driver.load()->open(positionEvent, stateEvent, nullptr, 0);
  if (!gpsDevice) {
    const HRESULT failure = LastErrorAsHresult();
    StopGpsReaderThread(info);
    return failure;
  }
  reader->device = gpsDevice;
  return S_OK;
}

HRESULT StartGpsReaderThread(GpsReaderThreadInfo* info) {
  auto state = std::make_shared<ReaderState>();
  state->callback = readerCallback;
  HRESULT failure = S_OK;
  state->positionEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!state->positionEvent) failure = LastErrorAsHresult();
  if (SUCCEEDED(failure)) {
    state->stateEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!state->stateEvent) failure = LastErrorAsHresult();
  }
  if (SUCCEEDED(failure)) {
    state->stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!state->stopEvent) failure = LastErrorAsHresult();
  }
  if (SUCCEEDED(failure)) {
    // The thread owns one reference to the state from here on.
    auto* param = new std::shared_ptr<ReaderState>(state);
    info->thread = CreateThread(nullptr, 0, GpsReaderThreadProc, param, 0, &info->threadId);
    if (!info->thread) {
      failure = LastErrorAsHresult();
      delete param;
    }
  }
  if (FAILED(failure)) {
    CloseIfPresent(&state->positionEvent);
    CloseIfPresent(&state->stateEvent);
    CloseIfPresent(&state->stopEvent);
    info->thread = nullptr;
    info->threadId = 0;
    return failure;
  }
  positionEvent = state->positionEvent;
  stateEvent = state->stateEvent;
  stopEvent = state->stopEvent;
  reader = std::move(state);
  return S_OK;
}

HRESULT StopGpsReaderThread(GpsReaderThreadInfo* info) {
  HRESULT result = S_OK;
  bool ended = true;
  if (!stopEvent || !SetEvent(stopEvent)) {
    result = LastErrorAsHresult();
    ended = false;
  } else {
    const DWORD waited = WaitForSingleObject(info->thread, stopTimeout);
    if (waited != WAIT_OBJECT_0) {
      result = waited == WAIT_TIMEOUT ? HRESULT_FROM_WIN32(ERROR_TIMEOUT) : LastErrorAsHresult();
      ended = false;
    }
  }
  bool handedOver = false;
  if (!ended && reader) {
    std::lock_guard<std::mutex> guard(reader->callbackLock);
    if (!reader->exited) {
      // Waits here only while the thread is inside a callback; never while it is in the driver.
      reader->callback = nullptr;
      reader->abandoned = true;
      handedOver = true;
    }
  }
  if (handedOver) {
    positionEvent = stateEvent = stopEvent = nullptr;
  } else {
    CloseIfPresent(&positionEvent);
    CloseIfPresent(&stateEvent);
    CloseIfPresent(&stopEvent);
    if (reader) reader->positionEvent = reader->stateEvent = reader->stopEvent = nullptr;
  }
  CloseIfPresent(&info->thread);
  info->threadId = 0;
  if (!handedOver) reader.reset();
  return result;
}

HRESULT gpsdeinitdevice(GpsReaderThreadInfo* info) {
  if (!gpsDevice) return E_INVALIDARG;
  const HRESULT stopped = StopGpsReaderThread(info);
  DWORD closed = ERROR_SUCCESS;
  if (reader) {
    // The abandoned thread closes the device when it ends; it keeps the state alive until then.
    reader.reset();
  } else {
    closed = driver.load()->close(gpsDevice);
  }
  gpsDevice = nullptr;
  readerCallback = nullptr;
  if (FAILED(stopped)) return stopped;
  if (closed != ERROR_SUCCESS) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<long>(closed));
    return SUCCEEDED(hr) ? E_FAIL : hr;
  }
  return S_OK;
}

DWORD WINAPI GpsReaderThreadProc(LPVOID param) {
  std::shared_ptr<ReaderState> state = std::move(*static_cast<std::shared_ptr<ReaderState>*>(param));
  delete static_cast<std::shared_ptr<ReaderState>*>(param);

  GPS_POSITION position{};
  position.dwVersion = GPS_VERSION_1;
  position.dwSize = sizeof(GPS_POSITION);
  GPS_DEVICE device{};
  device.dwVersion = GPS_VERSION_1;
  device.dwSize = sizeof(GPS_DEVICE);
  const HANDLE events[3] = {state->positionEvent, state->stateEvent, state->stopEvent};

  auto abandoned = [&state] {
    std::lock_guard<std::mutex> guard(state->callbackLock);
    return state->abandoned;
  };
  for (;;) {
    const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
      if (abandoned()) break;
      const int age = GetConfigValue("USR/GPS.dwMaximumAge", kDefaultMaximumAge);
      if (driver.load()->getPosition(state->device, &position, static_cast<DWORD>(age), 0) ==
          ERROR_SUCCESS) {
        std::lock_guard<std::mutex> guard(state->callbackLock);
        if (state->callback) state->callback->SetGPSPosition(position);
      }
    } else if (which == WAIT_OBJECT_0 + 1) {
      if (abandoned()) break;
      if (driver.load()->getDeviceState(&device) == ERROR_SUCCESS) {
        std::lock_guard<std::mutex> guard(state->callbackLock);
        if (state->callback) state->callback->SetGPSDeviceInfo(device);
      }
    } else {
      break;  // the stop request, or a failed wait
    }
  }
  std::lock_guard<std::mutex> guard(state->callbackLock);
  state->exited = true;
  if (state->abandoned) CloseAbandoned(*state);
  return 0;
}
