// CSource: the pin table of a source filter.
#include <ce/dshow_base/CSource.h>

#include <new>

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID classId, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, classId, phr) {}

CSource::~CSource() {
  // Each stream removes itself from the table in its destructor.
  while (m_iPins != 0) delete m_paStreams[m_iPins - 1];
  delete[] m_paStreams;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= m_iPins) return nullptr;
  return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* stream) {
  CAutoLock lock(&m_cStateLock);
  // The array grows by exactly one slot per call, and the same stream can be added twice.
  auto** grown = new (std::nothrow) CSourceStream*[m_iPins + 1];
  if (grown == nullptr) return E_OUTOFMEMORY;
  for (int i = 0; i < m_iPins; ++i) grown[i] = m_paStreams[i];
  grown[m_iPins] = stream;
  delete[] m_paStreams;
  m_paStreams = grown;
  ++m_iPins;
  // The pin version changes so that a pin enumerator can see the pin set has changed.
  IncrementPinVersion();
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    if (m_paStreams[i] != stream) continue;
    // Later entries shift down, so pin numbers stay in order.
    for (int j = i + 1; j < m_iPins; ++j) m_paStreams[j - 1] = m_paStreams[j];
    --m_iPins;
    if (m_iPins == 0) {
      // An empty table frees its array, leaving m_paStreams null while m_iPins is zero.
      delete[] m_paStreams;
      m_paStreams = nullptr;
    }
    IncrementPinVersion();
    return S_OK;
  }
  // S_FALSE means the stream was not in the table; only its first entry is ever removed.
  return S_FALSE;
}

int CSource::FindPinNumber(IPin* pin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    // Compared as IPin pointers, so the caller must pass the stream's IPin pointer.
    if (static_cast<IPin*>(m_paStreams[i]) == pin) return i;
  }
  return -1;
}
