/*
 * Builds JPEG fixtures for the codec tests and inspects files through libraries other than the
 * codec under test. A deterministic, photo-like RGB picture is encoded with TurboJPEG, and
 * optional EXIF and ICC segments are spliced in right after the JFIF header. The resulting bytes
 * can then be checked by reading libjpeg's raw coefficients, by a TurboJPEG pixel decode, or by
 * walking the segment markers up to the first scan. Calls share no state: each one opens and
 * destroys its own library handle.
 */
#include "jpeg_fixtures.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <turbojpeg.h>

namespace qx::img::test {

namespace {

// Maps the fixture's Subsampling to TurboJPEG's constant. A value outside the enum falls back to
// 4:2:0.
int TurboSampling(Subsampling s) {
    switch (s) {
        case Subsampling::S444:
            return TJSAMP_444;
        case Subsampling::S422:
            return TJSAMP_422;
        case Subsampling::S440:
            return TJSAMP_440;
        case Subsampling::S420:
            return TJSAMP_420;
        case Subsampling::Grey:
            return TJSAMP_GRAY;
        case Subsampling::S411:
            return TJSAMP_411;
    }
    return TJSAMP_420;
}

// Frames a payload as a marker segment: FF, the marker, then a big-endian length that counts its
// own two bytes but not the marker. A 14-byte payload gives length 16 and an 18-byte segment.
std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> s(payload.size() + 4);
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = static_cast<uint8_t>(length >> 8);
    s[3] = static_cast<uint8_t>(length & 0xFF);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

// Builds a big-endian EXIF block whose IFD0 holds one Make entry of 8 ASCII bytes, seven letters
// and a NUL, and returns the bytes libexif serialises.
std::vector<uint8_t> FixtureExif() {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
    ExifEntry* make = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], make);
    make->tag = EXIF_TAG_MAKE;
    make->format = EXIF_FORMAT_ASCII;
    make->components = 8;
    make->size = 8;
    make->data = static_cast<unsigned char*>(std::malloc(8));
    std::memcpy(make->data, "Fixture", 8);
    // The IFD keeps its own reference from exif_content_add_entry, so dropping this one leaves the
    // entry in place.
    exif_entry_unref(make);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    // The serialised block is copied into the vector before the library's buffer and the data are
    // released.
    std::vector<uint8_t> block(bytes, bytes + size);
    std::free(bytes);
    exif_data_unref(data);
    return block;
}

// libjpeg error manager with a jump target. pub comes first so that the jpeg_error_mgr pointer in
// info->err can be cast back to TrapError.
struct TrapError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// Replaces libjpeg's error_exit, which would otherwise end the process, with a longjmp back to the
// setjmp in ReadJpegLayout.
[[noreturn]] void Jump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TrapError*>(info->err)->jump, 1);
}

}  // namespace

// Smooth gradients, a sun disc, a wavy horizon and a textured lower band, plus small per-pixel
// noise, give content that is identical for the same size and seed.
Picture PhotoPicture(uint32_t width, uint32_t height, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.layout = PixelLayout::Rgb;
    p.bitsPerPixel = 24;
    p.pixels.resize(p.PixelBytes());
    // Xorshift state seeded from a multiplicative hash of the seed. For seed 0 the +1 makes the
    // state 1, so the shifts do not stay at zero.
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Noise lies in -4..4, and the same offset is added to all three channels of a pixel.
        return static_cast<int>(state % 9) - 4;
    };
    const double w = width, h = height;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = p.pixels.data() + p.Stride() * y;
        for (uint32_t x = 0; x < width; ++x) {
            const double u = x / w, v = y / h;
            // sky to ground, a sun, a horizon edge, foliage-like texture
            double r = 90 + 120 * v, g = 130 + 60 * std::sin(3.1 * u), b = 220 - 150 * v;
            const double sun = std::hypot(u - 0.7, v - 0.25);
            // Inside radius 0.08 of (0.7, 0.25) in unit coordinates, the sun overrides the sky
            // colour.
            if (sun < 0.08) r = g = 250, b = 200;
            if (v > 0.55 + 0.05 * std::sin(9 * u)) {
                const double leaf = std::sin(x * 0.31) * std::cos(y * 0.27) * 40;
                r = 60 + leaf, g = 110 + leaf * 0.8, b = 40 + 0.3 * leaf;
            }
            const int n = noise();
            // Clamps to 0..255 before the cast, so sums outside the range saturate instead of
            // wrapping.
            auto clamp = [](double value) {
                return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            };
            row[3 * x] = clamp(r + n);
            row[3 * x + 1] = clamp(g + n);
            row[3 * x + 2] = clamp(b + n);
        }
    }
    return p;
}

