// DirectShow of the platform layer: media types and GUIDs, result and event codes, the filter,
// pin, allocator, graph and capture interfaces, and the registry of filter classes.
// The base classes for writing filters are in <ce/dshow_base.h>.
#pragma once

#include <ce/bitmapinfo.h>
#include <ce/com.h>
#include <ce/types.h>

#include <string>
#include <vector>

// ---- Time --------------------------------------------------------------------------------------
typedef LONGLONG REFERENCE_TIME;  // 100 ns units
// REFTIME carries the same times as seconds in a double: a REFERENCE_TIME of 25,000,000 is
// 25,000,000 / UNITS = 2.5 seconds.
typedef double REFTIME;           // seconds
// UNITS is the count of 100 ns ticks in one second, so a frame of a 30 frame-per-second stream
// lasts UNITS / 30 = 333,333 ticks after integer division, a third of a tick short.
#define UNITS 10000000
// MILLISECONDS is 10,000 ticks: 40 ms is 40 * MILLISECONDS = 400,000, and dividing a
// REFERENCE_TIME by it gives milliseconds.
#define MILLISECONDS (UNITS / 1000)
// Pointer-sized, so a 64-bit window handle passes whole through IMediaEventEx::SetNotifyWindow.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
// IMediaControl::GetState reports the graph's state as a LONG holding one of the FILTER_STATE
// values.
typedef LONG OAFilterState;
// IReferenceClock::AdviseTime signals an HEVENT and AdvisePeriodic releases an HSEMAPHORE; both
// handles travel in pointer-sized integers.
typedef DWORD_PTR HEVENT;
typedef DWORD_PTR HSEMAPHORE;
typedef ULONGLONG DWORDLONG;

