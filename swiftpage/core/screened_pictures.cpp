/*
 * Stores screened bitmaps by path under a byte budget and gives each one back once. Keep records a
 * bitmap with its reduction, its original size and its file stamp. Take returns it only if the
 * stamp and the printer's reduction still match, and discards it either way.
 */
#include "screened_pictures.h"

#include <sys/stat.h>

#include "page_reduction.h"

namespace qx::swiftpage {

// A file that cannot be stat'ed, or is not a regular file, yields nothing, and nothing never
// equals a kept stamp.
std::optional<FileStamp> StampOf(const char* path) {
    if (path == nullptr) return std::nullopt;
#ifdef _WIN32
    struct _stat64 status {};
    if (_stat64(path, &status) != 0) return std::nullopt;
#else
    struct stat status {};
    if (stat(path, &status) != 0) return std::nullopt;
#endif
    if ((status.st_mode & S_IFMT) != S_IFREG) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(status.st_size), static_cast<int64_t>(status.st_mtime)};
}

uint32_t ScreenedPictures::ExpectedReduction(int32_t width, int32_t height) const {
    return PageReduction(width, height, expected_);
}

void ScreenedPictures::Keep(const char* path, std::unique_ptr<ImgBitmapBase> bitmap,
                            uint32_t reduction, int32_t width, int32_t height,
                            const FileStamp& stamp, uint64_t bytes) {
    if (path == nullptr || bitmap == nullptr) return;
    // Dropping first frees the earlier entry's bytes before the room check; if the new one does
    // not fit, the path ends with nothing kept.
    if (const auto earlier = kept_.find(path); earlier != kept_.end()) Drop(earlier);
    if (!HasRoomFor(bytes)) return;
    kept_[path] = Kept{std::move(bitmap), reduction, width, height, stamp, bytes};
    // used_ grows only after HasRoomFor passes, so budget_ - used_ never wraps below zero.
    used_ += bytes;
}

std::unique_ptr<ImgBitmapBase> ScreenedPictures::Take(const char* path,
                                                      const PrinterGeometry& printer,
                                                      uint32_t& reduction) {
    if (path == nullptr) return nullptr;
    const auto kept = kept_.find(path);
    if (kept == kept_.end()) return nullptr;
    std::unique_ptr<ImgBitmapBase> bitmap;
    const Kept& k = kept->second;
    if (StampOf(path) == k.stamp && PageReduction(k.width, k.height, printer) == k.reduction) {
        reduction = k.reduction;
        bitmap = std::move(kept->second.bitmap);
    }
    // On a match the bitmap was already moved out, so this erase frees only a stale one.
    Drop(kept);
    return bitmap;
}

void ScreenedPictures::Clear() {
    kept_.clear();
    used_ = 0;
}

void ScreenedPictures::Drop(std::map<std::string, Kept>::iterator kept) {
    used_ -= kept->second.bytes;
    kept_.erase(kept);
}

ScreenedPictures& ModuleScreenedPictures() {
    // 96 << 20 is 100663296 bytes.
    static ScreenedPictures pictures(uint64_t{96} << 20);
    return pictures;
}

}  // namespace qx::swiftpage