// Returns an empty vector when TurboJPEG fails. Otherwise it returns the encoded file with the
// EXIF and ICC segments inserted at one point.
std::vector<uint8_t> MakeJpeg(const Picture& picture, const JpegOptions& options) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int flags = TJFLAG_ACCURATEDCT | (options.progressive ? TJFLAG_PROGRESSIVE : 0);
    const int pixelFormat = picture.layout == PixelLayout::Grey ? TJPF_GRAY : TJPF_RGB;
    // A grey picture forces grey sampling, whatever options.sampling says.
    const int sampling = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TurboSampling(options.sampling);
    const int rc = tjCompress2(handle, picture.pixels.data(), static_cast<int>(picture.width), 0,
                               static_cast<int>(picture.height), pixelFormat, &buffer, &size,
                               sampling, options.quality, flags);
    std::vector<uint8_t> file;
    if (rc == 0) file.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    if (file.empty()) return file;

    // TurboJPEG writes SOI and JFIF APP0 first; the extra segments go after them.
    size_t at = 2;
    // When the segment after SOI is APP0, insertion goes after it: 4 covers SOI and the APP0
    // marker, plus the APP0 length. A length of 16 gives offset 20.
    if (file[3] == 0xE0) at = 4 + ((size_t{file[4]} << 8) | file[5]);
    std::vector<uint8_t> extra;
    if (options.dpi != 0) {
        // density unit 1 (dpi) in the JFIF segment
        file[4 + 2 + 7] = 1;
        file[4 + 2 + 8] = static_cast<uint8_t>(options.dpi >> 8);
        file[4 + 2 + 9] = static_cast<uint8_t>(options.dpi & 0xFF);
        file[4 + 2 + 10] = static_cast<uint8_t>(options.dpi >> 8);
        file[4 + 2 + 11] = static_cast<uint8_t>(options.dpi & 0xFF);
    }
    if (options.exif) {
        const auto app1 = Segment(0xE1, FixtureExif());
        extra.insert(extra.end(), app1.begin(), app1.end());
    }
    if (!options.icc.empty()) {
        // ICC_PROFILE, a NUL, then chunk 1 of 1 count bytes, so the whole profile goes in a single
        // APP2 segment.
        std::vector<uint8_t> payload = {'I', 'C', 'C', '_', 'P', 'R', 'O',
                                        'F', 'I', 'L', 'E', 0,   1,   1};
        payload.insert(payload.end(), options.icc.begin(), options.icc.end());
        const auto app2 = Segment(0xE2, payload);
        extra.insert(extra.end(), app2.begin(), app2.end());
    }
    // EXIF and ICC go in as one insertion, so APP1 sits directly after JFIF APP0 (or after SOI)
    // and APP2 follows APP1.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return file;
}

std::vector<uint8_t> MakePhotoJpeg(uint32_t width, uint32_t height, const JpegOptions& options) {
    Picture p = PhotoPicture(width, height);
    return MakeJpeg(p, options);
}

// Reads each component's quantisation table and every DCT coefficient block without decoding
// pixels. It returns false when libjpeg reports an error.
bool ReadJpegLayout(std::span<const uint8_t> file, JpegLayout& layout) {
    jpeg_decompress_struct info{};
    TrapError error{};
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = Jump;
    // Any libjpeg error longjmps here. The decompressor is destroyed and false is returned, and
    // layout may already be partly filled.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    layout.width = info.image_width;
    layout.height = info.image_height;
    layout.components = info.num_components;
    // For each component, blocks are appended row by row, DCTSIZE2 (64) values per block.
    // Component c therefore ends with height_in_blocks × width_in_blocks × 64 coefficients.
    layout.quantTables.assign(static_cast<size_t>(info.num_components), {});
    layout.coefficients.assign(static_cast<size_t>(info.num_components), {});
    for (int c = 0; c < info.num_components; ++c) {
        jpeg_component_info& comp = info.comp_info[c];
        layout.h[c] = comp.h_samp_factor;
        layout.v[c] = comp.v_samp_factor;
        const JQUANT_TBL* table = comp.quant_table;
        layout.quantTables[c].assign(table->quantval, table->quantval + DCTSIZE2);
        auto& out = layout.coefficients[c];
        for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
            // Each block row is fetched read-only from the virtual array, one row per call.
            JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                           arrays[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x) {
                out.insert(out.end(), row[0][x], row[0][x] + DCTSIZE2);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Decodes to tightly packed rows (pitch 0), as grey when the file's sampling is grey and as RGB
// otherwise; channels reports which. When the header cannot be read, pixels and channels are left
// unchanged.
bool DecodeWithTurbo(std::span<const uint8_t> file, std::vector<uint8_t>& pixels, int& width,
                     int& height, int& channels) {
    tjhandle handle = tjInitDecompress();
    int sampling = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(handle, file.data(), static_cast<unsigned long>(file.size()),
                                  &width, &height, &sampling, &colorspace) == 0;
    if (ok) {
        channels = sampling == TJSAMP_GRAY ? 1 : 3;
        pixels.resize(static_cast<size_t>(width) * height * channels);
        ok = tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()),
                           pixels.data(), width, 0, height, channels == 1 ? TJPF_GRAY : TJPF_RGB,
                           TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(handle);
    return ok;
}

// Walks segments from SOI by their length fields and stops at SOS (FFDA), whose entropy-coded data
// has no length to skip. A non-FF byte where a marker should be, or fewer than four bytes left,
// ends the list. A file not starting with SOI gives an empty list.
std::vector<uint8_t> MarkerSequence(std::span<const uint8_t> file) {
    std::vector<uint8_t> markers;
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return markers;
    markers.push_back(0xD8);
    size_t pos = 2;
    while (pos + 4 <= file.size() && file[pos] == 0xFF) {
        const uint8_t marker = file[pos + 1];
        markers.push_back(marker);
        if (marker == 0xDA) break;
        // The length counts its own two bytes, so the next marker is 2 + length bytes further on.
        pos += 2 + ((size_t{file[pos + 2]} << 8) | file[pos + 3]);
    }
    return markers;
}

// Formats the markers as space-separated FFxx codes, for example FFD8 FFE1 FFDB, for use in
// failure messages.
std::string MarkerText(std::span<const uint8_t> file) {
    std::string text;
    char part[8];
    for (uint8_t m : MarkerSequence(file)) {
        std::snprintf(part, sizeof part, "%sFF%02X", text.empty() ? "" : " ", m);
        text += part;
    }
    return text;
}

}  // namespace qx::img::test
