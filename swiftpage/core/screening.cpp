#include "screening.h"

#include <memory>
#include <optional>

#include "format_codes.h"
#include "imaging.h"
#include "screened_pictures.h"

namespace qx::swiftpage {

std::string_view LastExtension(std::string_view path) {
    const size_t nameStart = path.find_last_of("\\/:");
    const std::string_view name =
        nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool HasPsdExtension(std::string_view path) {
    const std::string_view extension = LastExtension(path);
    if (extension.size() != 4) return false;
    constexpr std::string_view kPsd = ".psd";
    for (size_t i = 0; i < 4; ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPsd[i]) return false;
    }
    return true;
}

namespace {

// The format code of the file the bitmap loaded, from the bytes that load
// read: the file is not read a second time. A record that cannot be had
// counts as a format other than Photoshop's.
bool IsPhotoshop(ImgBitmapBase& bitmap) {
    ImgFileInfo info{};
    bitmap.File().GetInfo(&info, 1, nullptr);
    return info.formatCode == qx::img::kFormatPsd;
}

// A photo loaded at the scale its page is expected to need and kept for its
// print. Nothing when it is not worth keeping or has no room; otherwise
// whether it passed.
std::optional<bool> ScreenAndKeep(const char* path, ScreenedPictures& keep) {
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp) return std::nullopt;
    ImgFileInfo info{};
    {
        ImgFile file;
        if (file.SetFileName(path) != kImgSuccess || file.GetInfo(&info, 1, nullptr) != kImgSuccess)
            return std::nullopt;
    }
    const uint32_t factor = keep.ExpectedReduction(info.width, info.height);
    if (factor == 1) return std::nullopt;
    // The reduced picture at three bytes a pixel, and the file's bytes the
    // load holds with it.
    const uint64_t pixels = (uint64_t{static_cast<uint32_t>(info.width)} + factor - 1) / factor *
                            ((uint64_t{static_cast<uint32_t>(info.height)} + factor - 1) / factor);
    const uint64_t bytes = pixels * 3 + stamp->size;
    if (!keep.HasRoomFor(bytes)) return std::nullopt;

    ImgLoadOptions options;
    options.reduction = factor;
    auto bitmap = std::make_unique<ImgBitmap>();
    if (bitmap->Load(path, 0, 4, &options) != kImgSuccess) return false;
    if (IsPhotoshop(*bitmap)) return false;
    keep.Keep(path, std::move(bitmap), factor, info.width, info.height, *stamp, bytes);
    return true;
}

}  // namespace

bool IsPrintablePhoto(const char* path, ScreenedPictures* keep) {
    if (path == nullptr || HasPsdExtension(path)) return false;
    if (keep != nullptr) {
        if (const std::optional<bool> passed = ScreenAndKeep(path, *keep)) return *passed;
    }
    // The load at an eighth of the size reads every code of a JPEG (any other
    // file is decoded whole) as a full load does, but holds an eighth of an
    // eighth of its pixels, and keeps nothing for a save that never comes.
    ImgLoadOptions smallest;
    smallest.reduction = 8;
    ImgBitmap bitmap;
    if (bitmap.Load(path, 0, 4, &smallest) != kImgSuccess) return false;
    return !IsPhotoshop(bitmap);
}

}  // namespace qx::swiftpage
