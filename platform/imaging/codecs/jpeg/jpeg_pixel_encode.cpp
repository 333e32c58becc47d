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

bool SavePixels(const Picture& picture, const PixelSaveRequest& request, const SaveHead& head,
                std::vector<uint8_t>& out) {
    if (!RowsReadable(picture) || picture.width == 0 || picture.height == 0 ||
        picture.width > JPEG_MAX_DIMENSION || picture.height > JPEG_MAX_DIMENSION ||
        picture.pixels.size() < picture.PixelBytes()) {
        return false;
    }
    // A grey picture stays grey where the code allows it (4:4:4 / greyscale,
    // and the EXIF code of other samplings); the others need colour.
    const Sampling standard = DefaultSamplingFor(request.formatCode);
    const bool writeGrey = IsGreyPicture(picture) && CodeAllows(request.formatCode, Sampling::Grey);
    const auto source = ReadSourceTables(request.source, request.clockwiseQuarterTurns,
                                         request.formatCode, writeGrey);
    const size_t components = writeGrey ? 1 : 3;
    std::vector<uint8_t> row(size_t{picture.width} * components);

    Compressor c;
    uint8_t* const rowData = row.data();
    return Guarded(c.trap(),
                   [&] {
                       c->image_width = picture.width;
                       c->image_height = picture.height;
                       c->input_components = static_cast<int>(components);
                       c->in_color_space = writeGrey ? JCS_GRAYSCALE : JCS_RGB;
                       jpeg_set_defaults(c.get());
                       jpeg_set_quality(c.get(), StandardTableQuality(request.quality), TRUE);
                       if (source) {
                           UseSourceTables(c.get(), *source);
                       } else if (!writeGrey) {
                           UseStandardSampling(c.get(), standard);
                       }
                       c->dct_method = JDCT_ISLOW;
                       c->optimize_coding = TRUE;
                       PrepareHead(c.get(), head);
                       c.WriteToMemory(picture.PixelBytes() / 8);
                       jpeg_start_compress(c.get(), TRUE);
                       WriteHeadMarkers(c.get(), head);
                       while (c->next_scanline < c->image_height) {
                           if (writeGrey) {
                               RowToGrey(picture, c->next_scanline, rowData);
                           } else {
                               RowToRgb(picture, c->next_scanline, rowData);
                           }
                           JSAMPROW rows[1] = {rowData};
                           jpeg_write_scanlines(c.get(), rows, 1);
                       }
                       jpeg_finish_compress(c.get());
                   }) &&
           FinishFile(c, head, out);
}

}  // namespace qx::img::jpeg
