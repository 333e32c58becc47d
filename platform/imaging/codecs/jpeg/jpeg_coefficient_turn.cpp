#include "codecs/jpeg/jpeg_coefficient_turn.h"

#include <algorithm>
#include <array>
#include <utility>

#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"
#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {

JDIMENSION RoundUp(JDIMENSION value, int multiple) {
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// One block turned clockwise by Turns quarter turns: the coefficients
// transposed for an odd turn, and the odd frequencies of each mirrored
// direction negated.
template <int Turns>
inline void TurnBlock(const JCOEF* __restrict from, JCOEF* __restrict to) {
    for (int r = 0; r < DCTSIZE; ++r) {
#pragma GCC unroll 8
        for (int c = 0; c < DCTSIZE; ++c) {
            if constexpr (Turns == 1) {  // transpose, then mirror left to right
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (c & 1) ? static_cast<JCOEF>(-v) : v;
            } else if constexpr (Turns == 2) {  // mirror both ways
                const JCOEF v = from[r * DCTSIZE + c];
                to[r * DCTSIZE + c] = ((r + c) & 1) ? static_cast<JCOEF>(-v) : v;
            } else if constexpr (Turns == 3) {  // transpose, then mirror top to bottom
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (r & 1) ? static_cast<JCOEF>(-v) : v;
            } else {
                to[r * DCTSIZE + c] = from[r * DCTSIZE + c];
            }
        }
    }
}

// The coefficient range every baseline Huffman table, the standard ones too,
// has codes for: AC values of up to 10 bits, DC values whose differences fit
// in 11. A damaged or crafted file can hold larger ones, which libjpeg reads
// without complaint; written with the standard tables they would make a
// file no decoder can follow.
struct CodableRange {
    JCOEF acLow = 0, acHigh = 0, dcLow = 0, dcHigh = 0;

    void Take(const JCOEF* block) {
        dcLow = std::min(dcLow, block[0]);
        dcHigh = std::max(dcHigh, block[0]);
        JCOEF low = 0, high = 0;
        for (int k = 1; k < DCTSIZE2; ++k) {
            low = std::min(low, block[k]);
            high = std::max(high, block[k]);
        }
        acLow = std::min(acLow, low);
        acHigh = std::max(acHigh, high);
    }
    bool Codable() const {
        return acLow >= -1023 && acHigh <= 1023 && dcLow >= -1024 && dcHigh <= 1023;
    }
};

struct ComponentArrays {
    jvirt_barray_ptr turned = nullptr;
    JDIMENSION turnedWidth = 0;  // in blocks, padded to whole MCUs
    JDIMENSION turnedHeight = 0;
};

struct ComponentTurn {
    const std::vector<JBLOCKROW>* sourceRows;
    JBLOCKARRAY turnedRows;
    JDIMENSION turnedWidth, turnedHeight;  // padded
    JDIMENSION sourceWidth, sourceHeight;  // whole blocks of the component
};

// Fills one component's turned array from the source rows, in tiles so that
// the rows read across stay in the caches.
template <int Turns>
void TurnComponent(const ComponentTurn& t, CodableRange& range) {
    constexpr JDIMENSION kTile = 16;
    const std::vector<JBLOCKROW>& source = *t.sourceRows;
    for (JDIMENSION tileY = 0; tileY < t.turnedHeight; tileY += kTile) {
        const JDIMENSION endY = std::min(tileY + kTile, t.turnedHeight);
        for (JDIMENSION tileX = 0; tileX < t.turnedWidth; tileX += kTile) {
            const JDIMENSION endX = std::min(tileX + kTile, t.turnedWidth);
            for (JDIMENSION y = tileY; y < endY; ++y) {
                JBLOCKROW out = t.turnedRows[y];
                for (JDIMENSION x = tileX; x < endX; ++x) {
                    JDIMENSION sx = x, sy = y;
                    if constexpr (Turns == 1) {
                        sx = y;
                        sy = t.sourceHeight - 1 - x;
                    } else if constexpr (Turns == 2) {
                        sx = t.sourceWidth - 1 - x;
                        sy = t.sourceHeight - 1 - y;
                    } else if constexpr (Turns == 3) {
                        sx = t.sourceWidth - 1 - y;
                        sy = x;
                    }
                    TurnBlock<Turns>(source[sy][sx], out[x]);
                    range.Take(out[x]);
                }
            }
        }
    }
}

void TurnComponent(const ComponentTurn& t, int turns, CodableRange& range) {
    switch (turns) {
        case 1:
            return TurnComponent<1>(t, range);
        case 2:
            return TurnComponent<2>(t, range);
        case 3:
            return TurnComponent<3>(t, range);
        default:
            return TurnComponent<0>(t, range);
    }
}

}  // namespace

bool TurnIsLossless(uint32_t width, uint32_t height, int mcuWidth, int mcuHeight, int turns) {
    const bool wholeWidth = width % static_cast<uint32_t>(mcuWidth) == 0;
    const bool wholeHeight = height % static_cast<uint32_t>(mcuHeight) == 0;
    switch (turns & 3) {
        case 1:
            return wholeHeight;  // the bottom edge becomes the left one
        case 2:
            return wholeWidth && wholeHeight;
        case 3:
            return wholeWidth;  // the right edge becomes the top one
        default:
            return true;
    }
}

