// The sample grabber: the in-place transform between the video source and the capture writer
// that turns each frame to the display's orientation (flip and aspect fix included) in the
// sample's own buffer and hands the sample to a callback, the preview tap. It also steers the
// media type negotiation: its input pin proposes, and accepts only, the accepted media type.
#pragma once

#include <ce/dshow_base.h>

#include <atomic>

#include "AutoRotator.h"

// {2FA4F053-6D60-4CB0-9503-8E89234F3F73}
DEFINE_GUID(CLSID_SampleGrabber, 0x2FA4F053, 0x6D60, 0x4CB0, 0x95, 0x03, 0x8E, 0x89, 0x23, 0x4F, 0x3F, 0x73);
// {6B652FFF-11FE-4FCE-92AD-0266B5D7C78F}
DEFINE_GUID(IID_ISampleGrabberControl, 0x6B652FFF, 0x11FE, 0x4FCE, 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7,
            0x8F);

// Runs on the streaming thread inside the grabber's lock, with the sample's times moved by the
// segment start. S_OK lets the sample go on downstream, S_FALSE drops it (and is returned
// upstream), an error goes upstream. typeChanged: the input type changed since the last call.
typedef HRESULT (*SampleCallback)(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                  bool typeChanged);

struct ISampleGrabberControl : IUnknown {
  CE_COM_INTERFACE(IID_ISampleGrabberControl, IUnknown);
  // Whether frames are turned at all (the graph code turns only camera frames). Before running.
  STDMETHOD(SetAutorotation)(bool on) PURE;
  // A copy of the type becomes the accepted type; null accepts everything. The flag is unused.
  STDMETHOD(SetAcceptedMediaType)(const AM_MEDIA_TYPE* type, bool flag) PURE;
  // A copy of the accepted type (free it with FreeMediaType).
  STDMETHOD(GetAcceptedMediaType)(AM_MEDIA_TYPE* type) PURE;
  // The input pin's connection type (free it with FreeMediaType); VFW_E_NOT_CONNECTED.
  STDMETHOD(GetConnectedMediaType)(AM_MEDIA_TYPE* type) PURE;
  // Null removes the callback.
  STDMETHOD(SetCallback)(SampleCallback callback) PURE;
  // Not provided: E_NOTIMPL.
  STDMETHOD(SetDeliveryBuffer)(ALLOCATOR_PROPERTIES props, BYTE* buffer) PURE;
};

class CSampleGrabber;

class SampleGrabberInputPin : public CTransInPlaceInputPin {
 public:
  SampleGrabberInputPin(CSampleGrabber* filter, HRESULT* phr);

  // Position 0 is a copy of the accepted type.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  // The downstream pin's types when the output is connected, otherwise the accepted type.
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  // Marks the type change for the next callback.
  HRESULT SetMediaType(const CMediaType* type) override;

  // Set by SetMediaType (connection, control thread); read and cleared by the transform
  // (streaming thread) after the next callback.
  std::atomic<bool> typeChanged{false};

 private:
  CSampleGrabber* m_pGrabber;
};

class CSampleGrabber : public CTransInPlaceFilter, public ISampleGrabberControl {
 public:
  CSampleGrabber(LPUNKNOWN outer, HRESULT* phr);
  ~CSampleGrabber() override;

  DECLARE_IUNKNOWN
  // Adds ISampleGrabberControl.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Compares with the accepted type up to its first null GUID, which accepts everything after.
  HRESULT CheckInputType(const CMediaType* pmt) override;
  // Timed per sample. Samples of other streams pass; a frame goes through Transform, which
  // decides whether it is delivered.
  HRESULT Receive(IMediaSample* pSample) override;
  // Turns the frame in place when needed, then the callback.
  HRESULT Transform(IMediaSample* pMediaSample) override;

  STDMETHODIMP SetAutorotation(bool on) override;
  STDMETHODIMP SetAcceptedMediaType(const AM_MEDIA_TYPE* type, bool flag) override;
  STDMETHODIMP GetAcceptedMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetCallback(SampleCallback callback) override;
  STDMETHODIMP SetDeliveryBuffer(ALLOCATOR_PROPERTIES props, BYTE* buffer) override;

 private:
  friend class SampleGrabberInputPin;
  SampleGrabberInputPin* GrabberInput() const { return static_cast<SampleGrabberInputPin*>(m_pInput); }
  // Turns the picture in the sample's buffer; E_FAIL for a subtype that cannot be turned.
  HRESULT RotateFrame(IMediaSample* sample, const CMediaType& type);

  // Recursive. Held for the whole transform of a sample including the callback (streaming
  // thread), and by the type check and the control operations (control thread); the callback
  // may take it again through GetAcceptedMediaType. Guards m_mtAccept, m_callback and rotator.
  CCritSec m_Lock;
  CMediaType m_mtAccept;
  SampleCallback m_callback = nullptr;
  AutoRotator rotator;
  // Written before the graph runs (control thread), read by the transform.
  std::atomic<bool> m_autorotation{true};
};

// A new grabber's control interface with one reference, or null.
ISampleGrabberControl* CreateSampleGrabber();
