// The GPS panel: five titled values of the chosen GPS source in a black box blended onto the
// picture, and the GPS sources' start and stop around a recording.
#include "GpsPanel.h"

#include <Config.h>
#include <GpsComListener.h>
#include <GpsListener.h>
#include <Language.h>
#include <Log.h>
#include <Util.h>
#include <ce/kernel.h>
#include <ce/screen.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

HFONT gpsFont = nullptr;
HDC gpsBitmapContext = nullptr;
HBITMAP gpsBitmap = nullptr;
int gpsBitmapWidth = 0;
int gpsBitmapHeight = 0;

namespace {

// 4 × the border in effect when the first panel bitmap of the process was made; -1 until then.
int widthReserve = -1;
// "USR/GPS/Display.transparency", read at the first panel drawn.
bool opacityRead = false;
int opacity = 150;

// Each panel text holds at most this many characters; what does not fit is left off.
constexpr size_t kPanelTextLength = 255;
// A formatted value holds at most this many characters.
constexpr size_t kValueLength = 31;

struct PanelItem {
  const char* key;
  const wchar_t* title;
  const wchar_t* format;
  const wchar_t* separators;
};

const PanelItem kItems[] = {
    {"Speed", L"speed", L"%.1f %s", L"0"},
    {"TripTime", L"trip time", L"%d:%02d:%02d", L"0"},
    {"Distance", L"distance", L"%.1f %s", L"0"},
    {"AvgSpeed", L"avg. speed", L"%.0f %s", L"0"},
    {"Satellites", L"satellites", L"%d", L"1"},
};

std::wstring Translate(const std::string& key, const wchar_t* defaultText) {
  return Language::GetInstance()->Translate(key, defaultText);
}

// Layout numbers from a translation (separators, border, spacing) are kept to this: more blank
// lines than a panel text holds show nothing more, and a wider margin would only push the panel off
// the screen, while the sums of the layout stay far from overflowing.
constexpr int kMaxLayoutNumber = 255;
// The largest panel font: nine lines of it are already taller than any screen.
constexpr int kMaxFontSize = 200;

// A layout number of the panel's translations, read by its leading digits, within 0..255.
int TranslatedNumber(const std::string& key, const wchar_t* defaultText, int defaultValue) {
  const int value = Util::StringUtil::sp(Util::ApiStringToCp1251(Translate(key, defaultText)), defaultValue);
  return std::clamp(value, 0, kMaxLayoutNumber);
}

// The panel's measures (the font size, the border and the spacing, of the settings and the
// translations) are pixels of the 480-pixel screen, whose layout scale (its smaller side / 240) is
// 2; they grow with the scale beyond it, as the system font and the buttons do. A smaller screen
// keeps the font, which is not read from the driver's seat any smaller, and halves the border and
// the spacing, so that the panel stays clear of the buttons on a screen 240 pixels wide.
int ScaledFontSize(int size) { return size * std::max(ce::screen::GetMetricScale(), 2) / 2; }
int ScaledSpace(int pixels) { return pixels * ce::screen::GetMetricScale() / 2; }

// Appends to a panel text, leaving off what passes its limit.
void Append(std::wstring& text, const std::wstring& more) {
  if (text.size() < kPanelTextLength)
    text.append(more, 0, std::min(more.size(), kPanelTextLength - text.size()));
}

void AppendBreaks(std::wstring& text, int count) {
  if (count > 0 && text.size() < kPanelTextLength)
    text.append(std::min<size_t>(static_cast<size_t>(count), kPanelTextLength - text.size()), L'\n');
}

// Reads the digits of a width or a precision at i (saturating); true when the number fits a
// value: no conversion may ask for more than the value's buffer holds.
bool ReadBound(const std::wstring& format, size_t& i) {
  size_t n = 0;
  for (; i < format.size() && std::iswdigit(format[i]); ++i) {
    if (n <= kValueLength) n = n * 10 + static_cast<size_t>(format[i] - L'0');
  }
  return n <= kValueLength;
}

// The kinds of argument a format's conversions take, in order: 'i' integer, 'f' double, 's' wide
// string; '?' for a conversion the panel never passes (a length modifier, '*', %n, %S, %p ...)
// or one whose width or precision passes a value's length.
std::string ArgumentKinds(const std::wstring& format) {
  std::string kinds;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (++i < format.size() && format[i] == L'%') continue;
    while (i < format.size() && format[i] && std::wcschr(L"-+ #0", format[i])) ++i;
    bool bounded = ReadBound(format, i);
    if (i < format.size() && format[i] == L'.') bounded = ReadBound(format, ++i) && bounded;
    const wchar_t c = i < format.size() ? format[i] : L'\0';
    if (!bounded) kinds += '?';
    else if (c && std::wcschr(L"diuxXoc", c)) kinds += 'i';
    else if (c && std::wcschr(L"fFeEgGaA", c)) kinds += 'f';
    else if (c == L's') kinds += 's';
    else kinds += '?';
  }
  return kinds;
}

