// Pictures the screening loaded, kept for the print of the same photo within
// the command: a photo far larger than its page is loaded once, at the scale
// its page is expected to need, instead of once to screen it and once more
// to print it. What is kept is bounded (its pixels and the file's bytes the
// load holds together), and a picture is given back only for a file that has
// not changed since and a page that needs that very scale; anything else is
// loaded again, as it always was.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "imaging.h"
#include "page_layout.h"

namespace qx::swiftpage {

// What tells a file that was changed or replaced from the one that was
// loaded: its size and its last write time.
struct FileStamp {
    uint64_t size = 0;
    int64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the named file now; nothing when it cannot be read.
std::optional<FileStamp> StampOf(const char* path);

class ScreenedPictures {
  public:
    // The printer the screening expects before any is chosen: 300 dpi, its
    // printable area holding the 4 x 6 inch box (a page of 1200 x 1800).
    static constexpr PrinterGeometry kPhotoPrinter{300, 300, 1200, 1800};

    explicit ScreenedPictures(uint64_t budgetBytes, const PrinterGeometry& expected = kPhotoPrinter)
        : budget_(budgetBytes), expected_(expected) {}

    // The scale the screening loads a photo of width x height at to keep
    // it: the reduction its page needs on the expected printer. 1 (keep
    // nothing) for a photo that loads whole.
    uint32_t ExpectedReduction(int32_t width, int32_t height) const;

    // Whether a picture of this many bytes still fits beside those kept.
    bool HasRoomFor(uint64_t bytes) const { return bytes <= budget_ - used_; }

    // Keeps the bitmap loaded at `reduction` from the file `path` (of
    // width x height, stamped before the load) for its print; replaces an
    // earlier one of the same path. Nothing is kept when it does not fit.
    void Keep(const char* path, std::unique_ptr<ImgBitmapBase> bitmap, uint32_t reduction,
              int32_t width, int32_t height, const FileStamp& stamp, uint64_t bytes);

    // The bitmap kept for path, taken out, when the file still has its stamp
    // and its page on this printer needs the reduction it was loaded at;
    // `reduction` then holds it. Otherwise null, and anything kept for the
    // path is let go.
    std::unique_ptr<ImgBitmapBase> Take(const char* path, const PrinterGeometry& printer,
                                        uint32_t& reduction);

    void Clear();
    uint64_t Used() const { return used_; }

  private:
    struct Kept {
        std::unique_ptr<ImgBitmapBase> bitmap;
        uint32_t reduction;
        int32_t width;
        int32_t height;
        FileStamp stamp;
        uint64_t bytes;
    };
    void Drop(std::map<std::string, Kept>::iterator kept);

    uint64_t budget_;
    PrinterGeometry expected_;
    uint64_t used_ = 0;
    std::map<std::string, Kept> kept_;
};

// The module's store: 96 MB, two 100-megapixel photos with their files or
// some eight of 12 megapixels; emptied at the start and end of every command.
ScreenedPictures& ModuleScreenedPictures();

}  // namespace qx::swiftpage