// ---- Media types and formats ----------------------------------------------------------------
DEFINE_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// Major types are compared with AM_MEDIA_TYPE::majortype; a subtype and a format are only
// meaningful within their major type.
DEFINE_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(MEDIATYPE_Stream, 0xE436EB83, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// GUID_NULL in majortype or subtype leaves that part open, as in a partial type given to
// IPin::Connect.
#define MEDIATYPE_NULL GUID_NULL
#define MEDIASUBTYPE_NULL GUID_NULL

// The RGB subtypes go with bmiHeader.biBitCount: RGB8 with 8, RGB565 and RGB555 both with 16,
// RGB24 with 24, RGB32 with 32; the two 16-bit layouts are told apart by the subtype.
DEFINE_GUID(MEDIASUBTYPE_RGB8, 0xE436EB7A, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(MEDIASUBTYPE_RGB565, 0xE436EB7B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(MEDIASUBTYPE_RGB555, 0xE436EB7C, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(MEDIASUBTYPE_RGB24, 0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(MEDIASUBTYPE_RGB32, 0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// Subtypes named by a FOURCC: {fourcc-0000-0010-8000-00AA00389B71}.
#define CE_FOURCC_GUID(name, fourcc) \
  DEFINE_GUID(name, fourcc, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71)
// Each FOURCC subtype differs from the others only in the first field that CE_FOURCC_GUID fills.
CE_FOURCC_GUID(MEDIASUBTYPE_YUY2, 0x32595559);
CE_FOURCC_GUID(MEDIASUBTYPE_YVYU, 0x55595659);
CE_FOURCC_GUID(MEDIASUBTYPE_UYVY, 0x59565955);
CE_FOURCC_GUID(MEDIASUBTYPE_YV12, 0x32315659);
CE_FOURCC_GUID(MEDIASUBTYPE_I420, 0x30323449);
CE_FOURCC_GUID(MEDIASUBTYPE_NV12, 0x3231564E);
CE_FOURCC_GUID(MEDIASUBTYPE_MJPG, 0x47504A4D);

// With FORMAT_VideoInfo, pbFormat points to a VIDEOINFOHEADER (or a longer VIDEOINFO) and cbFormat
// is at least 88; HEADER, BITMASKS and COLORS read such a block.
DEFINE_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(FORMAT_VideoInfo2, 0xF72A76A0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
// FORMAT_None means the type carries no format block: cbFormat 0 and pbFormat null.
DEFINE_GUID(FORMAT_None, 0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
#define FORMAT_NULL GUID_NULL

// Pin categories tell capture, preview and still outputs apart; a pin reports its own through
// IKsPropertySet::Get with AMPROPSETID_Pin and AMPROPERTY_PIN_CATEGORY as a 16-byte GUID, and
// ICaptureGraphBuilder2::FindPin and RenderStream take one to pick a pin.
DEFINE_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_STILL, 0xFB6C428A, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
enum AMPROPERTY_PIN { AMPROPERTY_PIN_CATEGORY = 0, AMPROPERTY_PIN_MEDIUM = 1 };
// Bits IKsPropertySet::QuerySupported writes to *support: a property that can be read and written
// gives 1 | 2 = 3.
#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2
// E_PROP_SET_UNSUPPORTED answers a property set the object does not know, E_PROP_ID_UNSUPPORTED an
// unknown id within a known set.
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490L)
#define E_PROP_SET_UNSUPPORTED ((HRESULT)0x80070492L)

// Time formats of IMediaSeeking: TIME_FORMAT_MEDIA_TIME counts REFERENCE_TIME ticks,
// TIME_FORMAT_FRAME counts frames; ConvertTimeFormat maps between them.
DEFINE_GUID(TIME_FORMAT_MEDIA_TIME, 0x7B785574, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
DEFINE_GUID(TIME_FORMAT_FRAME, 0x7B785570, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
#define TIME_FORMAT_NONE GUID_NULL

struct IUnknown;
// A plain assignment copies the pbFormat and pUnk pointers, so two types would then share one
// block; CopyMediaType or CreateMediaType make the deep copy and FreeMediaType must release each
// block once.
typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  // For fixed-size samples lSampleSize is each sample's byte count, e.g. DIBSIZE of a 320 x 240
  // RGB24 header: 960 bytes a row times 240 rows = 230,400.
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  // formattype names the structure pbFormat points to and cbFormat its length in bytes; check both
  // before casting pbFormat.
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
} AM_MEDIA_TYPE;

// 88 bytes.
typedef struct tagVIDEOINFOHEADER {
  // An empty rcSource or rcTarget stands for the whole image.
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // Ticks per frame: 333,333 for 30 frames a second, 400,000 for 25.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;
// The layout is 16 + 16 bytes of rectangles, 4 + 4 of rates and 8 of AvgTimePerFrame at offset 40,
// then the header at offset 48 for 40 bytes, 88 in all; the assertion stops a change to any of
// these types from moving bmiHeader unnoticed.
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER keeps its documented size");

// 256 entries cover an 8-bit palette; the 3 masks are those of a bit-field format.
#define iPALETTE_COLORS 256
#define iMASK_COLORS 3
typedef struct tagTRUECOLORINFO {
  DWORD dwBitMasks[iMASK_COLORS];
  RGBQUAD bmiColors[iPALETTE_COLORS];
} TRUECOLORINFO;

// VIDEOINFOHEADER followed by the colour table or the three colour masks.
typedef struct tagVIDEOINFO {
  // The first 88 bytes match VIDEOINFOHEADER field for field, so a VIDEOINFO block can be read
  // through either type.
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
  // The palette and the masks share the bytes right after bmiHeader; a block holding only the
  // three masks is SIZE_PREHEADER + 40 + SIZE_MASKS = 48 + 40 + 12 = 100 bytes, far less than the
  // whole structure, so cbFormat says how much of it is there.
  union {
    RGBQUAD bmiColors[iPALETTE_COLORS];
    DWORD dwBitMasks[iMASK_COLORS];
    TRUECOLORINFO TrueColorInfo;
  };
} VIDEOINFO;

// The 48 bytes before bmiHeader: two rectangles, two rates and AvgTimePerFrame.
#define SIZE_PREHEADER (offsetof(VIDEOINFOHEADER, bmiHeader))
#define SIZE_MASKS (iMASK_COLORS * sizeof(DWORD))
// Rounds a row's bit count up to a multiple of 32, then gives bytes: 101 RGB24 pixels are 2,424
// bits, rounded to 2,432, so 304 bytes, one byte of padding after 303 of pixels.
#define WIDTHBYTES(bits) ((DWORD)(((bits) + 31) & (~31)) / 8)
#define DIBWIDTHBYTES(bi) (DWORD)WIDTHBYTES((DWORD)(bi).biWidth * (DWORD)(bi).biBitCount)
// A negative biHeight marks a top-down image; the size uses its magnitude, so 320 x -240 at 24
// bits gives 240 * 960 = 230,400, as bottom-up does.
#define DIBSIZE(bi) \
  ((bi).biHeight < 0 ? (-1) * (bi).biHeight * DIBWIDTHBYTES(bi) : (bi).biHeight * DIBWIDTHBYTES(bi))
// These cast a format block at fixed offsets; BITMASKS and COLORS give the same address, offset
// 88, because the palette and the masks share the union.
#define HEADER(pVideoInfo) (&(((VIDEOINFOHEADER*)(pVideoInfo))->bmiHeader))
#define BITMASKS(pVideoInfo) ((DWORD*)(((VIDEOINFO*)(pVideoInfo))->dwBitMasks))
#define COLORS(pVideoInfo) ((RGBQUAD*)(((VIDEOINFO*)(pVideoInfo))->bmiColors))

// Passed to IMemAllocator::SetProperties as the request; the values the allocator will use are
// written to the actual structure and may differ; cbAlign aligns each buffer and cbPrefix reserves
// bytes before it.
typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

// 128 bytes.
typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Frame intervals in ticks: the fastest rate gives the minimum, so 30 frames a second gives
  // MinFrameInterval 333,333.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;
// GetStreamCaps writes a whole record into the caller's caps buffer, sized by what
// GetNumberOfCapabilities reports; the assertion keeps that record at 128 bytes on every build.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS keeps its size");

// VideoStandard carries AnalogVideo_None (0).
enum AnalogVideoStandard { AnalogVideo_None = 0 };

// ---- Filter and pin state ----------------------------------------------------------------------
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
// QueryDirection and PIN_INFO::dir give one of these; a connection runs from a PINDIR_OUTPUT pin
// to a PINDIR_INPUT pin.
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;
// Lengths in WCHAR with the terminator included, so a name holds at most 127 characters.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Declared ahead so that PIN_INFO and FILTER_INFO can point to them before the interfaces are
// defined.
struct IBaseFilter;
struct IFilterGraph;
typedef struct _PinInfo {
  IBaseFilter* pFilter;  // holds a reference the caller releases
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // holds a reference the caller releases (null outside a graph)
} FILTER_INFO;

// ---- Samples -----------------------------------------------------------------------------------
enum tagAM_SAMPLE_PROPERTY_FLAGS {
  // Bits of AM_SAMPLE2_PROPERTIES::dwSampleFlags; tStart counts only with AM_SAMPLE_TIMEVALID, and
  // tStop only with AM_SAMPLE_STOPVALID as well.
  AM_SAMPLE_SPLICEPOINT = 0x1,
  AM_SAMPLE_PREROLL = 0x2,
  AM_SAMPLE_DATADISCONTINUITY = 0x4,
  AM_SAMPLE_TYPECHANGED = 0x8,
  AM_SAMPLE_TIMEVALID = 0x10,
  AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
  AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
  AM_SAMPLE_STOPVALID = 0x100,
  AM_SAMPLE_ENDOFSTREAM = 0x200,
};
// Values of dwStreamId: AM_STREAM_MEDIA for data samples, AM_STREAM_CONTROL for control samples.
#define AM_STREAM_MEDIA 0
#define AM_STREAM_CONTROL 1

// Moved through IMediaSample2::GetProperties and SetProperties as raw bytes; cbData holds the
// length of the structure passed.
typedef struct tagAM_SAMPLE2_PROPERTIES {
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  // Bytes of valid data in the buffer, at most cbBuffer, its capacity.
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  // Set when the sample starts a new media type (AM_SAMPLE_TYPECHANGED), null otherwise.
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// Flags of IMemAllocator::GetBuffer; AM_GBF_NOWAIT asks it not to block when every buffer is in
// use.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4

// ---- Quality -----------------------------------------------------------------------------------
typedef enum { Famine = 0, Flood = 1 } QualityMessageType;
// Famine when the receiver is short of data, Flood when it has too much; Proportion is in
// thousandths of the current rate, so 800 asks for 80 percent, and Late is in ticks.
typedef struct {
  QualityMessageType Type;
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

// ---- Seeking -----------------------------------------------------------------------------------
enum AM_SEEKING_SEEKING_CAPABILITIES {
  // Bits of IMediaSeeking::GetCapabilities; CheckCapabilities clears from the caller's mask the
  // bits not supported.
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100,
};
// The low two bits, taken with AM_SEEKING_PositioningBitsMask, choose how a position in
// SetPositions is read and the higher bits add to it: 1 | 8 = 9 sets an absolute position and asks
// for the time actually set back.
enum AM_SEEKING_SEEKING_FLAGS {
  AM_SEEKING_NoPositioning = 0,
  AM_SEEKING_AbsolutePositioning = 1,
  AM_SEEKING_RelativePositioning = 2,
  AM_SEEKING_IncrementalPositioning = 3,
  AM_SEEKING_PositioningBitsMask = 3,
  AM_SEEKING_SeekToKeyFrame = 4,
  AM_SEEKING_ReturnTime = 8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20,
};

// ---- Camera control ----------------------------------------------------------------------------
enum CameraControlProperty {
  // The property argument that GetRange, Set and Get of IAMCameraControl each take.
  CameraControl_Pan = 0,
  CameraControl_Tilt = 1,
  CameraControl_Roll = 2,
  CameraControl_Zoom = 3,
  CameraControl_Exposure = 4,
  CameraControl_Iris = 5,
  CameraControl_Focus = 6,
};
// Set takes Auto to let the device steer the property and Manual to use the given value;
// GetRange's capsFlags tells which of the two are allowed.
enum CameraControlFlags { CameraControl_Flags_Auto = 0x1, CameraControl_Flags_Manual = 0x2 };

// ---- Filter misc flags and merit ----------------------------------------------------------------
enum _AM_FILTER_MISC_FLAGS { AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1, AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2 };
// Merit orders the connect candidates, highest first; only classes above MERIT_DO_NOT_USE are
// tried, so both compressor merits, 0x100000 and 0x100050, fall below 0x200000 and are never
// inserted by intelligent connect.
#define MERIT_PREFERRED 0x800000
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

// ---- Events ------------------------------------------------------------------------------------
#define EC_COMPLETE 0x01
// Event codes raised through IMediaEventSink::Notify and read back with IMediaEvent::GetEvent;
// what the two parameters hold depends on the code.
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_PALETTE_CHANGED 0x09
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_OPENING_FILE 0x10
#define EC_BUFFERING_DATA 0x11
#define EC_FULLSCREEN_LOST 0x12
#define EC_ACTIVATE 0x13
#define EC_NEED_RESTART 0x14
#define EC_WINDOW_DESTROYED 0x15
#define EC_DISPLAY_CHANGED 0x16
#define EC_STARVATION 0x17
#define EC_OLE_EVENT 0x18
#define EC_NOTIFY_WINDOW 0x19
#define EC_STREAM_CONTROL_STOPPED 0x1A
#define EC_STREAM_CONTROL_STARTED 0x1B
#define EC_END_OF_SEGMENT 0x1C
#define EC_SEGMENT_STARTED 0x1D
#define EC_LENGTH_CHANGED 0x1E
#define EC_DEVICE_LOST 0x1F
#define EC_STEP_COMPLETE 0x24
// Codes from EC_USER up are free for the application's own events.
#define EC_USER 0x8000
// The flag IMediaEventEx::SetNotifyFlags takes and GetNotifyFlags gives back.
#define AM_MEDIAEVENT_NONOTIFY 0x01

// ---- Result codes ------------------------------------------------------------------------------
#define VFW_S_NO_MORE_ITEMS ((HRESULT)0x00040103L)
// Success codes: the top bit is clear, so SUCCEEDED holds and a FAILED check lets them pass;
// compare against them when the exact outcome matters.
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022DL)
// The GetState calls give this when the state change has not finished within the wait.
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237L)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242L)
#define VFW_S_SOME_DATA_IGNORED ((HRESULT)0x00040245L)
#define VFW_S_CONNECTIONS_DEFERRED ((HRESULT)0x00040246L)
#define VFW_S_RESOURCE_NOT_NEEDED ((HRESULT)0x00040250L)
#define VFW_S_MEDIA_TYPE_IGNORED ((HRESULT)0x00040254L)
#define VFW_S_VIDEO_NOT_RENDERED ((HRESULT)0x00040257L)
#define VFW_S_ESTIMATED ((HRESULT)0x00040260L)
#define VFW_S_CANT_CUE ((HRESULT)0x00040268L)
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270L)
#define VFW_S_NOPREVIEWPIN ((HRESULT)0x0004027EL)

// Failure codes: the top bit is set, so each is negative as an HRESULT and FAILED holds.
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200L)
#define VFW_E_INVALIDSUBTYPE ((HRESULT)0x80040201L)
#define VFW_E_NEED_OWNER ((HRESULT)0x80040202L)
#define VFW_E_ENUM_OUT_OF_SYNC ((HRESULT)0x80040203L)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204L)
#define VFW_E_FILTER_ACTIVE ((HRESULT)0x80040205L)
#define VFW_E_NO_TYPES ((HRESULT)0x80040206L)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207L)
#define VFW_E_INVALID_DIRECTION ((HRESULT)0x80040208L)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_NO_ALLOCATOR ((HRESULT)0x8004020AL)
#define VFW_E_RUNTIME_ERROR ((HRESULT)0x8004020BL)
#define VFW_E_BUFFER_NOTSET ((HRESULT)0x8004020CL)
#define VFW_E_BUFFER_OVERFLOW ((HRESULT)0x8004020DL)
#define VFW_E_BADALIGN ((HRESULT)0x8004020EL)
#define VFW_E_ALREADY_COMMITTED ((HRESULT)0x8004020FL)
#define VFW_E_BUFFERS_OUTSTANDING ((HRESULT)0x80040210L)
// IMemAllocator::GetBuffer on an allocator that has not been committed.
#define VFW_E_NOT_COMMITTED ((HRESULT)0x80040211L)
#define VFW_E_SIZENOTSET ((HRESULT)0x80040212L)
#define VFW_E_NO_CLOCK ((HRESULT)0x80040213L)
#define VFW_E_NO_SINK ((HRESULT)0x80040214L)
#define VFW_E_NO_INTERFACE ((HRESULT)0x80040215L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217L)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218L)
#define VFW_E_CHANGING_FORMAT ((HRESULT)0x80040219L)
#define VFW_E_STATE_CHANGED ((HRESULT)0x80040223L)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224L)
#define VFW_E_NOT_PAUSED ((HRESULT)0x80040225L)
#define VFW_E_NOT_RUNNING ((HRESULT)0x80040226L)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_START_TIME_AFTER_END ((HRESULT)0x80040228L)
#define VFW_E_INVALID_RECT ((HRESULT)0x80040229L)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022AL)
#define VFW_E_SAMPLE_REJECTED ((HRESULT)0x8004022BL)
#define VFW_E_SAMPLE_REJECTED_EOS ((HRESULT)0x8004022CL)
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004022DL)
#define VFW_E_TIMEOUT ((HRESULT)0x8004022EL)
#define VFW_E_INVALID_FILE_FORMAT ((HRESULT)0x8004022FL)
#define VFW_E_ENUM_OUT_OF_RANGE ((HRESULT)0x80040230L)
#define VFW_E_CIRCULAR_GRAPH ((HRESULT)0x80040231L)
#define VFW_E_NOT_ALLOWED_TO_SAVE ((HRESULT)0x80040232L)
#define VFW_E_TIME_ALREADY_PASSED ((HRESULT)0x80040233L)
#define VFW_E_ALREADY_CANCELLED ((HRESULT)0x80040234L)
#define VFW_E_CORRUPT_GRAPH_FILE ((HRESULT)0x80040235L)
#define VFW_E_ADVISE_ALREADY_SET ((HRESULT)0x80040236L)
#define VFW_E_NO_ADVISE_SET ((HRESULT)0x80040239L)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240L)
#define VFW_E_CANNOT_LOAD_SOURCE_FILTER ((HRESULT)0x80040241L)
#define VFW_E_FILE_TOO_SHORT ((HRESULT)0x80040243L)
#define VFW_E_INVALID_FILE_VERSION ((HRESULT)0x80040244L)
#define VFW_E_INVALID_CLSID ((HRESULT)0x80040247L)
#define VFW_E_INVALID_MEDIA_TYPE ((HRESULT)0x80040248L)
#define VFW_E_SAMPLE_TIME_NOT_SET ((HRESULT)0x80040249L)
#define VFW_E_MEDIA_TIME_NOT_SET ((HRESULT)0x80040251L)
#define VFW_E_NO_TIME_FORMAT_SET ((HRESULT)0x80040252L)
#define VFW_E_NO_DECOMPRESSOR ((HRESULT)0x80040255L)
#define VFW_E_UNSUPPORTED_VIDEO ((HRESULT)0x8004025DL)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025FL)
#define VFW_E_NO_TIME_FORMAT ((HRESULT)0x80040261L)
#define VFW_E_READ_ONLY ((HRESULT)0x80040262L)
#define VFW_E_BUFFER_UNDERFLOW ((HRESULT)0x80040264L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)
#define VFW_E_NO_TRANSPORT ((HRESULT)0x80040266L)
#define VFW_E_NO_CAPTURE_HARDWARE ((HRESULT)0x80040275L)
#define VFW_E_BAD_KEY ((HRESULT)0x800403F2L)

// ---- Interface and class identifiers ----------------------------------------------------------
#define CE_QUARTZ_IID(name, l) \
  DEFINE_GUID(name, l, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70)
// The IIDs made by CE_QUARTZ_IID differ only in their first field; the macro fixes the rest.
CE_QUARTZ_IID(IID_IPin, 0x56A86891);
CE_QUARTZ_IID(IID_IEnumPins, 0x56A86892);
CE_QUARTZ_IID(IID_IEnumFilters, 0x56A86893);
CE_QUARTZ_IID(IID_IBaseFilter, 0x56A86895);
CE_QUARTZ_IID(IID_IReferenceClock, 0x56A86897);
CE_QUARTZ_IID(IID_IMediaFilter, 0x56A86899);
CE_QUARTZ_IID(IID_IMediaSample, 0x56A8689A);
CE_QUARTZ_IID(IID_IMemAllocator, 0x56A8689C);
CE_QUARTZ_IID(IID_IMemInputPin, 0x56A8689D);
CE_QUARTZ_IID(IID_IFilterGraph, 0x56A8689F);
CE_QUARTZ_IID(IID_IMediaEventSink, 0x56A868A2);
CE_QUARTZ_IID(IID_IQualityControl, 0x56A868A5);
CE_QUARTZ_IID(IID_IFileSourceFilter, 0x56A868A6);
CE_QUARTZ_IID(IID_IGraphBuilder, 0x56A868A9);
CE_QUARTZ_IID(IID_IMediaControl, 0x56A868B1);
CE_QUARTZ_IID(IID_IMediaPosition, 0x56A868B2);
CE_QUARTZ_IID(IID_IBasicVideo, 0x56A868B5);
CE_QUARTZ_IID(IID_IMediaEvent, 0x56A868B6);
CE_QUARTZ_IID(IID_IMediaEventEx, 0x56A868C0);
DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(IID_IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMCameraControl, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
DEFINE_GUID(IID_IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D);

// Class identifiers for CoCreateInstance; a filter class becomes creatable once registered with
// ce::RegisterFilterClass.
DEFINE_GUID(CLSID_FilterGraph, 0xE436EBB3, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_CaptureGraphBuilder, 0xBF87B6E0, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(CLSID_CaptureGraphBuilder2, 0xBF87B6E1, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61,
            0xC5);
DEFINE_GUID(CLSID_MemoryAllocator, 0x1E651CC0, 0xB199, 0x11D0, 0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45);
DEFINE_GUID(CLSID_VideoCapture, 0xF80B6E95, 0xB55A, 0x4619, 0xAE, 0xC4, 0xA1, 0x0E, 0xAE, 0xDE, 0x98, 0x0C);
DEFINE_GUID(CLSID_Colour, 0x1643E180, 0x90F5, 0x11CE, 0x97, 0xD5, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(CLSID_MjpegDec, 0x301056D0, 0x6DFF, 0x11D2, 0x9E, 0xEB, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);

// ---- Interfaces --------------------------------------------------------------------------------
struct IPin;
// Declared ahead because the interfaces refer to one another, e.g. IBaseFilter::EnumPins names
// IEnumPins before it is defined.
struct IEnumPins;
struct IEnumMediaTypes;
struct IMediaSample;
struct IMemAllocator;
struct IGraphBuilder;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;

struct IReferenceClock : IUnknown {
  CE_COM_INTERFACE(IID_IReferenceClock, IUnknown);
  STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
  // One-shot: the event is signalled at baseTime + streamTime; the cookie cancels it through
  // Unadvise.
  STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                        DWORD_PTR* cookie) PURE;
  // Repeating: the semaphore is released at startTime and once every period after, until Unadvise
  // with the cookie.
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                            DWORD_PTR* cookie) PURE;
  STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

// A filter moves between Stopped, Paused and Running; Run's start is the reference time that
// stream time zero maps to.
struct IMediaFilter : IPersist {
  CE_COM_INTERFACE(IID_IMediaFilter, IPersist);
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Run)(REFERENCE_TIME start) PURE;
  // Waits up to milliseconds for a state change to finish before reporting.
  STDMETHOD(GetState)(DWORD milliseconds, FILTER_STATE* state) PURE;
  STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

struct IBaseFilter : IMediaFilter {
  CE_COM_INTERFACE(IID_IBaseFilter, IMediaFilter);
  STDMETHOD(EnumPins)(IEnumPins** pins) PURE;
  STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
  // The graph calls this on AddFilter with itself and the name, and with null on RemoveFilter, so
  // a filter knows its graph.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
  STDMETHOD(QueryVendorInfo)(LPWSTR* vendorInfo) PURE;
};

// An enumerator keeps a position: Next gives up to count types and tells in fetched how many, Skip
// moves on, Reset goes back to the start, Clone copies the position.
struct IEnumMediaTypes : IUnknown {
  CE_COM_INTERFACE(IID_IEnumMediaTypes, IUnknown);
  // Each type returned is task memory: free it with DeleteMediaType.
  STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMediaTypes** clone) PURE;
};

// A connection is made by calling Connect on the output pin, which offers the type to the input
// pin's ReceiveConnection; a null or partial type lets the pins choose.
struct IPin : IUnknown {
  CE_COM_INTERFACE(IID_IPin, IUnknown);
  STDMETHOD(Connect)(IPin* receivePin, const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(Disconnect)() PURE;
  STDMETHOD(ConnectedTo)(IPin** pin) PURE;
  // Fills the caller's structure with a deep copy; free its format block with FreeMediaType.
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* direction) PURE;
  // The id is task memory the caller frees with CoTaskMemFree.
  STDMETHOD(QueryId)(LPWSTR* id) PURE;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) PURE;
  STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
  // These travel downstream to the input pin: EndOfStream after the last sample, the flush pair
  // around a seek, NewSegment before the samples of a new segment.
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

struct IEnumPins : IUnknown {
  CE_COM_INTERFACE(IID_IEnumPins, IUnknown);
  // Each pin returned carries a reference the caller releases.
  STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** clone) PURE;
};

struct IEnumFilters : IUnknown {
  CE_COM_INTERFACE(IID_IEnumFilters, IUnknown);
  STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** clone) PURE;
};

struct IQualityControl : IUnknown {
  CE_COM_INTERFACE(IID_IQualityControl, IUnknown);
  // Called with a Quality message from downstream; SetSink sends such messages to another
  // receiver.
  STDMETHOD(Notify)(IBaseFilter* self, Quality q) PURE;
  STDMETHOD(SetSink)(IQualityControl* sink) PURE;
};

struct IMediaSample : IUnknown {
  CE_COM_INTERFACE(IID_IMediaSample, IUnknown);
  // GetSize is the buffer's capacity and GetActualDataLength the bytes in use; SetActualDataLength
  // stays within GetSize.
  STDMETHOD(GetPointer)(BYTE** buffer) PURE;
  STDMETHOD_(LONG, GetSize)() PURE;
  STDMETHOD(GetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
  STDMETHOD(SetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
  STDMETHOD(IsSyncPoint)() PURE;
  STDMETHOD(SetSyncPoint)(BOOL syncPoint) PURE;
  STDMETHOD(IsPreroll)() PURE;
  STDMETHOD(SetPreroll)(BOOL preroll) PURE;
  STDMETHOD_(LONG, GetActualDataLength)() PURE;
  STDMETHOD(SetActualDataLength)(LONG length) PURE;
  // Gives a type only when the sample changed type; the caller frees it with DeleteMediaType.
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** type) PURE;
  STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(IsDiscontinuity)() PURE;
  STDMETHOD(SetDiscontinuity)(BOOL discontinuity) PURE;
  STDMETHOD(GetMediaTime)(LONGLONG* start, LONGLONG* end) PURE;
  STDMETHOD(SetMediaTime)(LONGLONG* start, LONGLONG* end) PURE;
};

struct IMediaSample2 : IMediaSample {
  CE_COM_INTERFACE(IID_IMediaSample2, IMediaSample);
  // size is the byte count of the AM_SAMPLE2_PROPERTIES at properties.
  STDMETHOD(GetProperties)(DWORD size, BYTE* properties) PURE;
  STDMETHOD(SetProperties)(DWORD size, const BYTE* properties) PURE;
};

// Order of use: SetProperties, then Commit, then GetBuffer for each sample; a sample returns
// through ReleaseBuffer when its last reference goes, and Decommit ends further GetBuffer calls.
struct IMemAllocator : IUnknown {
  CE_COM_INTERFACE(IID_IMemAllocator, IUnknown);
  STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) PURE;
  STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* props) PURE;
  STDMETHOD(Commit)() PURE;
  STDMETHOD(Decommit)() PURE;
  STDMETHOD(GetBuffer)(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) PURE;
  STDMETHOD(ReleaseBuffer)(IMediaSample* sample) PURE;
};

struct IMemInputPin : IUnknown {
  CE_COM_INTERFACE(IID_IMemInputPin, IUnknown);
  // The output pin asks for the input pin's allocator, may choose another, and tells its choice
  // through NotifyAllocator; readOnly says samples must not be written into.
  STDMETHOD(GetAllocator)(IMemAllocator** allocator) PURE;
  STDMETHOD(NotifyAllocator)(IMemAllocator* allocator, BOOL readOnly) PURE;
  STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* props) PURE;
  // Receive may block its caller when ReceiveCanBlock answers S_OK; ReceiveMultiple reports in
  // processed how many of count samples it took.
  STDMETHOD(Receive)(IMediaSample* sample) PURE;
  STDMETHOD(ReceiveMultiple)(IMediaSample** samples, LONG count, LONG* processed) PURE;
  STDMETHOD(ReceiveCanBlock)() PURE;
};

// The platform's graph enumerates its filters in the order they were added (EnumFilters).
struct IFilterGraph : IUnknown {
  CE_COM_INTERFACE(IID_IFilterGraph, IUnknown);
  STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** filters) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
  // Joins the two pins with no filter between them, unlike IGraphBuilder::Connect.
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(Reconnect)(IPin* pin) PURE;
  STDMETHOD(Disconnect)(IPin* pin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : IFilterGraph {
  CE_COM_INTERFACE(IID_IGraphBuilder, IFilterGraph);
  // May insert candidates from ce::GetConnectCandidates between out and in when the two pins do
  // not connect directly.
  STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
  STDMETHOD(Render)(IPin* out) PURE;
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
  STDMETHOD(AddSourceFilter)(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) PURE;
  STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
  STDMETHOD(Abort)() PURE;
  STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaEventSink : IUnknown {
  CE_COM_INTERFACE(IID_IMediaEventSink, IUnknown);
  // Filters report events to the graph here; the application takes them with
  // IMediaEvent::GetEvent.
  STDMETHOD(Notify)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaControl : IDispatch {
  CE_COM_INTERFACE(IID_IMediaControl, IDispatch);
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(LONG milliseconds, OAFilterState* state) PURE;
  STDMETHOD(RenderFile)(BSTR fileName) PURE;
  STDMETHOD(AddSourceFilter)(BSTR fileName, IDispatch** filter) PURE;
  STDMETHOD(get_FilterCollection)(IDispatch** collection) PURE;
  STDMETHOD(get_RegFilterCollection)(IDispatch** collection) PURE;
  STDMETHOD(StopWhenReady)() PURE;
};

struct IMediaEvent : IDispatch {
  CE_COM_INTERFACE(IID_IMediaEvent, IDispatch);
  STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
  // Waits up to milliseconds for an event; each one taken is handed back through FreeEventParams
  // with its code and parameters.
  STDMETHOD(GetEvent)(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) PURE;
  STDMETHOD(WaitForCompletion)(LONG milliseconds, LONG* eventCode) PURE;
  STDMETHOD(CancelDefaultHandling)(LONG eventCode) PURE;
  STDMETHOD(RestoreDefaultHandling)(LONG eventCode) PURE;
  STDMETHOD(FreeEventParams)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaEventEx : IMediaEvent {
  CE_COM_INTERFACE(IID_IMediaEventEx, IMediaEvent);
  // Sets the window and message posted through the ce::SetGraphNotifyPoster hook; instanceData
  // goes in the message's lParam.
  STDMETHOD(SetNotifyWindow)(OAHWND window, LONG message, LONG_PTR instanceData) PURE;
  STDMETHOD(SetNotifyFlags)(LONG flags) PURE;
  STDMETHOD(GetNotifyFlags)(LONG* flags) PURE;
};

// Times here are REFTIME seconds, not ticks.
struct IMediaPosition : IDispatch {
  CE_COM_INTERFACE(IID_IMediaPosition, IDispatch);
  STDMETHOD(get_Duration)(REFTIME* length) PURE;
  STDMETHOD(put_CurrentPosition)(REFTIME time) PURE;
  STDMETHOD(get_CurrentPosition)(REFTIME* time) PURE;
  STDMETHOD(get_StopTime)(REFTIME* time) PURE;
  STDMETHOD(put_StopTime)(REFTIME time) PURE;
  STDMETHOD(get_PrerollTime)(REFTIME* time) PURE;
  STDMETHOD(put_PrerollTime)(REFTIME time) PURE;
  STDMETHOD(put_Rate)(double rate) PURE;
  STDMETHOD(get_Rate)(double* rate) PURE;
  STDMETHOD(CanSeekForward)(LONG* canSeek) PURE;
  STDMETHOD(CanSeekBackward)(LONG* canSeek) PURE;
};

struct IMediaSeeking : IUnknown {
  CE_COM_INTERFACE(IID_IMediaSeeking, IUnknown);
  STDMETHOD(GetCapabilities)(DWORD* capabilities) PURE;
  STDMETHOD(CheckCapabilities)(DWORD* capabilities) PURE;
  STDMETHOD(IsFormatSupported)(const GUID* format) PURE;
  STDMETHOD(QueryPreferredFormat)(GUID* format) PURE;
  STDMETHOD(GetTimeFormat)(GUID* format) PURE;
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) PURE;
  STDMETHOD(SetTimeFormat)(const GUID* format) PURE;
  STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                               const GUID* sourceFormat) PURE;
  // Each flags argument takes AM_SEEKING_SEEKING_FLAGS bits; AM_SEEKING_NoPositioning leaves that
  // position as it is.
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) PURE;
  STDMETHOD(SetRate)(double rate) PURE;
  STDMETHOD(GetRate)(double* rate) PURE;
  STDMETHOD(GetPreroll)(LONGLONG* preroll) PURE;
};

struct IBasicVideo : IDispatch {
  CE_COM_INTERFACE(IID_IBasicVideo, IDispatch);
  STDMETHOD(get_AvgTimePerFrame)(REFTIME* time) PURE;
  STDMETHOD(get_BitRate)(LONG* rate) PURE;
  STDMETHOD(get_BitErrorRate)(LONG* rate) PURE;
  STDMETHOD(get_VideoWidth)(LONG* width) PURE;
  STDMETHOD(get_VideoHeight)(LONG* height) PURE;
  STDMETHOD(put_SourceLeft)(LONG value) PURE;
  STDMETHOD(get_SourceLeft)(LONG* value) PURE;
  STDMETHOD(put_SourceWidth)(LONG value) PURE;
  STDMETHOD(get_SourceWidth)(LONG* value) PURE;
  STDMETHOD(put_SourceTop)(LONG value) PURE;
  STDMETHOD(get_SourceTop)(LONG* value) PURE;
  STDMETHOD(put_SourceHeight)(LONG value) PURE;
  STDMETHOD(get_SourceHeight)(LONG* value) PURE;
  STDMETHOD(put_DestinationLeft)(LONG value) PURE;
  STDMETHOD(get_DestinationLeft)(LONG* value) PURE;
  STDMETHOD(put_DestinationWidth)(LONG value) PURE;
  STDMETHOD(get_DestinationWidth)(LONG* value) PURE;
  STDMETHOD(put_DestinationTop)(LONG value) PURE;
  STDMETHOD(get_DestinationTop)(LONG* value) PURE;
  STDMETHOD(put_DestinationHeight)(LONG value) PURE;
  STDMETHOD(get_DestinationHeight)(LONG* value) PURE;
  STDMETHOD(SetSourcePosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetSourcePosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(SetDefaultSourcePosition)() PURE;
  STDMETHOD(SetDestinationPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetDestinationPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(SetDefaultDestinationPosition)() PURE;
  STDMETHOD(GetVideoSize)(LONG* width, LONG* height) PURE;
  STDMETHOD(GetVideoPaletteEntries)(LONG start, LONG count, LONG* retrieved, LONG* palette) PURE;
  STDMETHOD(GetCurrentImage)(LONG* bufferSize, LONG* image) PURE;
  STDMETHOD(IsUsingDefaultSource)() PURE;
  STDMETHOD(IsUsingDefaultDestination)() PURE;
};

struct IFileSinkFilter : IUnknown {
  CE_COM_INTERFACE(IID_IFileSinkFilter, IUnknown);
  STDMETHOD(SetFileName)(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* type) PURE;
};

struct IFileSourceFilter : IUnknown {
  CE_COM_INTERFACE(IID_IFileSourceFilter, IUnknown);
  STDMETHOD(Load)(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* type) PURE;
};

// GetNumberOfCapabilities gives the count and one caps record's size; GetStreamCaps takes an index
// from 0 to count - 1, returns a type to free with DeleteMediaType and fills caps with a
// VIDEO_STREAM_CONFIG_CAPS.
struct IAMStreamConfig : IUnknown {
  CE_COM_INTERFACE(IID_IAMStreamConfig, IUnknown);
  STDMETHOD(SetFormat)(AM_MEDIA_TYPE* type) PURE;
  STDMETHOD(GetFormat)(AM_MEDIA_TYPE** type) PURE;
  STDMETHOD(GetNumberOfCapabilities)(int* count, int* size) PURE;
  STDMETHOD(GetStreamCaps)(int index, AM_MEDIA_TYPE** type, BYTE* caps) PURE;
};

struct IAMCameraControl : IUnknown {
  CE_COM_INTERFACE(IID_IAMCameraControl, IUnknown);
  // One property's range, step, default and the CameraControl_Flags_ bits it allows.
  STDMETHOD(GetRange)(LONG property, LONG* min, LONG* max, LONG* steppingDelta, LONG* defaultValue,
                      LONG* capsFlags) PURE;
  STDMETHOD(Set)(LONG property, LONG value, LONG flags) PURE;
  STDMETHOD(Get)(LONG property, LONG* value, LONG* flags) PURE;
};

// Pins tell their category (PIN_CATEGORY_CAPTURE ...) through AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY.
struct IKsPropertySet : IUnknown {
  CE_COM_INTERFACE(IID_IKsPropertySet, IUnknown);
  STDMETHOD(Set)(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceSize, LPVOID propData,
                 DWORD dataSize) PURE;
  // instanceData and propData come with their sizes; returned tells how many bytes Get wrote.
  STDMETHOD(Get)(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceSize, LPVOID propData,
                 DWORD dataSize, DWORD* returned) PURE;
  STDMETHOD(QuerySupported)(REFGUID propSet, DWORD id, DWORD* support) PURE;
};

struct IAMFilterMiscFlags : IUnknown {
  CE_COM_INTERFACE(IID_IAMFilterMiscFlags, IUnknown);
  // Returns AM_FILTER_MISC_FLAGS bits, telling renderers and sources apart.
  STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};

struct ICaptureGraphBuilder2 : IUnknown {
  CE_COM_INTERFACE(IID_ICaptureGraphBuilder2, IUnknown);
  // Hands over the graph to build into before the other calls.
  STDMETHOD(SetFiltergraph)(IGraphBuilder* graph) PURE;
  STDMETHOD(GetFiltergraph)(IGraphBuilder** graph) PURE;
  STDMETHOD(SetOutputFileName)(const GUID* type, LPCOLESTR file, IBaseFilter** multiplexer,
                               IFileSinkFilter** sink) PURE;
  STDMETHOD(FindInterface)(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                           void** object) PURE;
  // Connects a pin of source, picked by category and media type, through intermediate to sink,
  // inserting connect candidates where pins do not fit.
  STDMETHOD(RenderStream)(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                          IBaseFilter* sink) PURE;
  STDMETHOD(ControlStream)(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                           REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) PURE;
  STDMETHOD(AllocCapFile)(LPCOLESTR file, DWORDLONG size) PURE;
  STDMETHOD(CopyCaptureFile)(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                             IAMCopyCaptureFileProgress* callback) PURE;
  // index counts matching pins from 0; unconnected TRUE limits the search to free pins.
  STDMETHOD(FindPin)(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                     BOOL unconnected, int index, IPin** pin) PURE;
};

// ---- Media type helpers (task memory) ----------------------------------------------------------
// Frees the format block and the held unknown of a type and zeroes them; the type itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type made by CreateMediaType or returned by an enumerator or GetStreamCaps.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Deep copy into task memory; null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Deep copy into an existing (free) type; E_OUTOFMEMORY when the format block cannot be copied.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

namespace ce {

// ---- Filter classes --------------------------------------------------------------------------
// A filter class registered here is creatable through CoCreateInstance and, when its merit is
// above MERIT_DO_NOT_USE, is a candidate that intelligent connect (IGraphBuilder::Connect,
// ICaptureGraphBuilder2::RenderStream) may insert between two pins: candidates are tried by
// descending merit, then in order of registration. Register sources and renderers with
// MERIT_DO_NOT_USE so that they are never tried.
void RegisterFilterClass(REFCLSID classId, LPCWSTR name, DWORD merit, ClassCreateFunction create);
bool UnregisterFilterClass(REFCLSID classId);

// An entry of GetConnectCandidates: classes registered as NORMAL A, PREFERRED B, NORMAL C come as
// B, A, C, and a MERIT_DO_NOT_USE class is left out.
struct FilterClass {
  CLSID classId;
  std::wstring name;
  DWORD merit;
  ClassCreateFunction create;
};
// The candidates for intelligent connect, in the order they are tried.
std::vector<FilterClass> GetConnectCandidates();

// ---- Graph notifications to a window -------------------------------------------------------
// IMediaEventEx::SetNotifyWindow posts its message through this hook; the window system installs
// PostMessageW here. Without a poster no message is posted (events still queue).
typedef BOOL (*GraphNotifyPoster)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The poster has PostMessageW's signature, so the window system passes PostMessageW itself.
void SetGraphNotifyPoster(GraphNotifyPoster poster);

}  // namespace ce
