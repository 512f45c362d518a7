// Registers the platform filters with the filter class registry at start-up.
#include "CColourConverter.h"
#include "CMjpegDecompressor.h"
#include "CVideoCaptureFilter.h"

namespace {

struct PlatformFilters {
  PlatformFilters() {
    // A source is never tried by intelligent connect.
    ce::RegisterFilterClass(CLSID_VideoCapture, L"Video Capture", MERIT_DO_NOT_USE,
                            &ce::CreateComInstance<&ce::CVideoCaptureFilter::CreateInstance>);
    ce::RegisterFilterClass(CLSID_Colour, L"Colour Converter", MERIT_NORMAL,
                            &ce::CreateComInstance<&ce::CColourConverter::CreateInstance>);
    ce::RegisterFilterClass(CLSID_MjpegDec, L"MJPEG Decompressor", MERIT_NORMAL,
                            &ce::CreateComInstance<&ce::CMjpegDecompressor::CreateInstance>);
  }
};

const PlatformFilters g_platformFilters;

}  // namespace
