// make_bench_photo NAME FILE: writes the benchmark photo NAME (exif-422,
// exif-420) to FILE.
// make_bench_photo large WIDTH HEIGHT FILE [exif]: writes a large 4:2:0
// photo of that size to FILE, row by row (with a small EXIF block).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench_photos.h"
#include "large_photo.h"

namespace {

// strtoul turns text that is not a number into 0, which is refused here. 65500 is libjpeg's
// largest dimension. Size and usage errors return 2, failed file I/O returns 1.
int WriteLarge(const char* width, const char* height, const char* path, bool exif) {
    const unsigned long w = std::strtoul(width, nullptr, 10);
    const unsigned long h = std::strtoul(height, nullptr, 10);
    if (w == 0 || h == 0 || w > 65500 || h > 65500) {
        std::fprintf(stderr, "make_bench_photo: bad size %s x %s\n", width, height);
        return 2;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    const bool written =
        qx::bench::WriteLargePhoto(static_cast<uint32_t>(w), static_cast<uint32_t>(h), exif, file);
    // fclose is called first, so the file is closed even when writing failed, and either failure
    // gives the same message.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_bench_photo: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The large form takes 5 arguments, or 6 only when the last is exif. Any other sixth argument
    // falls through to the usage message.
    if ((argc == 5 || (argc == 6 && std::string_view(argv[5]) == "exif")) &&
        std::string_view(argv[1]) == "large") {
        return WriteLarge(argv[2], argv[3], argv[4], argc == 6);
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_bench_photo exif-422|exif-420 FILE\n"
                     "       make_bench_photo large WIDTH HEIGHT FILE [exif]\n");
        return 2;
    }
    // The name is matched against kPhotos, and the first match is written.
    for (const auto& photo : qx::bench::kPhotos) {
        if (photo.name != argv[1]) continue;
        const auto bytes = qx::bench::MakeBenchPhoto(photo);
        std::FILE* file = std::fopen(argv[2], "wb");
        if (file == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        // An empty photo also counts as a failed write, though the file has already been created.
        const bool written =
            !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make_bench_photo: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // An unknown name returns 2, the same as a usage error.
    std::fprintf(stderr, "make_bench_photo: no photo called %s\n", argv[1]);
    return 2;
}
