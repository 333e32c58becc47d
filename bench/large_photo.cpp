/*
 * Writes a synthetic photo of any size through libjpeg one scanline at a time, so only one RGB row
 * is ever held. FillRow computes each pixel from its position alone, through the Noise hash, so
 * the same size always gives the same pixels. libjpeg errors go through Trap: JumpOut replaces
 * error_exit and longjmps back to the setjmp in WriteLargePhoto, which destroys the compressor and
 * returns false.
 */
#include "large_photo.h"

#include <cmath>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace qx::bench {

namespace {

// manager must stay the first member: info->err points at it, and JumpOut casts that pointer back
// to the whole Trap to reach jump.
struct Trap {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// error_exit must not return to libjpeg, so this jumps to the setjmp in WriteLargePhoto, which
// then returns false.
[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1);
}

// A cheap hash of the position: the same photo for the same size.
uint32_t Noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

void FillRow(uint32_t width, uint32_t height, uint32_t y, uint8_t* rgb) {
    const double v = static_cast<double>(y) / height;
    for (uint32_t x = 0; x < width; ++x) {
        const double u = static_cast<double>(x) / width;
        const uint32_t n = Noise(x, y);
        // The low four bits minus 8 give grain in -8..7.
        const int grain = static_cast<int>(n & 15) - 8;
        // Broad gradients, a soft ripple and a few hard-edged bars.
        const double ripple = 20 * std::sin(40 * u + 25 * v);
        // Bars are the grid cells, 97 wide and 131 tall, whose column plus row index is a multiple
        // of 11, e.g. x 0..96 with y 0..130.
        const bool bar = ((x / 97 + y / 131) % 11) == 0;
        const int r = static_cast<int>(60 + 140 * u + ripple) + grain + (bar ? 50 : 0);
        const int g = static_cast<int>(80 + 100 * v - ripple / 2) + grain;
        const int b = static_cast<int>(170 - 90 * u * v) + grain - (bar ? 60 : 0);
        // The sums can leave 0..255: r can reach 60 + 140 + 20 + 7 + 50 = 277, which is stored as
        // 255.
        rgb[3 * x] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
        rgb[3 * x + 1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
        rgb[3 * x + 2] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
    }
}

}  // namespace

// "Exif\0\0", a little-endian TIFF header and IFD0 with one entry,
// Orientation 1, and no next directory.
constexpr uint8_t kExifBlock[] = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                  0x12, 0x01, 3,   0,   1, 0, 0,   0,   1,  0, 0, 0, 0, 0, 0, 0};

bool WriteLargePhoto(uint32_t width, uint32_t height, bool exif, std::FILE* file) {
    // The size is computed in size_t, so width * 3 is not done in 32 bits.
    std::vector<uint8_t> row(size_t{width} * 3);
    uint8_t* const rowData = row.data();
    Trap trap;
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpOut;
    // setjmp returns nonzero only when JumpOut fires, after which the compressor is destroyed and
    // false returned.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults resets quality and sampling, so it must come before the settings below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // Luma sampled 2 x 2 against the chroma's default 1 x 1 gives 4:2:0.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    // density_unit 1 means dots per inch, so 300 x 300 dpi.
    info.density_unit = 1;
    info.X_density = 300;
    info.Y_density = 300;
    // With exif no JFIF APP0 is written, so the APP1 EXIF block comes first. libjpeg accepts
    // markers only after jpeg_start_compress and before the first scanline.
    info.write_JFIF_header = exif ? FALSE : TRUE;
    jpeg_start_compress(&info, TRUE);
    if (exif) jpeg_write_marker(&info, JPEG_APP0 + 1, kExifBlock, sizeof kExifBlock);
    // Each jpeg_write_scanlines call advances next_scanline by one, and the single row buffer is
    // refilled for it.
    while (info.next_scanline < height) {
        FillRow(width, height, info.next_scanline, rowData);
        JSAMPROW rows[1] = {rowData};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace qx::bench
