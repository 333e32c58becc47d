#include "screening.h"

#include "format_codes.h"
#include "imaging.h"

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

bool IsPrintablePhoto(const char* path) {
    if (path == nullptr || HasPsdExtension(path)) return false;
    // The load at an eighth of the size reads every code of a JPEG (any other
    // file is decoded whole) as a full load does, but holds an eighth of an
    // eighth of its pixels, and keeps nothing for a save that never comes.
    ImgLoadOptions smallest;
    smallest.reduction = 8;
    ImgBitmap bitmap;
    if (bitmap.Load(path, 0, 4, &smallest) != kImgSuccess) return false;
    // The information comes from the bytes the load read: the file is not
    // read a second time. A record that cannot be had counts as a format
    // other than Photoshop's.
    ImgFileInfo info{};
    bitmap.File().GetInfo(&info, 1, nullptr);
    return info.formatCode != qx::img::kFormatPsd;
}

}  // namespace qx::swiftpage
