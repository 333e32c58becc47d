#include "codecs/jpeg/jpeg_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/exif_block.h"
#include "codecs/jpeg/four_colour.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/large_pages.h"
#include "codecs/jpeg/luma_exact_turn.h"
#include "codecs/jpeg/sequential_copy.h"
#include "loads_ahead.h"

namespace qx::img::jpeg {

namespace {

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

// Starts decoding the pixels as 24-bit RGB or 8-bit grey rows of
// pixelBytes in all. Raises std::bad_alloc when a multi-scan file's
// coefficients and pixels cannot be held together.
bool StartPixels(Decompressor& d, uint64_t pixelBytes) {
    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    d->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    d->dct_method = JDCT_ISLOW;
    if (jpeg_has_multiple_scans(d.get()) &&
        CoefficientArrayBytes(*d.get()) + pixelBytes >
            std::min<uint64_t>(kMaxDecodeMemory, Limits().budgetBytes)) {
        throw std::bad_alloc();
    }
    if (Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return true;
    ThrowIfOutOfMemory(d.trap());
    return false;
}

// Decodes every row straight to its place, rowAt(y) for row y.
template <typename RowAt>
bool ReadRows(Decompressor& d, RowAt&& rowAt) {
    constexpr JDIMENSION kBand = 16;
    bool stalled = true;
    const bool decoded = Guarded(d.trap(), [&] {
        while (d->output_scanline < d->output_height) {
            JSAMPROW rows[kBand];
            const JDIMENSION first = d->output_scanline;
            JDIMENSION count = d->output_height - first;
            if (count > kBand) count = kBand;
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = rowAt(first + i);
            JDIMENSION read = 0;
            while (read < count) {
                const JDIMENSION got = jpeg_read_scanlines(d.get(), rows + read, count - read);
                if (got == 0) return;  // no progress: stalled is still set
                read += got;
            }
        }
        jpeg_finish_decompress(d.get());
        stalled = false;
    });
    return decoded && !stalled;
}

// Decodes the rows of a file whose headers d has read.
bool ReadDecodedRows(Decompressor& d, DecodedRows& decoded) {
    const int bytesPerPixel = d->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    const uint64_t bytes = uint64_t{d->image_width} * d->image_height * bytesPerPixel;
    // A multi-scan file's coefficient arrays, in bands and within the budget.
    BlockArrays arrays(reinterpret_cast<j_common_ptr>(d.get()));
    if (!StartPixels(d, bytes)) return false;
    BandedRows rows(d->output_width, d->output_height, bytesPerPixel);
    if (!ReadRows(d, [&](JDIMENSION y) { return rows.Row(y); })) return false;
    decoded.rows = std::move(rows);
    decoded.pixels = decoded.rows.Pixels();
    return true;
}

// The rows a load decoded to check a file that no quarter turn leaves in
// whole blocks, kept for the save that re-encodes them: it takes them
// instead of decoding the same bytes again. Handed out only for exactly the
// same bytes; one set at a time (and one loaded ahead beside it).
struct RowsOfFile {
    std::vector<uint8_t> file;
    std::unique_ptr<DecodedRows> rows;
};

struct KeptRows {
    std::mutex lock;
    KeptForSave<std::unique_ptr<RowsOfFile>> sets;
};

KeptRows& TheKeptRows() {
    static KeptRows kept;
    return kept;
}

void KeepRows(std::span<const uint8_t> file, std::unique_ptr<DecodedRows> rows) {
    std::unique_ptr<RowsOfFile> set;
    if (rows) set.reset(new RowsOfFile{{file.begin(), file.end()}, std::move(rows)});
    std::pair<std::unique_ptr<RowsOfFile>, std::unique_ptr<RowsOfFile>> previous;
    std::lock_guard guard(TheKeptRows().lock);
    previous = TheKeptRows().sets.Keep(std::move(set));
}

bool TakeKeptRows(std::span<const uint8_t> file, DecodedRows& decoded) {
    std::unique_ptr<RowsOfFile> taken;
    {
        std::lock_guard guard(TheKeptRows().lock);
        taken = TheKeptRows().sets.Take([&](const std::unique_ptr<RowsOfFile>& kept) {
            return std::equal(kept->file.begin(), kept->file.end(), file.begin(), file.end());
        });
    }
    if (!taken) return false;
    decoded = std::move(*taken->rows);
    return true;
}

// Pixels above this are not kept: the check then reads the codes alone.
constexpr uint64_t kMaxKeptRowBytes = kMaxLibraryMemory / 2;

bool ReadPixels(Decompressor& d, Picture& picture) {
    if (!StartPixels(d, picture.PixelBytes())) return false;
    ResizeOnLargePages(picture.pixels, picture.PixelBytes());
    uint8_t* const base = picture.pixels.data();
    const size_t stride = picture.Stride();
    return ReadRows(d, [&](JDIMENSION y) { return base + stride * y; });
}

}  // namespace

bool ReadsItsOwnColours(const jpeg_decompress_struct& header) {
    return header.jpeg_color_space == JCS_GRAYSCALE || header.jpeg_color_space == JCS_YCbCr ||
           header.jpeg_color_space == JCS_RGB;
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

// A CMYK or YCCK file: its coefficients are kept for the clockwise turn when
// that turn is lossless; its pixels are decoded only when asked for. A
// picture inside another file is not read this way: it could only be
// re-encoded, which would change its colours.
bool DecodeFourColour(std::span<const uint8_t> file, Decompressor& d, Picture& picture,
                      bool withPixels, bool dropKept) {
    if (!dropKept) return false;
    picture.sourceOnlyTurns = LosslessTurnsOf(*d.get());
    DropKeptCoefficients();
    DropKeptRows();
    if (withPixels) return ReadFourColourPixels(d, picture);
    if ((picture.sourceOnlyTurns & 2) == 0 ||
        CoefficientArrayBytes(*d.get()) > kMaxLibraryMemory / 2) {
        return CheckFourColourCodes(d);
    }
    std::unique_ptr<Coefficients> coefficients = ReadCoefficients(file);
    if (!coefficients) return false;
    KeepCoefficients(std::move(coefficients));
    return true;
}

bool Decode(std::span<const uint8_t> file, Picture& picture, bool withPixels,
            bool dropKept = true) {
    if (!LooksLikeJpeg(file)) return false;
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size())) return false;
    const bool fourColour = IsFourColour(*d.get());
    if (!ReadsItsOwnColours(*d.get()) && !fourColour) return false;

