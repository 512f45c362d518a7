// Registers the platform's own DirectShow classes for CoCreateInstance at start-up.
#include "CaptureGraphBuilder.h"
#include "FilterGraph.h"

#include <ce/dshow_base/CBaseAllocator.h>

namespace {

struct BuiltinClasses {
  BuiltinClasses() {
    ce::RegisterComClass(CLSID_FilterGraph, &ce::FilterGraph::Create);
    ce::RegisterComClass(CLSID_CaptureGraphBuilder, &ce::CaptureGraphBuilder::Create);
    // Both capture-builder class ids are served by the same factory.
    ce::RegisterComClass(CLSID_CaptureGraphBuilder2, &ce::CaptureGraphBuilder::Create);
    ce::RegisterComClass(CLSID_MemoryAllocator, &ce::CreateComInstance<&CMemAllocator::CreateInstance>);
  }
};

// A namespace-scope object whose constructor runs while this file's statics are initialized, so
// these registrations happen without any explicit call from elsewhere.
const BuiltinClasses g_builtinClasses;

}  // namespace
