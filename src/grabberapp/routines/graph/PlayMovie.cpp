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
    ReleaseAndClear(bitmapOutput);
    ReleaseAndClear(capturer);
    FreeMediaType(mediaType);
    FreeMediaType(connectionType);
    FreeMediaType(grabberMediaType);
  }
  void ReleasePins() {
    for (IPin*& pin : outPins) ReleaseAndClear(pin);
    for (IPin*& pin : inPins) ReleaseAndClear(pin);
    ReleaseAndClear(outPinsEnum);
    ReleaseAndClear(inPinsEnum);
  }
  void ReleaseFilters() {
    ReleaseAndClear(sourceFilter);
    ReleaseAndClear(grabberFilter);
    ReleaseAndClear(outputFilter);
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

// Each step below logs what it does, reports a failing call as written (the check message names
// it) and returns that call's HRESULT at once when the step cannot go on.

// The filter graph, and for a recording or a conversion the capture graph builder on it.
HRESULT CreateGraph() {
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
  return S_OK;
}

// The "Output": the bitmap sink of a playback, or the capture writer on the storage folder. Its
// creation reference goes as soon as its filter interface is taken.
HRESULT AddOutput(BuildLocals& locals, const std::string& outputFileName) {
  IBaseFilter*& outputFilter = locals.outputFilter;
  if (ownFile) {
    LOGI("Creating and adding bitmap render");
    CBitmapSink*& bitmapOutput = locals.bitmapOutput;
    bitmapOutput = CreateBitmapSink();
    if (!CHECK_MSG(bitmapOutput, "BitmapSink creation failed")) return E_OUTOFMEMORY;
    bitmapOutput->SetCallback(&OnBitmapSinkFrame);
    if (!CHECK_COM(bitmapOutput->QueryInterface(IID_IBaseFilter, (void**)&outputFilter))) return __hares;
    ReleaseAndClear(bitmapOutput);
  } else {
    LOGI("Creating and adding capturer to file: '%s'", Util::Utf8ToCp1251(outputFileName).c_str());
    CFileCapturer*& capturer = locals.capturer;
    capturer = CreateFileCapturer();
    if (!CHECK_MSG(capturer, "FileCapturer creation failed")) return E_OUTOFMEMORY;
    if (!CHECK_COM(capturer->SetFileName(Util::Utf8ToApiString(outputFileName).c_str(), NULL)))
      return __hares;
    if (!CHECK_COM(capturer->QueryInterface(IID_IBaseFilter, (void**)&outputFilter))) return __hares;
    ReleaseAndClear(capturer);
  }
  if (outputFilter) {
    if (!CHECK_COM(graphBuilder->AddFilter(outputFilter, TEXT("Output")))) return __hares;
  }
  return S_OK;
}

// The sample grabber of a recording or a conversion, accepting the preview type for now; without
// "USR/Application/Preview.show" it gets no callback and the routine no preview.
HRESULT SetUpGrabber(BuildLocals& locals) {
  if (ownFile) return S_OK;
  AM_MEDIA_TYPE& mediaType = locals.mediaType;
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
  return S_OK;
}

// The "Source": the camera (in its configured format), the playback reader on the clip's list, or
// the platform's source filter for another video file.
HRESULT AddSource(BuildLocals& locals, const std::string& inputFileName) {
  IBaseFilter*& sourceFilter = locals.sourceFilter;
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
  return S_OK;
}

// The first pin each of the source and the output enumerates, whatever its direction, connected
// by the graph with whatever converters it inserts.
HRESULT ConnectFirstPins(BuildLocals& locals) {
  IBaseFilter*& sourceFilter = locals.sourceFilter;
  IBaseFilter*& outputFilter = locals.outputFilter;
  IPin** outPins = locals.outPins;
  IPin** inPins = locals.inPins;
  IEnumPins*& outPinsEnum = locals.outPinsEnum;
  IEnumPins*& inPinsEnum = locals.inPinsEnum;
  ULONG& outPinsCount = locals.outPinsCount;
  ULONG& inPinsCount = locals.inPinsCount;
  if (!CHECK_COM(sourceFilter->EnumPins(&outPinsEnum))) return __hares;
  if (!CHECK_COM(outPinsEnum->Next(1, outPins, &outPinsCount))) return __hares;
  if (!CHECK_COM(outputFilter->EnumPins(&inPinsEnum))) return __hares;
  if (!CHECK_COM(inPinsEnum->Next(1, inPins, &inPinsCount))) return __hares;
  if (!CHECK_COM(graphBuilder->Connect(outPins[0], inPins[0]))) return __hares;
  return S_OK;
}

// A recording or a conversion: a first connection straight to the output tells which type the
// output takes; the grabber then goes in between, accepting exactly that type.
HRESULT ConnectThroughGrabber(BuildLocals& locals) {
  IBaseFilter*& sourceFilter = locals.sourceFilter;
  IBaseFilter*& grabberFilter = locals.grabberFilter;
  IBaseFilter*& outputFilter = locals.outputFilter;
  IPin** inPins = locals.inPins;
  AM_MEDIA_TYPE& connectionType = locals.connectionType;
  AM_MEDIA_TYPE& grabberMediaType = locals.grabberMediaType;
  LOGI("Connecting source to output (for media type detection only)");
  if (const HRESULT hr = ConnectFirstPins(locals); FAILED(hr)) return hr;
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
  return S_OK;
}

// A playback of recordings: the reader straight to the bitmap sink.
HRESULT ConnectDirectly(BuildLocals& locals) {
  LOGI("Connecting source to output");
  if (const HRESULT hr = ConnectFirstPins(locals); FAILED(hr)) return hr;
  locals.ReleasePins();
  return S_OK;
}

// The routine's control interfaces, and the graph's events routed to the video window: a
// recording gets them too, since a camera that is lost or a writer that fails aborts the graph and
// the recording must end then (HandleGraphEvent).
HRESULT QueryInterfaces() {
  LOGI("Quering interfaces");
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IMediaEventEx, (void **)&mediaEvent))) return __hares;
  if (ownFile) {
    if (!CHECK_COM(fileReader->QueryInterface(IID_IMediaPosition, (void **)&mediaPosition))) return __hares;
  }
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IMediaControl, (void **)&mediaControl))) return __hares;
  if (!CHECK_COM(graphBuilder->QueryInterface(IID_IBasicVideo, (void**)&basicVideo))) return __hares;

  LOGI("Configuring media event sink");
  CHECK_COM(mediaEvent->SetNotifyWindow((OAHWND)mainWindow, WM_GRAPHNOTIFY, 0));
  return S_OK;
}

// The video window laid out for the video size (when the graph knows it yet) and shown in front.
void ShowVideoWindow() {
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
}

}  // namespace

HRESULT PlayMovie(const std::string& inputFileName) {
  BuildLocals locals;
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

  HRESULT hr = CreateGraph();
  if (SUCCEEDED(hr)) hr = AddOutput(locals, outputFileName);
  if (SUCCEEDED(hr)) hr = SetUpGrabber(locals);
  if (SUCCEEDED(hr)) hr = AddSource(locals, inputFileName);
  if (SUCCEEDED(hr)) hr = ownFile ? ConnectDirectly(locals) : ConnectThroughGrabber(locals);
  if (FAILED(hr)) return hr;

  LOGI("Freeing unneeded handlers");
  locals.ReleaseFilters();

  if (const HRESULT queried = QueryInterfaces(); FAILED(queried)) return queried;
  ShowVideoWindow();

  LOGI("Playback started");
  return S_OK;
}
