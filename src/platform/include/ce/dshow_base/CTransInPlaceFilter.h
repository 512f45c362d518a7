// CTransInPlaceFilter: a transform that changes each sample in its own buffer and passes the
// same sample on, sharing one allocator between its upstream and downstream connections.
#pragma once

#include <ce/dshow_base/CTransformFilter.h>

class CTransInPlaceFilter;

// Allocator pass-through: the input pin offers the downstream pin's allocator once the output is
// connected, and an allocator the upstream pin picks is handed on downstream, so that both sides
// use one allocator and no sample is copied. When the two sides cannot agree, samples are copied.
class CTransInPlaceInputPin : public CTransformInputPin {
 public:
  CTransInPlaceInputPin(LPCTSTR objectName, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName);

  // The downstream pin's types when the output is connected; VFW_E_NOT_CONNECTED otherwise.
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  // The filter's CheckInputType, and the downstream pin's QueryAccept when connected.
  HRESULT CheckMediaType(const CMediaType* type) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  BOOL ReadOnly() const { return m_bReadOnly; }

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
 public:
  CTransInPlaceOutputPin(LPCTSTR objectName, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName);

  // The upstream pin's types when the input is connected; VFW_E_NOT_CONNECTED otherwise.
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  // The filter's CheckInputType and the type of the input connection (the type never changes
  // across the filter).
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Hands the input side's allocator downstream when it has one.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  // Uses this allocator from now on (one reference taken).
  void SetAllocator(IMemAllocator* allocator);

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
 public:
  // modifiesData: the transform writes into the sample (a read-only sample is then copied).
  CTransInPlaceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID classId, HRESULT* phr, bool modifiesData = true);

  // Makes the pins (input "Input", output "Output") unless the derived class made them.
  CBasePin* GetPin(int n) override;
  // The output type always equals the input type: never asked.
  HRESULT GetMediaType(int position, CMediaType* type) override { return E_UNEXPECTED; }
  // The sizes of the upstream allocator, at least one buffer of one byte.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override { return S_OK; }

  // Transforms the sample in place and delivers it; Transform S_FALSE drops it.
  HRESULT Receive(IMediaSample* sample) override;
  virtual HRESULT Transform(IMediaSample* sample) = 0;

  CTransInPlaceInputPin* InputPin() const { return static_cast<CTransInPlaceInputPin*>(m_pInput); }
  CTransInPlaceOutputPin* OutputPin() const { return static_cast<CTransInPlaceOutputPin*>(m_pOutput); }

 protected:
  // A copy of the sample in a buffer of the output allocator, or null.
  IMediaSample* Copy(IMediaSample* source);
  BOOL UsingDifferentAllocators() const;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override { return E_UNEXPECTED; }

  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;
  bool m_bModifiesData;
};
