#include "codecs/jpeg/jpeg_pixel_encode.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"
#include "codecs/jpeg/pixel_rows.h"

namespace qx::img::jpeg {

namespace {

// What a save keeps of its source JPEG.
struct SourceTables {
    int components = 0;
    std::array<int, 3> h{}, v{};
    std::array<int, 3> tableOf{};
    std::array<std::optional<std::array<UINT16, DCTSIZE2>>, NUM_QUANT_TBLS> tables;
};

std::optional<SourceTables> ReadSourceTables(std::span<const uint8_t> source, int turns,
                                             int formatCode, bool greyPicture) {
    if (source.empty()) return std::nullopt;
    Decompressor d;
    if (!d.ReadHeader(source.data(), source.size())) return std::nullopt;
    const bool greySource = d->jpeg_color_space == JCS_GRAYSCALE;
    if (d->jpeg_color_space != JCS_YCbCr && !greySource) return std::nullopt;
    if (greySource != greyPicture) return std::nullopt;
    SamplingFactors f = FactorsOf(*d.get());
    const bool odd = (turns & 1) != 0;
    if (odd) std::swap(f.h, f.v);
    if (!CodeAllows(formatCode, Classify(f))) return std::nullopt;

    SourceTables s;
    s.components = d->num_components;
    for (int c = 0; c < s.components; ++c) {
        s.h[c] = f.h[c];
        s.v[c] = f.v[c];
        s.tableOf[c] = d->comp_info[c].quant_tbl_no;
        if (s.tableOf[c] < 0 || s.tableOf[c] >= NUM_QUANT_TBLS) return std::nullopt;
    }
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        const JQUANT_TBL* table = d->quant_tbl_ptrs[t];
        if (table == nullptr) continue;
        std::array<UINT16, DCTSIZE2> q{};
        for (int r = 0; r < DCTSIZE; ++r) {
            for (int c = 0; c < DCTSIZE; ++c) {
                // A turned picture's blocks are transposed: so are their steps.
                q[r * DCTSIZE + c] =
                    odd ? table->quantval[c * DCTSIZE + r] : table->quantval[r * DCTSIZE + c];
            }
        }
        // A decoder takes a step of 0 as it comes; the encoder would divide
        // by it. Such a file is saved with the standard tables instead.
        if (std::find(q.begin(), q.end(), UINT16{0}) != q.end()) return std::nullopt;
        s.tables[t] = q;
    }
    for (int c = 0; c < s.components; ++c) {
        if (!s.tables[s.tableOf[c]]) return std::nullopt;
    }
    return s;
}

void UseSourceTables(jpeg_compress_struct* info, const SourceTables& s) {
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (!s.tables[t]) continue;
        if (info->quant_tbl_ptrs[t] == nullptr) {
            info->quant_tbl_ptrs[t] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(info));
        }
        for (int k = 0; k < DCTSIZE2; ++k) info->quant_tbl_ptrs[t]->quantval[k] = (*s.tables[t])[k];
        info->quant_tbl_ptrs[t]->sent_table = FALSE;
    }
    for (int c = 0; c < s.components; ++c) {
        info->comp_info[c].h_samp_factor = s.h[c];
        info->comp_info[c].v_samp_factor = s.v[c];
        info->comp_info[c].quant_tbl_no = s.tableOf[c];
    }
}

void UseStandardSampling(jpeg_compress_struct* info, Sampling sampling) {
    int h = 1, v = 1;
    if (sampling == Sampling::Yuv420) h = v = 2;
    if (sampling == Sampling::Yuv422) h = 2;
    info->comp_info[0].h_samp_factor = h;
    info->comp_info[0].v_samp_factor = v;
    for (int c = 1; c < info->num_components; ++c) {
        info->comp_info[c].h_samp_factor = 1;
        info->comp_info[c].v_samp_factor = 1;
    }
}

}  // namespace

int StandardTableQuality(int qualityFactor) { return qualityFactor == 2 ? 98 : 92; }

namespace {

// What is encoded: its size and whether it is written as grey.
struct EncodeShape {
    uint32_t width = 0;
    uint32_t height = 0;
    bool grey = false;
};

constexpr JDIMENSION kBand = 16;  // rows handed to the encoder at once

// Encodes shape.height rows; fill(first, count, rows) points rows[0..count)
// at rows [first, first + count) of the picture, in the encoder's colour
// space. It runs inside the guard: it must hold nothing with a destructor.
template <typename Fill>
bool Encode(const EncodeShape& shape, const PixelSaveRequest& request, const SaveHead& head,
            std::vector<uint8_t>& out, Fill&& fill) {
    if (shape.width == 0 || shape.height == 0 || shape.width > JPEG_MAX_DIMENSION ||
        shape.height > JPEG_MAX_DIMENSION) {
        return false;
    }
    const Sampling standard = DefaultSamplingFor(request.formatCode);
    const auto source = ReadSourceTables(request.source, request.clockwiseQuarterTurns,
                                         request.formatCode, shape.grey);
    const size_t components = shape.grey ? 1 : 3;
    Compressor c;
    bool complete = false;  // every row taken
    return Guarded(c.trap(),
                   [&] {
                       c->image_width = shape.width;
                       c->image_height = shape.height;
                       c->input_components = static_cast<int>(components);
                       c->in_color_space = shape.grey ? JCS_GRAYSCALE : JCS_RGB;
                       jpeg_set_defaults(c.get());
                       jpeg_set_quality(c.get(), StandardTableQuality(request.quality), TRUE);
                       if (source) {
                           UseSourceTables(c.get(), *source);
                       } else if (!shape.grey) {
                           UseStandardSampling(c.get(), standard);
                       }
                       c->dct_method = JDCT_ISLOW;
                       c->optimize_coding = request.optimiseHuffman ? TRUE : FALSE;
                       PrepareHead(c.get(), head);
                       c.WriteToMemory(size_t{shape.width} * shape.height * components / 8);
                       jpeg_start_compress(c.get(), TRUE);
                       WriteHeadMarkers(c.get(), head);
                       while (c->next_scanline < c->image_height) {
                           JSAMPROW rows[kBand];
                           const JDIMENSION first = c->next_scanline;
                           const JDIMENSION count = std::min(kBand, c->image_height - first);
                           fill(first, count, rows);
                           // The memory destination never suspends: all are taken.
                           if (jpeg_write_scanlines(c.get(), rows, count) != count) return;
                       }
                       jpeg_finish_compress(c.get());
                       complete = true;
                   }) &&
           complete && FinishFile(c, head, out);
}

// The rows of pixels that are 8-bit grey or 24-bit RGB already.
std::optional<PlainPixels> PlainView(const Picture& picture) {
    if (picture.layout == PixelLayout::Rgb && picture.bitsPerPixel == 24) {
        return PlainPixels{picture.pixels.data(), picture.Stride(), picture.width, picture.height,
                           3};
    }
    if (picture.layout == PixelLayout::Grey && picture.bitsPerPixel == 8) {
        return PlainPixels{picture.pixels.data(), picture.Stride(), picture.width, picture.height,
                           1};
    }
    return std::nullopt;
}

}  // namespace

