// The file object: information from a file's headers, and its comments.
#include <algorithm>
#include <cstring>
#include <limits>

#include "api_state.h"
#include "verified_loads.h"

using namespace qx::img;

ImgFile::ImgFile() : m_state(std::make_unique<State>()) {}
ImgFile::~ImgFile() = default;

// Naming a file drops any bytes a bitmap's load left here, so later queries read the newly named
// file instead of the old picture's.
int ImgFile::SetFileName(const char* path) {
    return Guarded([&] {
        if (path == nullptr) return int{kImgErrInvalidArgument};
        m_state->path = path;
        m_state->loaded.reset();
        return int{kImgSuccess};
    });
}

namespace {

// The file's bytes: those a bitmap loaded, or read now from the named file.
int FileBytes(const ImgFile::State& state, std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    // Bytes kept by a bitmap's load come first and are shared rather than read again; the path is
    // used only when none are kept.
    if (state.loaded) {
        bytes = state.loaded;
        return kImgSuccess;
    }
    // With neither loaded bytes nor a name there is nothing to read.
    if (state.path.empty()) return kImgErrNoFileName;
    auto read = std::make_shared<std::vector<uint8_t>>();
    const FileStatus status = ReadWholeFile(state.path.c_str(), *read);
    if (status != FileStatus::Ok) return ResultOf(status);
    bytes = std::move(read);
    return kImgSuccess;
}

// Guards the casts to int32_t below: 2147483648 or more would turn negative, so such a value is
// refused.
bool FitsInt32(uint32_t value) { return value <= uint32_t{std::numeric_limits<int32_t>::max()}; }

}  // namespace

int ImgFile::GetInfo(ImgFileInfo* info, uint32_t /*flags*/, const ImgLoadOptions* /*options*/) {
    if (info == nullptr) return kImgErrInvalidArgument;
    *info = ImgFileInfo{};
    return Guarded([&] {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        if (const int result = FileBytes(*m_state, bytes); result != kImgSuccess) return result;
        FileFacts facts;
        // When these same bytes were the last load's, its facts are reused and the codec is not
        // asked again.
        if (!FindFacts(*bytes, facts)) {  // the last load's facts, for the same bytes
            const Codec* codec = CodecForFile(*bytes);
            if (codec == nullptr) return int{kImgErrUnknownFormat};
            if (!codec->ReadFacts(*bytes, facts)) return int{kImgErrCorrupt};
        }
        if (!FitsInt32(facts.width) || !FitsInt32(facts.height) || !FitsInt32(facts.bitsPerPixel)) {
            return int{kImgErrCorrupt};
        }
        info->formatCode = facts.formatCode;
        info->width = static_cast<int32_t>(facts.width);
        info->height = static_cast<int32_t>(facts.height);
        info->bitsPerPixel = static_cast<int32_t>(facts.bitsPerPixel);
        return int{kImgSuccess};
    });
}

int ImgFile::ReadComment(int slotType, ImgBuffer* buffer) {
    if (slotType < 0 || slotType >= kCommentSlotCount) return kImgErrInvalidArgument;
    return Guarded([&] {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        if (const int result = FileBytes(*m_state, bytes); result != kImgSuccess) return result;
        const Codec* codec = CodecForFile(*bytes);
        // A result of 0 means no comment bytes, not a failure code.
        if (codec == nullptr) return 0;  // a file nobody reads holds no comments
        const std::optional<CommentValue> value = codec->ReadComment(*bytes, slotType);
        if (!value) return 0;
        return DeliverComment(*value, buffer);
    });
}

int qx::img::DeliverComment(const CommentValue& value, ImgBuffer* buffer) {
    // Capped at INT_MAX so the byte count fits the int result.
    const size_t size =
        std::min(value.size(), static_cast<size_t>(std::numeric_limits<int>::max()));
    // A null buffer asks only for the size needed.
    if (buffer == nullptr) return static_cast<int>(size);
    void* block = buffer->Lock();
    if (block == nullptr) return kImgErrInvalidArgument;
    // A buffer smaller than the comment gets a cut copy: 300 bytes into a 100-byte buffer copies
    // 100 and returns 100.
    const size_t count = std::min(size, size_t{buffer->GetSize()});
    std::memcpy(block, value.data(), count);
    buffer->Unlock();
    return static_cast<int>(count);
}
