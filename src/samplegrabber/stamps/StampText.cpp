// The data stamp's text from the clock and the active GPS source; the two stamps of a capture file.
#include "StampText.h"

#include <Config.h>
#include <GpsComListener.h>
#include <GpsListener.h>
#include <GpsSource.h>
#include <Language.h>
#include <ce/com.h>
#include <ce/kernel.h>

#include <cwchar>

namespace {

constexpr ULONGLONG kRefreshPeriod = 10000000;  // one second in file-time units
constexpr size_t kTextLimit = 1023;             // the text buffer holds 1,024 wide characters
constexpr int kMinutesPerDay = 1440;
// "USR/GPS.api" has one default everywhere: the NMEA source.
constexpr bool kDefaultGpsApi = false;

// DrawText formats of the two stamps.
constexpr UINT kDataStampFormat = DT_EXPANDTABS;
constexpr UINT kSiteStampFormat = DT_EXPANDTABS | DT_BOTTOM;

std::wstring DateLine(const SYSTEMTIME& t) {
  wchar_t line[64];
  std::swprintf(line, 64, L"%02d.%02d.%04d %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour,
                t.wMinute, t.wSecond);
  return line;
}

std::wstring LocalDateLine(ULONGLONG now) {
  const FILETIME utc{DWORD(now), DWORD(now >> 32)};
  FILETIME local{};
  SYSTEMTIME t{};
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &t);
  return DateLine(t);
}

// The receiver's UTC time shifted by the configured zone, with the zone suffix.
std::wstring GpsDateLine(GpsSource* source) {
  SYSTEMTIME t{};
  source->GetTime(&t);
  const int minutes =
      StampText::ParseZoneMinutes(GetConfigValue("USR/GPS/Settings.timeZone", "0"));
  DOUBLE date = 0;
  if (SystemTimeToVariantTime(&t, &date)) {
    VariantTimeToSystemTime(date + double(minutes) / kMinutesPerDay, &t);
  }
  return DateLine(t) + StampText::ZoneSuffix(minutes);
}

// Translated once per run and kept.
const std::wstring& LongitudeLabel() {
  static const std::wstring label =
      Language::GetInstance()->Translate("GPSSettings/LongitudeShort", L"lon");
  return label;
}
const std::wstring& LatitudeLabel() {
  static const std::wstring label =
      Language::GetInstance()->Translate("GPSSettings/LatitudeShort", L"lat");
  return label;
}

void AppendLine(std::wstring& text, const std::wstring& line) {
  if (!text.empty()) text += L'\n';
  text += line;
}

}  // namespace

StampSwitches StampSwitches::FromSettings() {
  StampSwitches s;
  s.dateTime = GetConfigValue("USR/Application/Stamp.dateTime", true);
  s.speed = GetConfigValue("USR/Application/Stamp.speed", true);
  s.position = GetConfigValue("USR/Application/Stamp.position", true);
  s.gpsTime =
      GetConfigValue("USR/GPS.getTime", false) && GetConfigValue("USR/GPS.api", kDefaultGpsApi);
  s.gpsEnable = GetConfigValue("USR/GPS.enable", false);
  return s;
}

GpsSource* StampText::InstanceFor(bool api) {
  if (api) return GpsListener::instance();
  return GpsComListener::instance();
}

StampText::StampText(const StampSwitches& switches_, SourceChooser chooser_)
    : switches(switches_), chooser(chooser_ ? chooser_ : &InstanceFor) {}

GpsSource* StampText::ActiveSource() const {
  return chooser(GetConfigValue("USR/GPS.api", kDefaultGpsApi));
}

int StampText::DataStampLines() const {
  int lines = switches.dateTime ? 1 : 0;
  if (ActiveSource()) lines += (switches.speed ? 1 : 0) + (switches.position ? 2 : 0);
  return lines;
}

std::unique_ptr<Watermark> StampText::CreateDataStamp(int pictureWidth) const {
  const int lines = DataStampLines();
  if (lines == 0) return nullptr;
  return std::make_unique<Watermark>(pictureWidth, Watermark::kLineHeight * lines,
                                     kDataStampFormat);
}

std::unique_ptr<Watermark> StampText::CreateSiteStamp(int pictureWidth) {
  auto stamp =
      std::make_unique<Watermark>(pictureWidth, Watermark::kLineHeight, kSiteStampFormat);
  stamp->SetText(Language::GetInstance()->Translate("AboutMenu/Site", L"Trovena"));
  return stamp;
}

void StampText::Update(Watermark* dataStamp) {
  if (!dataStamp) return;
  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  const ULONGLONG now = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // Unsigned: a clock set back also refreshes.
  if (dataStamp->HasText() && now - stampTime < kRefreshPeriod) return;
  stampTime = now;
  dataStamp->SetText(BuildText(now));
}

std::wstring StampText::BuildText(ULONGLONG now) const {
  // The local clock unless a source with a fix gives the GPS time: without a source, or before
  // its fix, the frame still carries its time.
  std::wstring date;
  if (switches.dateTime) date = LocalDateLine(now);

  std::wstring gpsLines;
  if (GpsSource* source = ActiveSource()) {
    if (source->HasFix()) {
      if (switches.dateTime && switches.gpsTime) date = GpsDateLine(source);
      wchar_t line[kTextLimit + 1];
      if (switches.speed) {
        std::swprintf(line, kTextLimit + 1, L"%.1f %ls", double(source->GetSpeed()),
                      source->GetSpeedUnit().c_str());
        AppendLine(gpsLines, line);
      }
      if (switches.position) {
        std::swprintf(line, kTextLimit + 1, L"%ls: %.6f\n%ls: %.6f", LongitudeLabel().c_str(),
                      source->GetLongitude(), LatitudeLabel().c_str(), source->GetLatitude());
        AppendLine(gpsLines, line);
      }
    }
  }

  std::wstring text = date;
  if (!gpsLines.empty()) AppendLine(text, gpsLines);
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  return text;
}

int StampText::ParseZoneMinutes(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  // Zones lie within a day or two; more digits than that only must not overflow.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 100000) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::wstring StampText::ZoneSuffix(int minutes) {
  const int magnitude = minutes < 0 ? -minutes : minutes;
  wchar_t suffix[32];
  std::swprintf(suffix, 32, L" (GMT%lc%d:%02d)", minutes < 0 ? L'-' : L'+', magnitude / 60,
                magnitude % 60);
  return suffix;
}
