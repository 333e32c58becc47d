/*
 * Writes an RGB JPEG one scanline at a time. A single buffer of width × 3 bytes is refilled by the
 * colour callback for each row, top to bottom, and passed to libjpeg. Memory therefore stays at
 * one row however tall the photo is.
 */
#include "test_jpeg.h"

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace qx::test {

bool WriteJpeg(const std::string& path, int width, int height,
               const std::function<void(int x, int y, uint8_t* rgb)>& colour) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // a library error ends the test program
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so this call must come after the colour space is set
    // and before quality is changed.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) colour(x, y, &row[3 * static_cast<size_t>(x)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The file only counts as written once fclose has flushed it without error.
    return std::fclose(out) == 0;
}

}  // namespace qx::test
