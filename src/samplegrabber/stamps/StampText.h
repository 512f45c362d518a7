// The data stamp's text (date and time, speed, position) rebuilt at most once per second from the
// active GPS source, and the making of the data and site stamps for a capture file.
#pragma once

#include <ce/types.h>

#include <memory>
#include <string>

#include "Watermark.h"

class GpsSource;

// The stamp switches, read once when the capture writer is built for a routine.
struct StampSwitches {
  bool dateTime = true;   // "USR/Application/Stamp.dateTime"
  bool speed = true;      // "USR/Application/Stamp.speed"
  bool position = true;   // "USR/Application/Stamp.position"
  bool gpsTime = false;   // "USR/GPS.getTime" and "USR/GPS.api"
  bool gpsEnable = false; // "USR/GPS.enable"

  static StampSwitches FromSettings();
};

class StampText {
 public:
  // The source for a value of "USR/GPS.api": true the GPS intermediate driver source, false the
  // NMEA source; null when that source does not exist.
  using SourceChooser = GpsSource* (*)(bool api);
  static GpsSource* InstanceFor(bool api);

  explicit StampText(const StampSwitches& switches, SourceChooser chooser = &InstanceFor);

  // The source chosen by "USR/GPS.api" as it reads now (default false, as everywhere), or null.
  GpsSource* ActiveSource() const;
  // Date line, speed line and the two position lines; the last three only with an active source.
  int DataStampLines() const;
  // The data stamp for a picture width, null when it would have no line; its text comes with the
  // next Update. The site stamp, bottom-aligned, carries the translated site text.
  std::unique_ptr<Watermark> CreateDataStamp(int pictureWidth) const;
  static std::unique_ptr<Watermark> CreateSiteStamp(int pictureWidth);

  // The capture writer's UpdateStampText, for every sample that passes pacing: renders the text of
  // the current time into the data stamp at most once per second. A stamp that shows no text yet
  // (made anew for a file after a pause) gets it at once, so no frame goes out without its date.
  void Update(Watermark* dataStamp);

  // The text for a UTC file time: lines joined by '\n'.
  std::wstring BuildText(ULONGLONG now) const;

  // The minutes of a "USR/GPS/Settings.timeZone" text: an optional sign, then the leading digits
  // ("+180", "-720", "0"); anything else reads 0.
  static int ParseZoneMinutes(const std::string& text);
  // " (GMT+3:00)", " (GMT-0:30)": the sign is the sign of the minutes.
  static std::wstring ZoneSuffix(int minutes);

  const StampSwitches& Switches() const { return switches; }

 private:
  StampSwitches switches;
  SourceChooser chooser;
  // UTC file time of the last refresh. Used by the streaming thread only.
  ULONGLONG stampTime = 0;
};
