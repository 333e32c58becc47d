// The few things the per-photo work asks of Windows: a file's attributes, the
// temporary folder, and the messages a user must see. The module implements
// them on the Windows API; the native tests with a double that records.
#pragma once

#include <cstdint>
#include <string>

namespace qx::rotate {

// The two messages of the module's string table, each naming a photo path.
enum class Message {
    UnsupportedFormat,  // the photo cannot be loaded or turned, or its format is not written
    CannotSave,         // the photo is read-only or missing, or could not be written
};

// The attribute word's read-only bit. A file that cannot be reached reports
// all bits set, so it counts as read-only too.
inline constexpr uint32_t kReadOnlyAttribute = 0x1;
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFF;

class Desktop {
  public:
    virtual ~Desktop() = default;
    // As GetFileAttributesA reports them (kNoAttributes for a missing file).
    virtual uint32_t FileAttributes(const std::string& path) = 0;
    // The temporary folder with its final separator, whole however long;
    // empty when there is none.
    virtual std::string TemporaryFolder() = 0;
    // A modal warning naming path; returns once the user has closed it.
    virtual void Show(Message message, const std::string& path) = 0;
};

}  // namespace qx::rotate
