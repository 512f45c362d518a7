// CMediaType: an AM_MEDIA_TYPE owning its format block (task memory).
#include <ce/dshow_base/CMediaType.h>

#include <cstring>

// The base is zeroed first, so the FreeMediaType inside InitMediaType finds no format block or
// pUnk to free.
CMediaType::CMediaType() : AM_MEDIA_TYPE{} { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() { majortype = *majorType; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr) : CMediaType() {
  HRESULT hr = CopyMediaType(this, &type);
  if (FAILED(hr)) {
    // If the copy fails, the type is left empty and the error goes to *phr when one is given;
    // constructors can't return it.
    InitMediaType();
    if (phr != nullptr) *phr = hr;
  }
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& type) {
  Set(type);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
  Set(type);
  return *this;
}

HRESULT CMediaType::Set(const CMediaType& type) { return Set(static_cast<const AM_MEDIA_TYPE&>(type)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
  // Assigning a type to itself must stop here, because FreeMediaType would free the format block
  // before it is copied.
  if (&type == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &type);
  if (FAILED(hr)) InitMediaType();
  return hr;
}

bool CMediaType::operator==(const CMediaType& other) const {
  // Format bytes are compared only when both sizes are equal and not 0. Sample size, temporal
  // compression and pUnk are not compared.
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

// Only the major type decides validity; subtype and format may still be GUID_NULL.
BOOL CMediaType::IsValid() const { return majortype != GUID_NULL; }

// Variable-size types report 0 whatever lSampleSize holds.
ULONG CMediaType::GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

void CMediaType::SetSampleSize(ULONG size) {
  // A size of 0 means variable size; lSampleSize keeps its old value.
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  // With length 0 the old block is freed and the format is left empty, which still counts as
  // success.
  if (AllocFormatBuffer(length) == nullptr && length != 0) return FALSE;
  if (length != 0) std::memcpy(pbFormat, format, length);
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  // A block of the same size is reused and zeroed, not freed and allocated again.
  if (cbFormat == length && pbFormat != nullptr) {
    std::memset(pbFormat, 0, length);
    return pbFormat;
  }
  // Any old block is freed before the new one is allocated, so a failed allocation leaves the type
  // with no format.
  ResetFormatBuffer();
  if (length == 0) return nullptr;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, length);
  pbFormat = block;
  cbFormat = length;
  return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  // Old bytes are kept and only the new tail is zeroed: going from 8 to 12 bytes zeroes bytes 8 to
  // 11. If reallocation fails, the old block and size stay as they were.
  auto* block = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, length));
  if (block == nullptr) return nullptr;
  if (length > cbFormat) std::memset(block + cbFormat, 0, length - cbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

void CMediaType::InitMediaType() {
  // The format block and pUnk are freed first; the defaults then give a fixed size of 1 with all
  // three GUIDs null.
  FreeMediaType(*this);
  majortype = GUID_NULL;
  subtype = GUID_NULL;
  formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
  pUnk = nullptr;
}

BOOL CMediaType::IsPartiallySpecified() const {
  // A type missing any one of the three GUIDs counts as partial, so Connect enumerates types for
  // it instead of trying it directly.
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

BOOL CMediaType::MatchesPartial(const CMediaType* pattern) const {
  // GUID_NULL in the pattern matches anything. Format bytes are compared only when the pattern
  // names a format type and carries a non-empty format block.
  if (pattern->majortype != GUID_NULL && majortype != pattern->majortype) return FALSE;
  if (pattern->subtype != GUID_NULL && subtype != pattern->subtype) return FALSE;
  if (pattern->formattype != GUID_NULL) {
    if (formattype != pattern->formattype) return FALSE;
    if (pattern->cbFormat != 0 &&
        (cbFormat != pattern->cbFormat || std::memcmp(pbFormat, pattern->pbFormat, cbFormat) != 0)) {
      return FALSE;
    }
  }
  return TRUE;
}
