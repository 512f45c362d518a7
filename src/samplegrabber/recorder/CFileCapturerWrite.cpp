// The recording renderer's frame path: pacing, stamp text, conversion to planar 4:2:0, stamps,
// compression by two alternating encoders and the hand-over to the writer thread.
#include <Config.h>
#include <Log.h>
#include <Profiler.h>

#include <algorithm>
#include <cstring>

#include "CFileCapturer.h"
#include "CFileCapturerInputPin.h"
#include "Yuv420Conversion.h"

namespace {

constexpr int kWriteFileSection = 18;
constexpr int kWaitForSyncSection = 19;
constexpr int kEncodeSection = 20;
constexpr int kHddSyncSection = 23;
constexpr int kHddAsyncSection = 24;

// The format the codec library is given the bit rate for.
constexpr float kReferenceArea = 76800.0f;  // 320 x 240

// Sets the gate when the sample's processing ends, whichever way it ends.
struct GateOpener {
  HANDLE gate;
  ~GateOpener() {
    if (gate) SetEvent(gate);
  }
};

// The connection type of the pin, freed with the holder.
struct SampleType {
  AM_MEDIA_TYPE mt{};
  explicit SampleType(IPin* pin) { pin->ConnectionMediaType(&mt); }
  ~SampleType() { FreeMediaType(mt); }
  SampleType(const SampleType&) = delete;
  SampleType& operator=(const SampleType&) = delete;
};

enum class Source { Packed, Planar, Rgb565, Rgb555, Unknown };

Source SourceOf(const GUID& subtype, Yuv420Conversion::Packed* layout) {
  if (subtype == MEDIASUBTYPE_YUY2) return *layout = Yuv420Conversion::Packed::YUY2, Source::Packed;
  if (subtype == MEDIASUBTYPE_YVYU) return *layout = Yuv420Conversion::Packed::YVYU, Source::Packed;
  if (subtype == MEDIASUBTYPE_UYVY) return *layout = Yuv420Conversion::Packed::UYVY, Source::Packed;
  if (subtype == MEDIASUBTYPE_YV12) return Source::Planar;
  if (subtype == MEDIASUBTYPE_RGB565) return Source::Rgb565;
  if (subtype == MEDIASUBTYPE_RGB555) return Source::Rgb555;
  return Source::Unknown;
}

}  // namespace

void CFileCapturer::OpenMJpeg() {
  if (encoders[0] || encoders[1]) return;
  if (!CHECK(videoLib.Encoder.New)) return;
  const std::string dct = GetConfigValue("SYS/Encoder/Mpeg.dct", "AUTO");
  const std::string idct = GetConfigValue("SYS/Encoder/Mpeg.idct", "AUTO");
  const bool h263 = CaptureFile::IsH263Codec(GetConfigValue("SYS/Encoder/Mpeg.codec", "MJPEG"));
  LOGV("Mpeg compression mode: %s/%s %s", dct, idct, h263 ? "H263" : "MJPEG");

  // A YV12 sample is compressed where it lies; any other picture is converted anyway, and in the
  // same pass taken to the full range the JPEG pictures carry.
  const SampleType type(static_cast<IPin*>(pin));
  fullRangeEncoders = !h263 && type.mt.subtype != MEDIASUBTYPE_YV12;

  const unsigned int setting = GetConfigValue("USR/Encoder/Mpeg.bitrate", 150u);
  // The setting is the rate for a 320 x 240 picture, scaled by the picture area.
  const int bitrate = static_cast<int>(static_cast<float>(width * height) *
                                       static_cast<float>(setting) * (1.0f / kReferenceArea)) *
                      1024;
  LOGI("Bitrates: source = %d, final = %d", static_cast<int>(setting), bitrate);

  encodersUsable = true;
  for (int encoderIdx = 0; encoderIdx < 2; ++encoderIdx) {
    encoders[encoderIdx] = videoLib.Encoder.New(static_cast<int>(width), static_cast<int>(height),
                                                1000000, h263 ? 1 : 0, bitrate,
                                                fullRangeEncoders ? VideoAPI::kFullRangeInput : 0,
                                                dct.c_str(), idct.c_str());
    // Either encoder failing fails the recording: records alternate between the two.
    const char* state = videoLib.Encoder.GetState(encoders[encoderIdx]);
    if (!CHECK_MSG(!strlen(videoLib.Encoder.GetState(encoders[encoderIdx])),
                   "Compressor init failed: %s", state ? state : "")) {
      encodersUsable = false;
    }
    if (!encoders[encoderIdx]) encodersUsable = false;
  }
  encoderWidth = width;
  encoderHeight = height;
}

void CFileCapturer::UpdateStampText(Watermark* stamp) { stampText.Update(stamp); }

