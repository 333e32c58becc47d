#include "codecs/jpeg/jpeg_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/jpeg/exif_block.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {

bool Readable(const jpeg_decompress_struct& header) {
    return header.jpeg_color_space == JCS_GRAYSCALE || header.jpeg_color_space == JCS_YCbCr ||
           header.jpeg_color_space == JCS_RGB;
}

void ReadResolution(std::span<const uint8_t> file, const jpeg_decompress_struct& header,
                    Picture& picture) {
    if (header.saw_JFIF_marker && header.density_unit != 0 && header.X_density != 0 &&
        header.Y_density != 0) {
        const double perInch = header.density_unit == 2 ? 2.54 : 1.0;
        picture.dpiX = header.X_density * perInch;
        picture.dpiY = header.Y_density * perInch;
        return;
    }
    // An EXIF file carries its resolution in IFD0 instead of a JFIF segment.
    if (const auto exif = ExifBlock(file)) ReadExifResolution(*exif, picture.dpiX, picture.dpiY);
}

bool ReadIccProfile(Decompressor& d, Picture& picture) {
    JOCTET* profile = nullptr;
    unsigned int size = 0;
    const bool read = Guarded(d.trap(), [&] { jpeg_read_icc_profile(d.get(), &profile, &size); });
    if (profile != nullptr) {
        picture.iccProfile.assign(profile, profile + size);
        std::free(profile);
    }
    return read;
}

// What the whole-picture coefficient arrays of the file take.
uint64_t CoefficientBytes(const jpeg_decompress_struct& header) {
    uint64_t bytes = 0;
    for (int c = 0; c < header.num_components; ++c) {
        const jpeg_component_info& comp = header.comp_info[c];
        const uint64_t w = (comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor;
        const uint64_t h = (comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor;
        bytes += w * comp.h_samp_factor * h * comp.v_samp_factor * sizeof(JBLOCK);
    }
    return bytes;
}

// Reads every Huffman code of a single-scan file to its end without keeping
// the coefficients: decoded at an eighth of the size, only the DC term of
// each block becomes a sample and no whole-picture buffer is needed.
bool CheckSingleScan(Decompressor& d) {
    d->scale_num = 1;
    d->scale_denom = 8;
    d->out_color_space = d->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    d->do_fancy_upsampling = FALSE;
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    std::vector<uint8_t> row(size_t{d->output_width} * static_cast<size_t>(d->output_components));
    uint8_t* const rowData = row.data();
    return Guarded(d.trap(), [&] {
        JSAMPROW rows[1] = {rowData};
        while (d->output_scanline < d->output_height) jpeg_read_scanlines(d.get(), rows, 1);
        jpeg_finish_decompress(d.get());
    });
}

// Puts decoded rows [first, first + count) of a w x h picture, held in band,
// where a clockwise turn by turns quarter turns takes them.
template <size_t Bytes>
void PlaceTurned(const uint8_t* band, size_t bandStride, JDIMENSION first, JDIMENSION count,
                 uint32_t w, uint32_t h, int turns, Picture& t) {
    const size_t stride = t.Stride();
    uint8_t* const out = t.pixels.data();
    for (uint32_t x = 0; x < w; ++x) {
        for (JDIMENSION i = 0; i < count; ++i) {
            const uint32_t y = first + i;
            uint32_t tx, ty;
            if (turns == 1) {
                tx = h - 1 - y;
                ty = x;
            } else if (turns == 2) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else {
                tx = y;
                ty = w - 1 - x;
            }
            std::memcpy(out + stride * ty + Bytes * tx, band + bandStride * i + Bytes * x, Bytes);
        }
    }
}

// Decodes the pixels, turned clockwise by turns quarter turns on the way:
// each band of rows goes straight to its place in the turned picture.
bool ReadPixels(Decompressor& d, Picture& picture, int turns) {
    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    d->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    d->dct_method = JDCT_ISLOW;
    if (jpeg_has_multiple_scans(d.get()) &&
        CoefficientBytes(*d.get()) + picture.PixelBytes() > kMaxDecodeMemory) {
        return false;
    }
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    const uint32_t w = picture.width, h = picture.height;
    if (turns & 1) {
        std::swap(picture.width, picture.height);
        std::swap(picture.dpiX, picture.dpiY);
    }
    ResizeOnLargePages(picture.pixels, picture.PixelBytes());
    constexpr JDIMENSION kBand = 16;
    const size_t rowBytes = size_t{w} * (grey ? 1 : 3);
    std::vector<uint8_t> band(turns == 0 ? 0 : rowBytes * kBand);
    uint8_t* const bandData = band.data();
    uint8_t* const base = picture.pixels.data();
    bool stalled = true;
    const bool decoded = Guarded(d.trap(), [&] {
        while (d->output_scanline < d->output_height) {
            JSAMPROW rows[kBand];
            const JDIMENSION first = d->output_scanline;
            JDIMENSION count = d->output_height - first;
            if (count > kBand) count = kBand;
            for (JDIMENSION i = 0; i < count; ++i) {
                rows[i] = turns == 0 ? base + (first + i) * rowBytes : bandData + i * rowBytes;
            }
            JDIMENSION read = 0;
            while (read < count) {
                const JDIMENSION got = jpeg_read_scanlines(d.get(), rows + read, count - read);
                if (got == 0) return;  // no progress: stalled is still set
                read += got;
            }
            if (turns == 0) continue;
            if (grey) {
                PlaceTurned<1>(bandData, rowBytes, first, count, w, h, turns, picture);
            } else {
                PlaceTurned<3>(bandData, rowBytes, first, count, w, h, turns, picture);
            }
        }
        jpeg_finish_decompress(d.get());
        stalled = false;
    });
    return decoded && !stalled;
}

}  // namespace

bool LooksLikeJpeg(std::span<const uint8_t> file) {
    return file.size() >= 3 && file[0] == 0xFF && file[1] == kSoi && file[2] == 0xFF;
}

SamplingFactors FactorsOf(const jpeg_decompress_struct& header) {
    SamplingFactors f;
    f.components = header.num_components;
    for (int c = 0; c < header.num_components && c < 4; ++c) {
        f.h[c] = header.comp_info[c].h_samp_factor;
        f.v[c] = header.comp_info[c].v_samp_factor;
    }
    return f;
}

int FormatCodeOf(std::span<const uint8_t> file, const jpeg_decompress_struct& header) {
    return FormatCodeFor(Classify(FactorsOf(header)), ExifBlock(file).has_value());
}

bool ReadJpegFacts(std::span<const uint8_t> file, FileFacts& facts) {
    if (!LooksLikeJpeg(file)) return false;
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size())) return false;
    facts.formatCode = FormatCodeOf(file, *d.get());
    facts.width = d->image_width;
    facts.height = d->image_height;
    facts.bitsPerPixel = d->num_components == 1 ? 8 : d->num_components == 4 ? 32 : 24;
    return true;
}