bool SaveTurnedPixels(const PlainPixels& pixels, const PixelSaveRequest& request,
                      const SaveHead& head, std::vector<uint8_t>& out) {
    if (pixels.data == nullptr || (pixels.bytesPerPixel != 1 && pixels.bytesPerPixel != 3)) {
        return false;
    }
    const int turns = request.clockwiseQuarterTurns & 3;
    const bool greyPixels = pixels.bytesPerPixel == 1;
    const EncodeShape shape{TurnedWidth(pixels, turns), TurnedHeight(pixels, turns),
                            greyPixels && CodeAllows(request.formatCode, Sampling::Grey)};
    const size_t stride = size_t{shape.width} * static_cast<size_t>(pixels.bytesPerPixel);
    if (turns == 0 && greyPixels == shape.grey) {
        // The rows as they are, without a copy (the encoder only reads them).
        return Encode(
            shape, request, head, out, [&](JDIMENSION first, JDIMENSION count, JSAMPROW* rows) {
                for (JDIMENSION i = 0; i < count; ++i) {
                    rows[i] = const_cast<uint8_t*>(pixels.data + pixels.stride * (first + i));
                }
            });
    }
    // Turned rows are gathered kGathered at a time, so that the cache lines
    // read from a source row are used whole before they are evicted (64 RGB
    // turned rows take three whole lines of each source row); the encoder
    // then takes them 16 at a time.
    constexpr JDIMENSION kGathered = 64;
    std::vector<uint8_t> gathered(stride * kGathered);
    // Grey pixels under a code that wants colour: each grey sample thrice.
    std::vector<uint8_t> colour(greyPixels && !shape.grey ? size_t{shape.width} * 3 * kBand : 0);
    uint8_t* const gatheredData = gathered.data();
    uint8_t* const colourData = colour.data();
    JDIMENSION gatheredFirst = 0, gatheredCount = 0;
    return Encode(
        shape, request, head, out, [&](JDIMENSION first, JDIMENSION count, JSAMPROW* rows) {
            if (first < gatheredFirst || first + count > gatheredFirst + gatheredCount) {
                gatheredFirst = first;
                gatheredCount = std::min(kGathered, shape.height - first);
                CopyTurnedRows(pixels, turns, gatheredFirst, gatheredCount, gatheredData, stride);
            }
            for (JDIMENSION i = 0; i < count; ++i) {
                rows[i] = gatheredData + stride * (first - gatheredFirst + i);
                if (colourData == nullptr) continue;
                uint8_t* rgb = colourData + size_t{shape.width} * 3 * i;
                for (uint32_t x = 0; x < shape.width; ++x) {
                    rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = rows[i][x];
                }
                rows[i] = rgb;
            }
        });
}

bool SavePixels(const Picture& picture, const PixelSaveRequest& request, const SaveHead& head,
                std::vector<uint8_t>& out) {
    if (!RowsReadable(picture) || picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() < picture.PixelBytes()) {
        return false;
    }
    // A grey picture stays grey where the code allows it (4:4:4 / greyscale,
    // and the EXIF code of other samplings); the others need colour.
    const EncodeShape shape{
        picture.width, picture.height,
        IsGreyPicture(picture) && CodeAllows(request.formatCode, Sampling::Grey)};
    const auto plain = PlainView(picture);
    if (plain && (plain->bytesPerPixel == 1) == shape.grey) {
        return Encode(
            shape, request, head, out, [&](JDIMENSION first, JDIMENSION count, JSAMPROW* rows) {
                for (JDIMENSION i = 0; i < count; ++i) {
                    rows[i] = const_cast<uint8_t*>(plain->data + plain->stride * (first + i));
                }
            });
    }
    const size_t stride = size_t{picture.width} * (shape.grey ? 1 : 3);
    std::vector<uint8_t> band(stride * kBand);
    uint8_t* const bandData = band.data();
    return Encode(shape, request, head, out,
                  [&](JDIMENSION first, JDIMENSION count, JSAMPROW* rows) {
                      for (JDIMENSION i = 0; i < count; ++i) {
                          rows[i] = bandData + stride * i;
                          if (shape.grey) {
                              RowToGrey(picture, first + i, rows[i]);
                          } else {
                              RowToRgb(picture, first + i, rows[i]);
                          }
                      }
                  });
}

}  // namespace qx::img::jpeg