HRESULT CFileCapturer::Write(IMediaSample* sample) {
  Watermark* data = nullptr;
  Watermark* site = nullptr;
  {
    CAutoLock lock(&switchLock);
    if (!CHECK(m_file.get())) return E_FAIL;
  }
  // A sample in progress: CloseFile waits for the gate after it has set stopping.
  if (gateEvent) ResetEvent(gateEvent);
  GateOpener gate{gateEvent};
  if (stopping) return S_OK;

  // The connection type cannot change while the graph runs; read without the filter lock.
  SampleType type(static_cast<IPin*>(pin));
  const VIDEOINFOHEADER* pvi = type.mt.pbFormat != nullptr && type.mt.cbFormat >= sizeof(VIDEOINFOHEADER)
                                   ? reinterpret_cast<const VIDEOINFOHEADER*>(type.mt.pbFormat)
                                   : nullptr;
  if (!CHECK(pvi)) return E_FAIL;

  DWORD w = 0;
  DWORD h = 0;
  {
    CAutoLock lock(&switchLock);
    WriteHeader();
    // A file whose header failed takes no record and is deleted as empty at close.
    if (!m_file || !headerOk) return S_OK;
    w = width;
    h = height;
    // Destroyed only while no sample is in progress, so they stay valid for this sample.
    data = dataStamp.get();
    site = siteStamp.get();
  }

  Profiler::ScopeTimer writeTimer(kWriteFileSection);
  // At most one record per period counted from the file's opening; after a gap in the camera's
  // delivery every sample is taken until the file has caught up.
  if (period != 0) {
    const DWORD allowed = (static_cast<DWORD>(GetTickMs()) - openTick.load()) / period;
    if (frames.load() > allowed) return S_OK;
  }

  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  if (!CHECK(encoders[0])) return E_FAIL;

  Yuv420Conversion::Packed layout = Yuv420Conversion::Packed::YUY2;
  const Source source = SourceOf(type.mt.subtype, &layout);
  const size_t wh = size_t(w) * h;
  size_t rowBytes = size_t(w) * 2;
  if (source == Source::Packed) rowBytes = size_t(w) * ((pvi->bmiHeader.biBitCount + 7) / 8);
  const size_t needed = source == Source::Planar ? Yuv420Conversion::PlanarSize(int(w), int(h))
                                                 : rowBytes * h;
  const LONG length = sample->GetActualDataLength();
  if (source != Source::Unknown && (buffer == nullptr || length < 0 || size_t(length) < needed)) {
    // The conversion would read past the sample; the picture is incomplete anyway.
    if (shortSamples++ == 0) {
      LOGW("CFileCapturer::Write: sample of %d bytes is shorter than its %ux%u frame, dropped",
           static_cast<int>(length), w, h);
    }
    return S_OK;
  }

  UpdateStampText(data);

  {
    Profiler::ScopeTimer encodeTimer(kEncodeSection);
    // The encoders' range, fixed when they were made.
    const bool full = fullRangeEncoders;
    const Yuv420Conversion::Range range = full ? Yuv420Conversion::Range::Full : Yuv420Conversion::Range::Studio;
    // A YV12 sample for studio-range encoders is stamped in place, not copied.
    const bool inPlace = source == Source::Planar && !full;
    BYTE* picture = buffer;
    std::vector<BYTE>& converted = yuv[currEncoder];
    if (!inPlace && source != Source::Unknown) {
      converted.resize(Yuv420Conversion::PlanarSize(int(w), int(h)));
      picture = converted.data();
    }
    switch (source) {
      case Source::Packed:
        Yuv420Conversion::FromPacked422(buffer, layout, rowBytes, int(w), int(h), picture, range);
        break;
      case Source::Planar:
        if (!inPlace) Yuv420Conversion::ExpandPlanar(buffer, int(w), int(h), picture);
        break;
      case Source::Rgb565:
        Yuv420Conversion::FromRgb565(buffer, int(w), int(h), picture, range);
        break;
      case Source::Rgb555:
        Yuv420Conversion::FromRgb555(buffer, int(w), int(h), picture, range);
        break;
      case Source::Unknown:
        CHECK(false);
        return E_FAIL;
    }

    if (data) data->Draw(picture, int(w), int(h), full);
    if (site) site->Draw(picture, int(w), int(h), full);

    toWrite[currEncoder] = static_cast<DWORD>(std::max(
        0, videoLib.Encoder.Encode(encoders[currEncoder], picture, picture + 5 * wh / 4, picture + wh)));
    // A frame the encoder could not compress gets no record.
    CHECK(toWrite[currEncoder]);
  }

  if (writerThread) {
    {
      Profiler::ScopeTimer syncTimer(kWaitForSyncSection);
      WaitForSingleObject(doneEvent, INFINITE);
    }
    prevEncoder = currEncoder;
    currEncoder = 1 - currEncoder;
    if (CHECK(toWrite[prevEncoder])) {
      ResetEvent(doneEvent);
      SetEvent(workEvent);
    }
  } else {
    prevEncoder = currEncoder;
    currEncoder = 1 - currEncoder;
    Profiler::ScopeTimer syncTimer(kHddSyncSection);
    if (toWrite[prevEncoder]) WriteEncoderFrame(toWrite[prevEncoder], true);
  }
  return S_OK;
}

DWORD WINAPI CFileCapturer::writerThreadHelper(LPVOID param) {
  static_cast<CFileCapturer*>(param)->writerThreadRoutine();
  return 0;
}

void CFileCapturer::writerThreadRoutine() {
  for (;;) {
    WaitForSingleObject(workEvent, INFINITE);
    ResetEvent(workEvent);
    if (writerExit) break;
    // A frame handed over while the file went away (a failed switch) is dropped: the thread lives
    // on for the next file, so a later hand-over never waits for a thread that has ended.
    if (toWrite[prevEncoder] != 0) {
      if (IsFileOpen()) {
        Profiler::ScopeTimer timer(kHddAsyncSection);
        WriteEncoderFrame(toWrite[prevEncoder], false);
      }
      toWrite[prevEncoder] = 0;
    }
    SetEvent(doneEvent);
  }
  SetEvent(doneEvent);
}
