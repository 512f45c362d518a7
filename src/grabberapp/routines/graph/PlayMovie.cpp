// PlayMovie: builds one routine's filter graph (recording, playback of recordings or conversion of
// another video file) and fills the routine state.
#include <ce/user.h>

#include <cstring>
#include <vector>

#include "BitmapSink.h"
#include "CFileCapturer.h"
#include "CFileReader.h"
#include "CameraSettings.h"
#include "Config.h"
#include "GraphCleaner.h"
#include "Log.h"
#include "SampleGrabber.h"
#include "SinglePropertyBag.h"
#include "StorageLocation.h"
#include "Util.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace {

template <typename T>
void ReleaseLocal(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The local references and media types of one build, given up on every way out of PlayMovie; the
// graph keeps its own references to the filters it holds.
struct BuildLocals {
  CBitmapSink* bitmapOutput = nullptr;
  CFileCapturer* capturer = nullptr;
  IBaseFilter* sourceFilter = nullptr;
  IBaseFilter* grabberFilter = nullptr;
  IBaseFilter* outputFilter = nullptr;
  IPin* outPins[3] = {};
  IPin* inPins[3] = {};
  IEnumPins* outPinsEnum = nullptr;
  IEnumPins* inPinsEnum = nullptr;
  ULONG outPinsCount = 0;
  ULONG inPinsCount = 0;
  AM_MEDIA_TYPE mediaType{};
  AM_MEDIA_TYPE connectionType{};
  AM_MEDIA_TYPE grabberMediaType{};

  BuildLocals() = default;
  BuildLocals(const BuildLocals&) = delete;
  BuildLocals& operator=(const BuildLocals&) = delete;
  ~BuildLocals() {
    ReleasePins();
    ReleaseFilters();
    ReleaseLocal(bitmapOutput);
    ReleaseLocal(capturer);
    FreeMediaType(mediaType);
    FreeMediaType(connectionType);
    FreeMediaType(grabberMediaType);
  }
  void ReleasePins() {
    for (IPin*& pin : outPins) ReleaseLocal(pin);
    for (IPin*& pin : inPins) ReleaseLocal(pin);
    ReleaseLocal(outPinsEnum);
    ReleaseLocal(inPinsEnum);
  }
  void ReleaseFilters() {
    ReleaseLocal(sourceFilter);
    ReleaseLocal(grabberFilter);
    ReleaseLocal(outputFilter);
  }
};

// The capture writer's file name is a printf format of the time fields: the storage folder goes
// into it with every '%' doubled, so that the folder names itself.
std::string FormatLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool IsOtherVideoFile(const std::string& clip) {
  return clip.find('\t') == std::string::npos && (EndsWith(clip, ".avi") || EndsWith(clip, ".wmv"));
}

const char* const kDefaultOutputMask =
    "capture %04d.%02d.%02d %02d-%02d-%02d - %04d.%02d.%02d %02d-%02d-%02d.cpt";

}  // namespace

