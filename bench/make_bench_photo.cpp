// make_bench_photo NAME FILE: writes the benchmark photo NAME (exif-422,
// exif-420) to FILE.
#include <cstdio>
#include <string_view>

#include "bench_photos.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bench_photo exif-422|exif-420 FILE\n");
        return 2;
    }
    for (const auto& photo : qx::bench::kPhotos) {
        if (photo.name != argv[1]) continue;
        const auto bytes = qx::bench::MakeBenchPhoto(photo);
        std::FILE* file = std::fopen(argv[2], "wb");
        if (file == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        const bool written =
            !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (std::fclose(file) != 0 || !written) {
            std::fprintf(stderr, "make_bench_photo: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "make_bench_photo: no photo called %s\n", argv[1]);
    return 2;
}