namespace {

bool Decode(std::span<const uint8_t> file, Picture& picture, bool withPixels, int turns) {
    if (!LooksLikeJpeg(file)) return false;
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size()) || !Readable(*d.get())) return false;

    picture = Picture{};
    picture.width = d->image_width;
    picture.height = d->image_height;
    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    picture.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    picture.bitsPerPixel = grey ? 8 : 24;
    ReadResolution(file, *d.get(), picture);
    if (!ReadIccProfile(d, picture)) return false;
    if (withPixels) {
        DropKeptCoefficients();
        return ReadPixels(d, picture, turns);
    }
    // Without pixels the whole file is still read: every coefficient, kept
    // for a save that turns them. A single-scan picture that no quarter turn
    // leaves in whole blocks, or too large to keep, is checked without.
    const bool turnable =
        TurnIsLossless(d->image_width, d->image_height, d->max_h_samp_factor * DCTSIZE,
                       d->max_v_samp_factor * DCTSIZE, 1) ||
        TurnIsLossless(d->image_width, d->image_height, d->max_h_samp_factor * DCTSIZE,
                       d->max_v_samp_factor * DCTSIZE, 3);
    if ((!turnable || CoefficientBytes(*d.get()) > kMaxLibraryMemory / 2) &&
        !jpeg_has_multiple_scans(d.get())) {
        DropKeptCoefficients();
        return CheckSingleScan(d);
    }
    DropKeptCoefficients();  // never two sets at once
    std::unique_ptr<Coefficients> coefficients = ReadCoefficients(file);
    if (!coefficients) return false;
    KeepCoefficients(std::move(coefficients));
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> file, Picture& picture, bool withPixels) {
    return Decode(file, picture, withPixels, 0);
}

bool DecodeJpegTurned(std::span<const uint8_t> file, int clockwiseQuarterTurns, Picture& picture) {
    return Decode(file, picture, true, clockwiseQuarterTurns & 3);
}

}  // namespace qx::img::jpeg
