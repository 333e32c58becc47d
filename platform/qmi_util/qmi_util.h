// Qmi_Util: the host maker's settings library. Persistent values under a
// registry key, and printer settings copied from them into the global memory
// blocks the common print dialog takes.
//
// The classes are exported from qmi_util.dll by their decorated names (the
// .def file lists them); their layouts are part of that interface, because a
// caller keeps the objects on its own stack. Only fixed-size Windows types
// cross the boundary, so the names are the same in the 32-bit and the x86_64
// build.
#pragma once

#include <windows.h>

// Inside the library nothing is marked: the .def file alone says what is
// exported.
#if defined(QMI_UTIL_BUILD)
#define QMI_UTIL_API
#else
#define QMI_UTIL_API __declspec(dllimport)
#endif

// A registry key: its root and its path below the root. The key need not
// exist; nothing is opened until a value under it is read.
class QMI_UTIL_API CPersistentHome {
  public:
    CPersistentHome(HKEY root, const char* keyPath);
    ~CPersistentHome();
    CPersistentHome(const CPersistentHome&) = delete;
    CPersistentHome& operator=(const CPersistentHome&) = delete;

    HKEY Root() const;
    const char* KeyPath() const;

  private:
    HKEY m_root;
    char* m_keyPath;  // our own copy, NUL-terminated
};

// A source of bytes that the printer-settings copies read from.
class QMI_UTIL_API CBinaryIntf {
  public:
    virtual ~CBinaryIntf();
    // The bytes and their number; null with size 0 when there are none. The
    // bytes stay valid while the object lives and is not read again.
    virtual const BYTE* Bytes(DWORD& size) const = 0;

  protected:
    CBinaryIntf() = default;
    CBinaryIntf(const CBinaryIntf&) = default;
    CBinaryIntf& operator=(const CBinaryIntf&) = default;
};

// One registry value of raw bytes under a home key. Whatever type the value
// is stored with, its bytes are what counts. An absent value reads as the
// default data (a copy of it, made at construction). The value is never
// written.
class QMI_UTIL_API CPersistentBinary : public CBinaryIntf {
  public:
    // rereadEachGet false: the value is read once, at the first Get, and kept.
    // rereadEachGet true: every Get reads the registry again (the previously
    // returned bytes are then no longer valid).
    CPersistentBinary(const CPersistentHome& home, const char* valueName, const void* defaultData,
                      DWORD defaultSize, bool rereadEachGet);
    ~CPersistentBinary() override;
    CPersistentBinary(const CPersistentBinary&) = delete;
    CPersistentBinary& operator=(const CPersistentBinary&) = delete;

    // The stored bytes and their number (the default when the value is absent;
    // size 0 and null when neither holds anything).
    const BYTE* Get(DWORD& size);
    const BYTE* Bytes(DWORD& size) const override;

  private:
    void Read();

    HKEY m_root;
    char* m_keyPath;
    char* m_valueName;
    BYTE* m_default;
    DWORD m_defaultSize;
    BYTE* m_data;  // what the last read found; null when the value is absent
    DWORD m_dataSize;
    bool m_reread;
    bool m_read;
};

// Printer settings into movable global memory blocks for PRINTDLGA.
class QMI_UTIL_API CPrnt {
  public:
    // On success the handle refers to a new block holding the source's
    // DEVMODEA (a block it held before is freed) and the result is true. A
    // source too short to be a DEVMODEA is refused: false, the handle as it
    // was. A DEVMODEA whose header claims more bytes than were stored gets a
    // block of the claimed size, the rest zero, so that nobody reading the
    // block by its header goes past its end.
    static bool CopyDevModeToHandle(HGLOBAL& handle, const CBinaryIntf& source);
    // The same for a DEVNAMES block. Each of its three offsets must point at a
    // NUL-terminated string inside the stored bytes; otherwise it is refused.
    static bool CopyDevNamesToHandle(HGLOBAL& handle, const CBinaryIntf& source);
};

// The objects live on their callers' stacks, so their sizes are part of the
// library's interface: held here for the 32-bit build, as the host's modules use it.
#if !defined(_WIN64)
static_assert(sizeof(CPersistentHome) == 8);
static_assert(sizeof(CPersistentBinary) == 36);
static_assert(sizeof(CPrnt) == 1);
#endif
