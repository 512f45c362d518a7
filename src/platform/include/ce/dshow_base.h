// DirectShow base classes of the platform layer: what filters are written on.
#pragma once

#include <ce/dshow.h>
#include <ce/dshow_base/CAMEvent.h>
#include <ce/dshow_base/CAMThread.h>
#include <ce/dshow_base/CBaseAllocator.h>
#include <ce/dshow_base/CBaseFilter.h>
#include <ce/dshow_base/CBaseInputPin.h>
#include <ce/dshow_base/CBaseOutputPin.h>
#include <ce/dshow_base/CBasePin.h>
#include <ce/dshow_base/CCritSec.h>
#include <ce/dshow_base/CMediaPosition.h>
#include <ce/dshow_base/CMediaSample.h>
#include <ce/dshow_base/CMediaType.h>
#include <ce/dshow_base/CPinCategory.h>
#include <ce/dshow_base/CRefTime.h>
#include <ce/dshow_base/CSource.h>
#include <ce/dshow_base/CTransInPlaceFilter.h>
#include <ce/dshow_base/CTransformFilter.h>
#include <ce/dshow_base/CUnknown.h>