// The translated format when its conversions take the item's arguments (the first ones, or all),
// else the item's own format: a translation file is no licence to read past the arguments.
const wchar_t* UsableFormat(const std::wstring& translated, const wchar_t* own) {
  const std::string wanted = ArgumentKinds(own);
  const std::string kinds = ArgumentKinds(translated);
  const bool fits = kinds.size() <= wanted.size() && wanted.compare(0, kinds.size(), kinds) == 0;
  return fits ? translated.c_str() : own;
}

// The value of item i of the source, in the item's translated format.
std::wstring FormatValue(size_t i, const std::wstring& translated, GpsSource& source, int tripSeconds) {
  const std::wstring format = UsableFormat(translated, kItems[i].format);
  wchar_t text[kValueLength + 1] = L"";
  switch (i) {
    case 0:
      _snwprintf(text, kValueLength + 1, format.c_str(), static_cast<double>(source.GetSpeed()),
                 source.GetSpeedUnit().c_str());
      break;
    case 1:
      _snwprintf(text, kValueLength + 1, format.c_str(), tripSeconds / 3600, (tripSeconds / 60) % 60,
                 tripSeconds % 60);
      break;
    case 2:
      _snwprintf(text, kValueLength + 1, format.c_str(), static_cast<double>(source.GetDistance()),
                 source.GetDistanceUnit().c_str());
      break;
    case 3:
      _snwprintf(text, kValueLength + 1, format.c_str(),
                 static_cast<double>(source.GetAverageSpeed()), source.GetSpeedUnit().c_str());
      break;
    default:
      _snwprintf(text, kValueLength + 1, format.c_str(), static_cast<int>(source.GetSatellites()));
      break;
  }
  return text;
}

// The GPS source the panel shows: "USR/GPS.api" chooses between the two.
GpsSource* ChosenSource() {
  if (GetConfigValue("USR/GPS.api", false)) return GpsListener::instance();
  return GpsComListener::instance();
}

}  // namespace

void EnableGPS() {
  if (!GetConfigValue("USR/GPS.enable", false)) return;
  if (GetConfigValue("USR/GPS.api", false)) {
    if (!CHECK(!GpsListener::instance())) return;
    GpsListener::create();
  }
  if (GetConfigValue("USR/GPS.com", false)) {
    if (!CHECK(!GpsComListener::instance())) return;
    const int baudRate = GetConfigValue("USR/GPS/Settings.baudrate", 4800);
    const std::string port = GetConfigValue("USR/GPS/Settings.port", kDefaultGpsPort);
    GpsComListener::create(port, baudRate);
  }
  CreateGPSFont();
}

void DisableGPS() {
  if (GpsListener::instance()) GpsListener::terminate();
  if (GpsComListener::instance()) GpsComListener::terminate();
  if (gpsBitmapContext) {
    CHECK_API(DeleteDC(gpsBitmapContext));
    gpsBitmapContext = nullptr;
  }
  if (gpsBitmap) {
    CHECK_API(DeleteObject(gpsBitmap));
    gpsBitmap = nullptr;
    gpsBitmapWidth = 0;
    gpsBitmapHeight = 0;
  }
}

LOGFONT GetGPSLogFont() {
  LOGFONT font{};
  font.lfHeight = ScaledFontSize(std::clamp(GetConfigValue("USR/GPS/Font.size", 15), 0, kMaxFontSize));
  font.lfWeight = GetConfigValue("USR/GPS/Font.bold", true) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = GetConfigValue("USR/GPS/Font.italic", false) ? 1 : 0;
  font.lfUnderline = GetConfigValue("USR/GPS/Font.underline", false) ? 1 : 0;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfQuality = GetConfigValue("USR/GPS/Font.cleartype", true) ? CLEARTYPE_QUALITY : DEFAULT_QUALITY;
  const std::wstring face = Util::Utf8ToApiString(GetConfigValue("USR/GPS/Font.face", "Courier"));
  const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::wmemcpy(font.lfFaceName, face.data(), length);
  font.lfFaceName[length] = L'\0';
  return font;
}

void CreateGPSFont() {
  if (gpsFont) return;
  const LOGFONT font = GetGPSLogFont();
  gpsFont = CreateFontIndirect(&font);
  CHECK_API(gpsFont);
}

void UpdateGPSDistance() {
  if (GpsSource* source = ChosenSource()) source->UpdateDistance();
}

