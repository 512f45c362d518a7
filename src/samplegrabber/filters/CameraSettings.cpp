// Camera capabilities and the choice of a capture format.
#include "CameraSettings.h"

#include <ce/user.h>

#include <algorithm>
#include <cstdlib>

#include "Log.h"
#include "SinglePropertyBag.h"
#include "Util.h"
#include "WaitCursor.h"

namespace {

// Zoom to its minimum; a camera without controls or without zoom keeps its zoom.
void SetMinimumZoom(IBaseFilter* camera) {
  // QueryInterface gives a reference only on success, so the early return leaves nothing to
  // release. Once the interface is held, it is released at the end whether or not the zoom range
  // could be read.
  IAMCameraControl* cameraControl = NULL;
  if (!CHECK_COM_MSG(camera->QueryInterface(IID_IAMCameraControl, (void**)&cameraControl),
                     "Camera doesn't has any controls"))
    return;
  LONG min = 0, max = 0, step = 0, def = 0, flags = 0;
  if (CHECK_COM_MSG(cameraControl->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags),
                    "Camera doesn't has zoom controls")) {
    LOGI("Camera zoom info: min=%d, max=%d, step=%d, def=%d, setting minimum one", min, max, step, def);
    // The minimum from GetRange is applied in manual mode. A failed Set is only logged, and the
    // function still goes on to release the interface.
    CHECK_COM_MSG(cameraControl->Set(CameraControl_Zoom, min, CameraControl_Flags_Manual),
                  "Camera zoom setting failed");
  }
  cameraControl->Release();
}

// The video info of a capability that describes a video-info format; null (with the assertion for
// a wrong format) otherwise.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt) {
  // A non-video capability is skipped quietly. Only a video capability whose format block is not a
  // complete VIDEOINFOHEADER trips the assertion.
  if (mt.majortype != MEDIATYPE_Video) return nullptr;
  if (mt.formattype != FORMAT_VideoInfo || mt.pbFormat == nullptr || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
    CHECK(false);
    return nullptr;
  }
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

std::string FormatText(const VIDEOINFOHEADER& videoInfo) {
  // A capability without a frame time has no rate to give.
  const LONGLONG rate = videoInfo.AvgTimePerFrame != 0 ? 10000000LL / videoInfo.AvgTimePerFrame : 0;
  // Example: biWidth 320, biHeight -240 and AvgTimePerFrame 666666 give 10000000 / 666666 = 15, so
  // the text is "320 x 240 @ 15".
  return Util::StringUtil::format("%d x %d @ %d", static_cast<int>(videoInfo.bmiHeader.biWidth),
                                  static_cast<int>(std::abs(videoInfo.bmiHeader.biHeight)), static_cast<int>(rate));
}

std::vector<std::string> GetCameraSettingsImpl(std::vector<std::string>& list, ICaptureGraphBuilder2* capture,
                                               IBaseFilter* camera, const std::string& wanted) {
  // The zoom is changed on every call, including the plain listing for the settings page.
  SetMinimumZoom(camera);

  IAMStreamConfig* config = NULL;
  // Without the capture pin's stream configuration, the list comes back as it was passed in.
  if (!CHECK_COM(capture->FindInterface(&PIN_CATEGORY_CAPTURE, 0, camera, IID_IAMStreamConfig, (void**)&config)))
    return list;

  int formatsCount = 0;
  int capsSize = 0;
  // Each caps block is written into scc on the stack. Any other reported size therefore skips the
  // whole listing rather than writing past scc.
  if (CHECK_COM(config->GetNumberOfCapabilities(&formatsCount, &capsSize)) &&
      CHECK(capsSize == sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    for (int formatIdx = 0; formatIdx < formatsCount; ++formatIdx) {
      AM_MEDIA_TYPE* mt = NULL;
      VIDEO_STREAM_CONFIG_CAPS scc;
      if (!CHECK_COM(config->GetStreamCaps(formatIdx, &mt, (BYTE*)&scc))) continue;
      if (mt == NULL) continue;

      const VIDEOINFOHEADER* videoInfo = VideoInfoOf(*mt);
      // Capabilities with a zero width or height are never listed or chosen.
      if (videoInfo != nullptr && videoInfo->bmiHeader.biWidth != 0 && videoInfo->bmiHeader.biHeight != 0) {
        const std::string text = FormatText(*videoInfo);
        LOGV("Supported video format: %s", text);
        // Only the first capability of a text is listed, and only it can be chosen.
        if (std::find(list.begin(), list.end(), text) == list.end()) {
          list.push_back(text);
          // FormatText never yields an empty text, so an empty wanted matches nothing and no
          // format is set.
          if (text == wanted) config->SetFormat(mt);
        }
      }
      // GetStreamCaps allocates mt for the caller. It is freed here for every capability,
      // including those that were skipped or already listed.
      DeleteMediaType(mt);
    }
  }
  config->Release();
  return list;
}

std::vector<std::string> GetCameraSettings() {
  WaitCursor wait;
  std::vector<std::string> list;
  IGraphBuilder* graphBuilder = NULL;
  ICaptureGraphBuilder2* capture = NULL;
  IBaseFilter* camera = NULL;

  // The chain stops at its first failing step. The releases below cover whichever interfaces were
  // obtained by then.
  if (CHECK_COM(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                 (void**)&graphBuilder)) &&
      CHECK_COM(CoCreateInstance(CLSID_CaptureGraphBuilder, NULL, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                 (void**)&capture)) &&
      CHECK_COM(capture->SetFiltergraph(graphBuilder)) && CHECK_COM(OpenCamera(&camera)) &&
      CHECK_COM(graphBuilder->AddFilter(camera, TEXT("Source")))) {
    // The list is filled in place, so the returned copy is not needed.
    GetCameraSettingsImpl(list, capture, camera, std::string());
  }

  if (camera != NULL) camera->Release();
  if (capture != NULL) capture->Release();
  if (graphBuilder != NULL) graphBuilder->Release();
  return list;
}
