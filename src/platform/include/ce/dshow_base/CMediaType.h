// CMediaType: an AM_MEDIA_TYPE that owns its format block.
#pragma once

#include <ce/dshow.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& type, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const CMediaType& type);
  CMediaType& operator=(const AM_MEDIA_TYPE& type);
  // Equal major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  HRESULT Set(const CMediaType& type);
  HRESULT Set(const AM_MEDIA_TYPE& type);
  // False for a freshly made type (null major type).
  BOOL IsValid() const;

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* type) { majortype = *type; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const;
  void SetSampleSize(ULONG size);
  void SetVariableSize();
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  ULONG FormatLength() const { return cbFormat; }
  BYTE* Format() const { return pbFormat; }
  // Copies the block; FALSE when it cannot be allocated.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // A zeroed block of the length (the old one is freed); null when it cannot be allocated.
  BYTE* AllocFormatBuffer(ULONG length);
  // Grows or shrinks the block keeping its bytes; null when it cannot be allocated.
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  // Back to the state of a fresh type: no GUIDs, fixed-size samples of 1 byte, no format.
  void InitMediaType();

  // Some of the major type, subtype and format type are null: the type is a pattern.
  BOOL IsPartiallySpecified() const;
  // This type fits the pattern: every non-null GUID of the pattern matches (and the format
  // bytes when the pattern has a format type and a block).
  BOOL MatchesPartial(const CMediaType* pattern) const;
};