void DrawGPS(HDC hdc) {
  GpsSource* source = ChosenSource();
  if (!source) return;
  source->UpdateDistance();
  const int tripSeconds = static_cast<int>(source->GetTripTime());

  std::wstring titles;
  std::wstring values;
  if (source->IsConnected()) {
    const std::wstring noData = Translate("GPSSettings/Formats/NoData", L"-");
    for (size_t i = 0; i < std::size(kItems); ++i) {
      const PanelItem& item = kItems[i];
      const std::string prefix = std::string("GPSSettings/Formats/") + item.key;
      const int breaks = TranslatedNumber(prefix + ".separators", item.separators, 0) + (i > 0 ? 1 : 0);
      AppendBreaks(values, breaks);
      AppendBreaks(titles, breaks);
      Append(titles, Translate(prefix + ".title", item.title));
      if (source->HasFix())
        Append(values, FormatValue(i, Translate(prefix + ".format", item.format), *source, tripSeconds));
      else
        Append(values, noData);
    }
  } else {
    Append(titles, Translate("GPSSettings/Formats/NoConnection", L"GPS not connected"));
  }
  const wchar_t* gpsTitles = titles.c_str();
  const wchar_t* gpsValues = values.c_str();

  const UINT align = DT_EXPANDTABS;
  RECT titlesRect = {0, 0, 0, 0};
  RECT valuesRect = {0, 0, 0, 0};
  {
    const HGDIOBJ previousFont = gpsFont ? SelectObject(hdc, gpsFont) : nullptr;
    CHECK_API(DrawText(hdc, gpsTitles, -1, &titlesRect, align | DT_CALCRECT));
    if (!values.empty()) CHECK_API(DrawText(hdc, gpsValues, -1, &valuesRect, align | DT_CALCRECT));
    if (previousFont) SelectObject(hdc, previousFont);
  }

  const int borderSize = ScaledSpace(TranslatedNumber("GPSSettings/Formats.border", L"10", 10));
  const int spacing = values.empty() ? 0 : ScaledSpace(TranslatedNumber("GPSSettings/Formats.spacing", L"10", 10));

  int width = titlesRect.right + valuesRect.right + spacing;
  if (borderSize > 0) width = (width + borderSize - 1) / borderSize * borderSize;
  const RECT fullRect = {0, 0, width + 2 * borderSize,
                         std::max(titlesRect.bottom, valuesRect.bottom) + 2 * borderSize};
  titlesRect.left += borderSize;
  titlesRect.right += borderSize;
  titlesRect.top += borderSize;
  titlesRect.bottom += borderSize;
  valuesRect = {titlesRect.right + spacing, titlesRect.top, fullRect.right, titlesRect.bottom};

  // Made only when too small, never shrunk, so that a wider value does not remake it every second.
  if (!gpsBitmap || !gpsBitmapContext || gpsBitmapWidth < fullRect.right ||
      gpsBitmapHeight < fullRect.bottom) {
    if (widthReserve < 0) widthReserve = 4 * borderSize;
    gpsBitmapWidth = fullRect.right + widthReserve;
    gpsBitmapHeight = fullRect.bottom;
    if (gpsBitmapContext) {
      CHECK_API(DeleteDC(gpsBitmapContext));
      gpsBitmapContext = nullptr;
    }
    gpsBitmapContext = CreateCompatibleDC(hdc);
    CHECK_API(gpsBitmapContext);
    if (gpsBitmap) {
      CHECK_API(DeleteObject(gpsBitmap));
      gpsBitmap = nullptr;
    }
    gpsBitmap = CreateCompatibleBitmap(hdc, gpsBitmapWidth, gpsBitmapHeight);
    CHECK_API(gpsBitmap);
    if (gpsBitmapContext && gpsBitmap) SelectObject(gpsBitmapContext, gpsBitmap);
  }

  if (gpsFont) SelectObject(gpsBitmapContext, gpsFont);
  SetTextColor(gpsBitmapContext, RGB(255, 255, 255));
  SetBkMode(gpsBitmapContext, TRANSPARENT);
  CHECK_API(PatBlt(gpsBitmapContext, 0, 0, fullRect.right - fullRect.left, fullRect.bottom - fullRect.top, BLACKNESS));
  CHECK_API(DrawText(gpsBitmapContext, gpsTitles, -1, &titlesRect, align));
  if (!values.empty()) CHECK_API(DrawText(gpsBitmapContext, gpsValues, -1, &valuesRect, align));

  if (!opacityRead) {
    opacity = GetConfigValue("USR/GPS/Display.transparency", 150);
    opacityRead = true;
  }
  const BYTE alpha = static_cast<BYTE>(std::clamp(opacity, 0, 255));
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, 0};
  if (opacity == 255) {
    CHECK_API(BitBlt(hdc, borderSize, borderSize, fullRect.right - fullRect.left, fullRect.bottom - fullRect.top, gpsBitmapContext, fullRect.left, fullRect.top, SRCCOPY));
  } else {
    CHECK_API(AlphaBlend(hdc, borderSize, borderSize, fullRect.right - fullRect.left, fullRect.bottom - fullRect.top, gpsBitmapContext, fullRect.left, fullRect.top, fullRect.right - fullRect.left, fullRect.bottom - fullRect.top, blend));
  }
}

namespace GpsPanelTesting {
void Reset() {
  if (gpsBitmapContext) DeleteDC(gpsBitmapContext);
  if (gpsBitmap) DeleteObject(gpsBitmap);
  if (gpsFont) DeleteObject(gpsFont);
  gpsBitmapContext = nullptr;
  gpsBitmap = nullptr;
  gpsFont = nullptr;
  gpsBitmapWidth = 0;
  gpsBitmapHeight = 0;
  widthReserve = -1;
  opacityRead = false;
  opacity = 150;
}
}  // namespace GpsPanelTesting