HRESULT PlayMovie(const std::string& inputFileName) {
  // A failing check names the call as written; a fatal step returns its HRESULT.
  BuildLocals locals;
  IBaseFilter*& sourceFilter = locals.sourceFilter;
  IBaseFilter*& grabberFilter = locals.grabberFilter;
  IBaseFilter*& outputFilter = locals.outputFilter;
  IPin** outPins = locals.outPins;
  IPin** inPins = locals.inPins;
  IEnumPins*& outPinsEnum = locals.outPinsEnum;
  IEnumPins*& inPinsEnum = locals.inPinsEnum;
  ULONG& outPinsCount = locals.outPinsCount;
  ULONG& inPinsCount = locals.inPinsCount;
  AM_MEDIA_TYPE& mediaType = locals.mediaType;
  AM_MEDIA_TYPE& connectionType = locals.connectionType;
  AM_MEDIA_TYPE& grabberMediaType = locals.grabberMediaType;

  LOGI("Starting movie playback");

  // The kind, from the clip text alone (byte-wise and case-sensitive): one file name ending in
  // ".avi" or ".wmv" is another video file; anything else but "CAM" is a list of capture files,
  // whatever its folders are called.
  useCamera = inputFileName == "CAM";
  ownFile = !useCamera && !IsOtherVideoFile(inputFileName);

  const std::string outputFileName = Util::StringUtil::format(
      "%s\\%s", FormatLiteral(GetStorageLocationPath()).c_str(),
      GetConfigValue("SYS/Application/Output", kDefaultOutputMask).c_str());

  if (useCamera) {
    LOGI("Using camera as video source");
  } else {
    LOGI("Using file: '%s'", Util::Utf8ToCp1251(inputFileName).c_str());
  }

  LOGI("Building render graph");
  LOGI("Creating graph builder");
  if (!CHECK_COM(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  (void**)&graphBuilder)))
    return __hares;

  if (!ownFile) {
    LOGI("Creating capture graph builder");
    if (!CHECK_COM(CoCreateInstance(CLSID_CaptureGraphBuilder, NULL, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                    (void**)&capture)))
      return __hares;
    if (!CHECK_COM(capture->SetFiltergraph(graphBuilder))) return __hares;
  }

  // The output filter; its creation reference goes as soon as its filter interface is taken.
  if (ownFile) {
    LOGI("Creating and adding bitmap render");
    CBitmapSink*& bitmapOutput = locals.bitmapOutput;
    bitmapOutput = CreateBitmapSink();
    if (!CHECK_MSG(bitmapOutput, "BitmapSink creation failed")) return E_OUTOFMEMORY;
    bitmapOutput->SetCallback(&OnBitmapSinkFrame);
    if (!CHECK_COM(bitmapOutput->QueryInterface(IID_IBaseFilter, (void**)&outputFilter))) return __hares;
    ReleaseLocal(bitmapOutput);
  } else {
    LOGI("Creating and adding capturer to file: '%s'", Util::Utf8ToCp1251(outputFileName).c_str());
    CFileCapturer*& capturer = locals.capturer;
    capturer = CreateFileCapturer();
    if (!CHECK_MSG(capturer, "FileCapturer creation failed")) return E_OUTOFMEMORY;
    if (!CHECK_COM(capturer->SetFileName(Util::Utf8ToApiString(outputFileName).c_str(), NULL)))
      return __hares;
    if (!CHECK_COM(capturer->QueryInterface(IID_IBaseFilter, (void**)&outputFilter))) return __hares;
    ReleaseLocal(capturer);
  }
  if (outputFilter) {
    if (!CHECK_COM(graphBuilder->AddFilter(outputFilter, TEXT("Output")))) return __hares;
  }

  if (!ownFile) {
    LOGI("Creating sample grabber");
    sampleGrabber = CreateSampleGrabber();
    if (!CHECK_MSG(sampleGrabber, "SampleGrabber creation failed")) return E_OUTOFMEMORY;
    LOGI("Setupping sample grabber");
    mediaType.majortype = MEDIATYPE_Video;
    mediaType.subtype = MEDIASUBTYPE_RGB565;
    mediaType.formattype = FORMAT_VideoInfo;
    CHECK_COM(sampleGrabber->SetAutorotation(useCamera));
    if (!CHECK_COM(sampleGrabber->SetAcceptedMediaType(&mediaType, false))) return __hares;
    if (GetConfigValue("USR/Application/Preview.show", true)) {
      if (!CHECK_COM(sampleGrabber->SetCallback(&GrabberCallback))) return __hares;
    }
  }

  if (useCamera) {
    LOGI("Adding video capture filter into graph");
    if (!CHECK_COM(OpenCamera(&sourceFilter))) return __hares;
    if (!CHECK_COM(graphBuilder->AddFilter(sourceFilter, TEXT("Source")))) return __hares;
    LOGI("Video capture filter created and added");
    const std::string cameraFormat = GetConfigValue("USR/Application/Camera.format", "");
    if (!cameraFormat.empty()) {
      std::vector<std::string> formats;
      GetCameraSettingsImpl(formats, capture, sourceFilter, cameraFormat);
    }
  } else if (ownFile) {
    LOGI("Creating video reader");
    fileReader = CreateFileReader();
    if (!CHECK_MSG(fileReader, "FileReader creation failed")) return E_FAIL;
    if (!CHECK_COM(fileReader->SetFileName(Util::Utf8ToApiString(inputFileName).c_str(), NULL))) return __hares;
    CHECK_COM(fileReader->QueryInterface(IID_IBaseFilter, (void**)&sourceFilter));
    LOGI("Adding video reader into graph");
    if (!CHECK_COM(graphBuilder->AddFilter(sourceFilter, TEXT("Source")))) return __hares;
    LOGI("Video reader created and added");
  } else {
    LOGI("Creating and adding file source filter into graph");
    if (!CHECK_COM(graphBuilder->AddSourceFilter(Util::Utf8ToApiString(inputFileName).c_str(), TEXT("Source"),
                                                 &sourceFilter)))
      return __hares;
    LOGI("File source created and added");
  }

  if (!ownFile) {
    // A first connection straight to the output tells which type the output takes; the grabber
    // then goes in between, accepting exactly that type.
    LOGI("Connecting source to output (for media type detection only)");
    if (!CHECK_COM(sourceFilter->EnumPins(&outPinsEnum))) return __hares;
    if (!CHECK_COM(outPinsEnum->Next(1, outPins, &outPinsCount))) return __hares;
    if (!CHECK_COM(outputFilter->EnumPins(&inPinsEnum))) return __hares;
    if (!CHECK_COM(inPinsEnum->Next(1, inPins, &inPinsCount))) return __hares;
    if (!CHECK_COM(graphBuilder->Connect(outPins[0], inPins[0]))) return __hares;
    if (!CHECK_COM(inPins[0]->ConnectionMediaType(&connectionType))) return __hares;

    LOGI("Removing automatically added filters and connections");
    CleanGraph(inPins[0], sourceFilter, graphBuilder);
    locals.ReleasePins();

    LOGI("Adding sample grabber into graph");
    if (!CHECK_COM(sampleGrabber->QueryInterface(IID_IBaseFilter, (void**)&grabberFilter))) return __hares;
    if (!CHECK_COM(graphBuilder->AddFilter(grabberFilter, TEXT("Grabber")))) return __hares;

    if (!CHECK_COM(sampleGrabber->GetAcceptedMediaType(&grabberMediaType))) return __hares;
    if (!CHECK_COM(sampleGrabber->SetAcceptedMediaType(&connectionType, false))) return __hares;
    LOGI("Connecting source to output through grabber");
    if (!CHECK_COM(capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter, grabberFilter,
                                         outputFilter)))
      return __hares;
    // From here on the accepted type names the preview format GrabberCallback converts into; the
    // connection made stays as it is.
    if (!CHECK_COM(sampleGrabber->SetAcceptedMediaType(&grabberMediaType, false))) return __hares;
  } else {
    LOGI("Connecting source to output");
    if (!CHECK_COM(sourceFilter->EnumPins(&outPinsEnum))) return __hares;
    if (!CHECK_COM(outPinsEnum->Next(1, outPins, &outPinsCount))) return __hares;
    if (!CHECK_COM(outputFilter->EnumPins(&inPinsEnum))) return __hares;
    if (!CHECK_COM(inPinsEnum->Next(1, inPins, &inPinsCount))) return __hares;
    if (!CHECK_COM(graphBuilder->Connect(outPins[0], inPins[0]))) return __hares;
    locals.ReleasePins();
  }

  LOGI("Freeing unneeded handlers");
  locals.ReleaseFilters();

  LOGI("Quering interfaces");
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IMediaEventEx, (void **)&mediaEvent))) return __hares;
  if (ownFile) {
    if (!CHECK_COM(fileReader->QueryInterface(IID_IMediaPosition, (void **)&mediaPosition))) return __hares;
  }
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IMediaControl, (void **)&mediaControl))) return __hares;
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IBasicVideo, (void**)&basicVideo))) return __hares;

  // A recording gets them too: a camera that is lost or a writer that fails aborts the graph, and
  // the recording must end then (HandleGraphEvent).
  LOGI("Configuring media event sink");
  CHECK_COM(mediaEvent->SetNotifyWindow((OAHWND)mainWindow, WM_GRAPHNOTIFY, 0));

  LONG width = 0;
  LONG height = 0;
  if (SUCCEEDED(basicVideo->GetVideoSize(&width, &height))) {
    videoWidth = width;
    videoHeight = height;
    LOGI("Video size: width = %d, height = %d", static_cast<int>(width), static_cast<int>(height));
  } else {
    // Known only once the first frame arrives (OnBitmapSinkFrame, GrabberCallback).
    LOGW("Getting video size... DEFFERED");
  }

  ResizeWindow(true);

  LOGI("Showing main window");
  ShowWindow(mainWindow, SW_SHOWNORMAL);
  UpdateWindow(mainWindow);
  BringWindowToTop(mainWindow);
  SetActiveWindow(mainWindow);
  SetFocus(mainWindow);

  LOGI("Playback started");
  return S_OK;
}