TurnOutcome SaveTurnedCoefficients(const TurnRequest& request, const SaveHead& head,
                                   std::vector<uint8_t>& out) {
    const int turns = request.clockwiseQuarterTurns & 3;
    const bool odd = (turns & 1) != 0;
    {
        // The headers decide whether the turn can be lossless at all.
        Decompressor header;
        if (!header.ReadHeader(request.source.data(), request.source.size())) {
            return TurnOutcome::Failed;
        }
        SamplingFactors factors = FactorsOf(*header.get());
        if (odd) std::swap(factors.h, factors.v);
        uint32_t width = header->image_width, height = header->image_height;
        if (odd) std::swap(width, height);
        if (!CodeAllows(request.formatCode, Classify(factors)) || width != request.width ||
            height != request.height ||
            !TurnIsLossless(header->image_width, header->image_height,
                            header->max_h_samp_factor * DCTSIZE,
                            header->max_v_samp_factor * DCTSIZE, turns)) {
            return TurnOutcome::NotLossless;
        }
    }

    DropKeptRows();  // the turn wants coefficients, not pixels
    std::unique_ptr<Coefficients> coefficients = TakeKeptCoefficients(request.source);
    if (!coefficients) coefficients = ReadCoefficients(request.source);
    if (!coefficients) return TurnOutcome::Failed;
    Decompressor& source = coefficients->reader;
    jvirt_barray_ptr* const sourceArrays = coefficients->arrays;
    const int components = source->num_components;

    Compressor turned;
    std::array<ComponentArrays, MAX_COMPONENTS> arrays{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    // The turned arrays belong to the compressor, which realises them when
    // it starts; they are filled before it reads them at the finish.
    if (!Guarded(turned.trap(), [&] {
            jpeg_copy_critical_parameters(source.get(), turned.get());
            for (int c = 0; c < components; ++c) {
                const jpeg_component_info& comp = source->comp_info[c];
                ComponentArrays& a = arrays[c];
                const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
                const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
                a.turnedWidth = odd ? h : w;
                a.turnedHeight = odd ? w : h;
                a.turned = turned->mem->request_virt_barray(
                    reinterpret_cast<j_common_ptr>(turned.get()), JPOOL_IMAGE, FALSE, a.turnedWidth,
                    a.turnedHeight, a.turnedHeight);
                turnedArrays[c] = a.turned;
            }
            if (odd) {
                std::swap(turned->image_width, turned->image_height);
                for (int c = 0; c < components; ++c) {
                    jpeg_component_info& comp = turned->comp_info[c];
                    std::swap(comp.h_samp_factor, comp.v_samp_factor);
                }
                for (JQUANT_TBL* table : turned->quant_tbl_ptrs) {
                    if (table == nullptr) continue;
                    for (int r = 0; r < DCTSIZE; ++r) {
                        for (int col = r + 1; col < DCTSIZE; ++col) {
                            std::swap(table->quantval[r * DCTSIZE + col],
                                      table->quantval[col * DCTSIZE + r]);
                        }
                    }
                }
            }
            PrepareHead(turned.get(), head);
            turned->optimize_coding = request.optimiseHuffman ? TRUE : FALSE;
            turned.WriteToMemory(request.source.size() + request.source.size() / 8);
            jpeg_write_coefficients(turned.get(), turnedArrays.data());
            WriteHeadMarkers(turned.get(), head);
        })) {
        return TurnOutcome::Failed;
    }

    CodableRange range;
    // Every array is whole in memory (libjpeg has no backing store), so the
    // row pointers taken here stay valid.
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JDIMENSION rows = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
        std::vector<JBLOCKROW> sourceRows(rows);
        JBLOCKARRAY turnedRows = nullptr;
        const ComponentArrays& a = arrays[c];
        const bool reached = Guarded(source.trap(), [&] {
            const auto common = reinterpret_cast<j_common_ptr>(source.get());
            const auto step = static_cast<JDIMENSION>(comp.v_samp_factor);
            for (JDIMENSION y = 0; y < rows; y += step) {
                JBLOCKARRAY band =
                    source->mem->access_virt_barray(common, sourceArrays[c], y, step, FALSE);
                for (JDIMENSION i = 0; i < step; ++i) sourceRows[y + i] = band[i];
            }
        });
        if (!reached || !Guarded(turned.trap(), [&] {
                turnedRows =
                    turned->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(turned.get()),
                                                    a.turned, 0, a.turnedHeight, TRUE);
            })) {
            return TurnOutcome::Failed;
        }
        AskForLargePages(turnedRows[0], turnedRows[a.turnedHeight - 1] + a.turnedWidth);
        TurnComponent({&sourceRows, turnedRows, a.turnedWidth, a.turnedHeight, comp.width_in_blocks,
                       comp.height_in_blocks},
                      turns, range);
    }
    // Coefficients no baseline table can code are saved from the pixels.
    if (!range.Codable()) return TurnOutcome::NotLossless;

    if (!Guarded(turned.trap(), [&] { jpeg_finish_compress(turned.get()); })) {
        return TurnOutcome::Failed;
    }
    return FinishFile(turned, head, out) ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
