// The toolkit's format codes: the first 32-bit field of the file information
// record, and the code a save is asked to write.
#pragma once

namespace qx::img {

enum FormatCode : int {
    kFormatUnknown = 0,
    kFormatBmp = 6,
    kFormatJpeg420 = 10,  // JPEG without EXIF, YCbCr 4:2:0
    kFormatPng = 17,
    kFormatJpeg422 = 21,  // JPEG without EXIF, 4:2:2 (or its turned form 4:4:0)
    kFormatJpeg444 = 23,  // JPEG without EXIF, 4:4:4 or greyscale
    kFormatGif = 30,      // read only
    kFormatPsd = 76,      // recognised, not decoded
    kFormatTiff = 80,     // uncompressed; the code every TIFF is saved with
    kFormatTiffLzw = 81,
    kFormatTiffPackBits = 82,
    kFormatTiffOther = 83,    // any other compression libtiff reads
    kFormatExifJpeg422 = 98,  // EXIF JPEG, 4:2:2 (or 4:4:0)
    kFormatExifJpeg = 101,    // EXIF JPEG, any other sampling
};

inline bool IsExifJpegCode(int code) {
    return code == kFormatExifJpeg422 || code == kFormatExifJpeg;
}

}  // namespace qx::img
