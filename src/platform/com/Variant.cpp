// VARIANT initialisation, copying and clearing.
#include <ce/com.h>

namespace {
// A variant of any other type is refused by VariantClear and VariantCopy with DISP_E_BADVARTYPE
// and left as it was.
bool Supported(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}
}  // namespace

void VariantInit(VARIANTARG* value) {
  if (value == nullptr) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  // The record pair clears the value union's pointer storage, so no old pointer survives a clear.
  value->record.pvRecord = nullptr;
  value->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (!Supported(value->vt)) return DISP_E_BADVARTYPE;
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // VT_DISPATCH and VT_UNKNOWN share punkVal, so one Release serves both.
      if (value->punkVal != nullptr) value->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source) {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  // Without this return, clearing the destination first would free the source's own string or
  // reference before it is copied.
  if (destination == source) return S_OK;
  if (!Supported(source->vt)) return DISP_E_BADVARTYPE;
  // The destination is emptied before the copy. If the string allocation then fails, it stays
  // VT_EMPTY and E_OUTOFMEMORY is returned.
  HRESULT hr = VariantClear(destination);
  if (FAILED(hr)) return hr;
  VARIANT copy = *source;
  if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
    // The length comes from the header, so embedded zero characters are copied too.
    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr) {
    // The copy holds the same interface pointer, so the source's count is raised once for it.
    source->punkVal->AddRef();
  }
  *destination = copy;
  return S_OK;
}
