#include "copies.h"
#include "qmi_util.h"

namespace {

// The value's bytes, read whole: the size is asked first and asked again if
// the value grew in between. False when the key or the value is absent or
// cannot be read; an empty value reads as present with no bytes.
bool ReadValue(HKEY root, const char* keyPath, const char* name, BYTE*& data, DWORD& size) {
    data = nullptr;
    size = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    bool found = false;
    for (int attempt = 0; attempt < 4 && !found; ++attempt) {
        DWORD needed = 0;
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &needed) != ERROR_SUCCESS) break;
        if (needed == 0) {
            found = true;
            break;
        }
        auto* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, needed));
        if (block == nullptr) break;
        DWORD got = needed;
        const LONG status = RegQueryValueExA(key, name, nullptr, nullptr, block, &got);
        if (status == ERROR_SUCCESS && got <= needed) {
            data = block;
            size = got;
            found = true;
        } else {
            qmi::Release(block);
            if (status != ERROR_MORE_DATA) break;
        }
    }
    RegCloseKey(key);
    return found;
}

}  // namespace

CBinaryIntf::~CBinaryIntf() = default;

CPersistentBinary::CPersistentBinary(const CPersistentHome& home, const char* valueName,
                                     const void* defaultData, DWORD defaultSize, bool rereadEachGet)
    : m_root(home.Root()),
      m_keyPath(qmi::CopyText(home.KeyPath())),
      m_valueName(qmi::CopyText(valueName)),
      m_default(qmi::CopyBytes(defaultData, defaultSize)),
      m_defaultSize(m_default != nullptr ? defaultSize : 0),
      m_data(nullptr),
      m_dataSize(0),
      m_reread(rereadEachGet),
      m_read(false) {}

CPersistentBinary::~CPersistentBinary() {
    qmi::Release(m_data);
    qmi::Release(m_default);
    qmi::Release(m_valueName);
    qmi::Release(m_keyPath);
}

void CPersistentBinary::Read() {
    qmi::Release(m_data);
    m_data = nullptr;
    m_dataSize = 0;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (m_keyPath != nullptr && m_valueName != nullptr &&
        ReadValue(m_root, m_keyPath, m_valueName, data, size)) {
        m_data = data;
        m_dataSize = size;
    } else {
        m_data = qmi::CopyBytes(m_default, m_defaultSize);
        m_dataSize = m_data != nullptr ? m_defaultSize : 0;
    }
    m_read = true;
}

const BYTE* CPersistentBinary::Get(DWORD& size) {
    if (!m_read || m_reread) Read();
    size = m_dataSize;
    return m_data;
}

const BYTE* CPersistentBinary::Bytes(DWORD& size) const {
    // A const source still reads the registry once: the print-settings copies
    // may be the first to ask.
    return const_cast<CPersistentBinary*>(this)->Get(size);
}
