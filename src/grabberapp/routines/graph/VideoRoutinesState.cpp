// The routine state of the video routines and the preview's shared values.
#include "VideoRoutines.h"

HWND mainWindow = nullptr;
IGraphBuilder* graphBuilder = nullptr;
ICaptureGraphBuilder2* capture = nullptr;
ISampleGrabberControl* sampleGrabber = nullptr;
CFileReader* fileReader = nullptr;
IMediaControl* mediaControl = nullptr;
IMediaEventEx* mediaEvent = nullptr;
IMediaPosition* mediaPosition = nullptr;
IBasicVideo* basicVideo = nullptr;

bool useCamera = false;
bool ownFile = false;

std::atomic<int32_t> videoWidth{0};
std::atomic<int32_t> videoHeight{0};
std::atomic<HDC> frameDC{nullptr};
std::atomic<HBITMAP> frameBitmap{nullptr};

HRESULT recordingEndReason = S_OK;
bool recordingStarted = false;

bool sizedForVideo = false;
bool routineStopRequested = false;

UINT_PTR keepAliveTimer = 0;
UINT_PTR memoryCheckTimer = 0;

double selectionStart = 0.0;
double selectionEnd = 0.0;

// Starts true, so a recording's preview is shown until the display-off timer or the preview-off
// button clears it.
std::atomic<bool> previewOn{true};
UINT_PTR displayOffTimer = 0;
std::vector<BYTE> previewBuffer;

namespace {
// Made before main, kept for the whole program run.
struct PreviewLockInit {
  PreviewLockInit() {
    InitializeCriticalSection(&previewLock);
    // Manual reset, made unset: once CloseClip sets it, it stays set until OpenClip resets it, so
    // every wait started after the close ends at once.
    previewWaitStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
};
}  // namespace

CRITICAL_SECTION previewLock;
// A constant initialisation, done before any dynamic one, so it cannot overwrite the handle the
// constructor stores.
HANDLE previewWaitStop = nullptr;
static PreviewLockInit previewLockInit;

// The lock is entered once per holder and left in its destructor on every way out of the scope.
PreviewLockHold::PreviewLockHold() { EnterCriticalSection(&previewLock); }
PreviewLockHold::~PreviewLockHold() { LeaveCriticalSection(&previewLock); }
