// Helpers of the platform filter tests: COM on the test thread, the test camera, a property bag,
// and probes into pictures.
#pragma once

#include "FilterHarness.h"

#include <ce/device.h>
#include <ce/dshow_filters.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace filtertest {

// COM initialised, one test camera as "CAM1:", frames as fast as they are taken.
class FiltersTest : public ::testing::Test {
 protected:
  // COM is multithreaded, there is one test camera, and pacing is off. TearDown undoes these in
  // reverse order.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ce::SetTestCameraCount(1);
    ce::SetTestCameraPacing(false);
  }
  void TearDown() override {
    ce::SetTestCameraPacing(true);
    ce::SetTestCameraCount(-1);
    CoUninitialize();
  }
};

// A property bag holding text values; Read hands out a copy of the stored VARIANT.
class TextBag : public ce::ComObject<IPropertyBag> {
 public:
  // map::operator[] value-initialises a new VARIANT to all zero, which is VT_EMPTY. VariantCopy
  // clears the destination first, so writing a name again frees the old value.
  void Put(const std::wstring& name, const VARIANT& value) {
    VariantCopy(&values_[name], &value);
  }
  // The bag keeps its own copy of the BSTR, so the temporary is cleared here.
  void PutText(const std::wstring& name, const wchar_t* text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    Put(name, value);
    VariantClear(&value);
  }
  // A name never put gives E_INVALIDARG. The caller owns the copied VARIANT.
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = values_.find(name);
    if (it == values_.end()) return E_INVALIDARG;
    return VariantCopy(value, &it->second);
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
    Put(name, *value);
    return S_OK;
  }
  // The map's destructor does not free BSTRs, so each stored VARIANT is cleared here.
  ~TextBag() override {
    for (auto& entry : values_) VariantClear(&entry.second);
  }

 private:
  std::map<std::wstring, VARIANT> values_;
};

// CoCreateInstance's HRESULT is dropped. On failure the pointer stays empty, which callers test
// with ASSERT_TRUE(filter).
inline ce::ComPtr<IBaseFilter> MakeFilter(REFCLSID classId) {
  ce::ComPtr<IBaseFilter> filter;
  CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(filter.Receive()));
  return filter;
}

// The capture filter after Load with the name; *loaded receives Load's result.
inline ce::ComPtr<IBaseFilter> MakeCamera(const wchar_t* name = L"CAM1:", HRESULT* loaded = nullptr) {
  // Without a filter it returns at once and leaves *loaded untouched.
  ce::ComPtr<IBaseFilter> filter = MakeFilter(CLSID_VideoCapture);
  if (!filter) return filter;
  auto persist = filter.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
  auto* bag = new TextBag();
  bag->PutText(L"VCapName", name);
  // Without IPersistPropertyBag, *loaded gets E_NOINTERFACE and the filter is returned unloaded.
  HRESULT hr = persist ? persist->Load(bag, nullptr) : E_NOINTERFACE;
  bag->Release();
  if (loaded != nullptr) *loaded = hr;
  return filter;
}

// Returns the first pin in enumeration order with the wanted direction. It returns empty when
// enumeration fails or no pin matches.
inline ce::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ce::ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive()))) return {};
  for (;;) {
    IPin* pin = nullptr;
    ULONG fetched = 0;
    if (pins->Next(1, &pin, &fetched) != S_OK) return {};
    // Adopt takes the reference Next handed out, so a pin of the other direction is released when
    // held leaves scope on the next pass.
    auto held = ce::ComPtr<IPin>::Adopt(pin);
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return held;
  }
}

// Empty when the camera has no output pin or the pin lacks IAMStreamConfig.
inline ce::ComPtr<IAMStreamConfig> StreamConfig(IBaseFilter* camera) {
  ce::ComPtr<IPin> pin = FirstPin(camera, PINDIR_OUTPUT);
  return pin ? pin.As<IAMStreamConfig>(IID_IAMStreamConfig) : ce::ComPtr<IAMStreamConfig>();
}

// The capability with this subtype, size and rate through SetFormat; false when there is none.
inline bool ChooseFormat(IBaseFilter* camera, const GUID& subtype, LONG width, LONG height, int fps) {
  auto config = StreamConfig(camera);
  int count = 0, size = 0;
  if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size))) return false;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // Capabilities that GetStreamCaps does not return with S_OK are skipped.
    if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    const bool match = type->subtype == subtype && info->bmiHeader.biWidth == width &&
                       std::abs(info->bmiHeader.biHeight) == height && UNITS / info->AvgTimePerFrame == fps;
    HRESULT hr = match ? config->SetFormat(type) : E_FAIL;
    DeleteMediaType(type);
    if (match) return hr == S_OK;
  }
  return false;
}

// Reads pbFormat as a VIDEOINFOHEADER without checking formattype or cbFormat.
inline const VIDEOINFOHEADER& VideoInfo(const AM_MEDIA_TYPE& type) {
  return *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

// Two bytes per pixel, low byte first, with rows packed and no padding. Width 4 and pixel (1, 1)
// give offset (4 + 1) * 2 = 10.
inline WORD Rgb565At(const std::vector<BYTE>& picture, LONG width, LONG x, LONG y) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 2;
  return static_cast<WORD>(picture[at] | (picture[at + 1] << 8));
}

// operator== and operator<< let EXPECT_EQ compare and print a pixel's values.
struct Yuv {
  int y, u, v;
  bool operator==(const Yuv& other) const { return y == other.y && u == other.u && v == other.v; }
};

inline std::ostream& operator<<(std::ostream& out, const Yuv& c) {
  return out << "Y" << c.y << " U" << c.u << " V" << c.v;
}

// The pixel of a packed 4:2:2 picture (byte order Y0 U Y1 V for YUY2).
inline Yuv Yuy2At(const std::vector<BYTE>& picture, LONG width, LONG x, LONG y) {
  // x & ~1 finds the pixel's pair. With width 4, pixel (3, 0) has its pair at byte 4, Y1 at byte
  // 6, and U and V at bytes 5 and 7.
  const size_t pair = (static_cast<size_t>(y) * width + (x & ~1)) * 2;
  return Yuv{picture[pair + ((x & 1) ? 2 : 0)], picture[pair + 1], picture[pair + 3]};
}

// Y plane of width * height, then a V plane, then a U plane, each a quarter of that. One chroma
// sample covers a 2 x 2 block, so (x, y) uses chroma (x / 2, y / 2).
inline Yuv Yv12At(const std::vector<BYTE>& picture, LONG width, LONG height, LONG x, LONG y) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
  return Yuv{picture[static_cast<size_t>(y) * width + x], picture[luma + luma / 4 + chroma], picture[luma + chroma]};
}

}  // namespace filtertest