    picture = Picture{};
    picture.width = d->image_width;
    picture.height = d->image_height;
    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    picture.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    picture.bitsPerPixel = grey ? 8 : 24;
    ReadResolution(file, *d.get(), picture);
    if (!ReadIccProfile(d, picture)) return false;
    if (fourColour) return DecodeFourColour(file, d, picture, withPixels, dropKept);
    if (withPixels) {
        if (!dropKept) return ReadPixels(d, picture);
        DropKeptCoefficients();
        // Rows the load's check decoded are these pixels, laid out alike.
        DecodedRows rows;
        if (TakeKeptRows(file, rows) && rows.pixels.stride == picture.Stride() &&
            rows.pixels.height == picture.height) {
            ResizeOnLargePages(picture.pixels, picture.PixelBytes());
            const size_t stride = picture.Stride();
            for (uint32_t y = 0; y < picture.height; ++y) {
                std::memcpy(picture.pixels.data() + stride * y, rows.pixels.Row(y), stride);
            }
            return true;
        }
        return ReadPixels(d, picture);
    }
    // Without pixels the whole file is still read, and what the save of the
    // clockwise quarter turn (the rotate command's) will want is kept: every
    // coefficient where that turn leaves whole blocks, otherwise the decoded
    // pixels it re-encodes. A single-scan picture too large to keep either
    // is checked by its codes alone.
    // The luma-exact turn starts from the coefficients too.
    const bool clockwiseFromCoefficients =
        TurnIsLossless(d->image_width, d->image_height, d->max_h_samp_factor * DCTSIZE,
                       d->max_v_samp_factor * DCTSIZE, 1) ||
        LumaExactTurnApplies(*d.get(), 1);
    if (!jpeg_has_multiple_scans(d.get())) {
        const uint64_t pixelBytes = uint64_t{d->image_width} * d->image_height *
                                    (d->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3);
        // Nothing is kept that the save could not hold: it reads the file again.
        const uint64_t keptAtMost = std::min<uint64_t>(kMaxKeptRowBytes, Limits().budgetBytes);
        const bool keepCoefficients =
            clockwiseFromCoefficients && CoefficientArrayBytes(*d.get()) <= keptAtMost;
        const bool keepRows = !clockwiseFromCoefficients && pixelBytes <= keptAtMost;
        if (!keepCoefficients) {
            DropKeptCoefficients();
            DropKeptRows();
            if (!keepRows) return CheckSingleScan(d);
            auto rows = std::make_unique<DecodedRows>();
            if (!ReadDecodedRows(d, *rows)) return false;
            KeepRows(file, std::move(rows));
            return true;
        }
    }
    DropKeptCoefficients();  // never two sets at once
    DropKeptRows();
    std::unique_ptr<Coefficients> coefficients = ReadCoefficients(file);
    if (!coefficients) return false;
    KeepCoefficients(std::move(coefficients));
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> file, Picture& picture, bool withPixels) {
    return Decode(file, picture, withPixels);
}

void DropKeptRows() { KeepRows({}, nullptr); }

void DropAllKeptRows() {
    std::pair<std::unique_ptr<RowsOfFile>, std::unique_ptr<RowsOfFile>> previous;
    std::lock_guard guard(TheKeptRows().lock);
    previous = TheKeptRows().sets.DropAll();
}

bool DecodeEmbeddedJpeg(std::span<const uint8_t> file, Picture& picture) {
    return Decode(file, picture, true, false);
}

bool DecodeJpegRows(std::span<const uint8_t> file, DecodedRows& decoded) {
    if (!LooksLikeJpeg(file)) return false;
    if (TakeKeptRows(file, decoded)) return true;  // decoded by the load's check
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size()) || !ReadsItsOwnColours(*d.get())) return false;
    const uint64_t pixelBytes =
        uint64_t{d->image_width} * d->image_height * (d->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3);
    if (jpeg_has_multiple_scans(d.get()) &&
        CoefficientArrayBytes(*d.get()) + pixelBytes >
            std::min<uint64_t>(kMaxDecodeMemory, Limits().budgetBytes)) {
        // Its coefficients and pixels cannot be held at once: the pixels
        // are decoded from a single-scan copy, which needs no coefficients.
        std::vector<uint8_t> sequential;
        if (!WriteSequentialCopy(file, sequential)) return false;
        Decompressor s;
        if (!s.ReadHeader(sequential.data(), sequential.size()) || !ReadsItsOwnColours(*s.get())) {
            return false;
        }
        return ReadDecodedRows(s, decoded);
    }
    DropKeptCoefficients();  // their save has not wanted them
    return ReadDecodedRows(d, decoded);
}

}  // namespace qx::img::jpeg
