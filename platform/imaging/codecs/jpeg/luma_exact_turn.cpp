#include "codecs/jpeg/luma_exact_turn.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/chroma_regrid.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"
#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {

std::atomic<bool> turnAllowed{true};

JDIMENSION RoundUp(JDIMENSION value, int multiple) {
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// Where turned block (x, y) comes from among the unturned component's
// width x height blocks, clamped to them: blocks past the turned picture's
// right and bottom edges (the padding of its last MCU) repeat its edge.
struct TurnedPosition {
    int turns;
    int64_t width, height;

    int64_t SourceX(int64_t x, int64_t y) const {
        const int64_t sx = turns == 1   ? y
                           : turns == 2 ? width - 1 - x
                           : turns == 3 ? width - 1 - y
                                        : x;
        return std::clamp<int64_t>(sx, 0, width - 1);
    }
    int64_t SourceY(int64_t x, int64_t y) const {
        const int64_t sy = turns == 1   ? height - 1 - x
                           : turns == 2 ? height - 1 - y
                           : turns == 3 ? x
                                        : y;
        return std::clamp<int64_t>(sy, 0, height - 1);
    }
};

// One block turned clockwise by Turns quarter turns: transposed for an odd
// turn, the odd frequencies of each mirrored direction negated.
template <int Turns>
inline void TurnBlock(const JCOEF* __restrict from, JCOEF* __restrict to) {
    for (int r = 0; r < DCTSIZE; ++r) {
#pragma GCC unroll 8
        for (int c = 0; c < DCTSIZE; ++c) {
            if constexpr (Turns == 1) {
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (c & 1) ? static_cast<JCOEF>(-v) : v;
            } else if constexpr (Turns == 2) {
                const JCOEF v = from[r * DCTSIZE + c];
                to[r * DCTSIZE + c] = ((r + c) & 1) ? static_cast<JCOEF>(-v) : v;
            } else {
                const JCOEF v = from[c * DCTSIZE + r];
                to[r * DCTSIZE + c] = (r & 1) ? static_cast<JCOEF>(-v) : v;
            }
        }
    }
}

// What every baseline Huffman table, the standard ones too, can code.
struct CodableRange {
    int acLow = 0, acHigh = 0, dcLow = 0, dcHigh = 0;

    void Take(const JCOEF* block) {
        dcLow = std::min<int>(dcLow, block[0]);
        dcHigh = std::max<int>(dcHigh, block[0]);
        JCOEF low = 0, high = 0;
        for (int k = 1; k < DCTSIZE2; ++k) {
            low = std::min(low, block[k]);
            high = std::max(high, block[k]);
        }
        acLow = std::min<int>(acLow, low);
        acHigh = std::max<int>(acHigh, high);
    }
    bool Codable() const {
        return acLow >= -1023 && acHigh <= 1023 && dcLow >= -1024 && dcHigh <= 1023;
    }
};

template <int Turns>
void TurnLuma(const BlockPlane& source, JDIMENSION sourceWidth, JDIMENSION sourceHeight,
              const BlockPlane& turned, CodableRange& range) {
    const TurnedPosition at{Turns, sourceWidth, sourceHeight};
    constexpr JDIMENSION kTile = 16;  // the source rows read across stay in the caches
    for (JDIMENSION tileY = 0; tileY < turned.height; tileY += kTile) {
        const JDIMENSION endY = std::min(tileY + kTile, turned.height);
        for (JDIMENSION tileX = 0; tileX < turned.width; tileX += kTile) {
            const JDIMENSION endX = std::min(tileX + kTile, turned.width);
            for (JDIMENSION y = tileY; y < endY; ++y) {
                JBLOCKROW out = turned.rows[y];
                for (JDIMENSION x = tileX; x < endX; ++x) {
                    const JCOEF* from = source.rows[at.SourceY(x, y)][at.SourceX(x, y)];
                    TurnBlock<Turns>(from, out[x]);
                    range.Take(out[x]);
                }
            }
        }
    }
}

}  // namespace

void AllowLumaExactTurn(bool allowed) { turnAllowed.store(allowed); }

bool LumaExactTurnApplies(const jpeg_decompress_struct& header, int clockwiseQuarterTurns) {
    const int turns = clockwiseQuarterTurns & 3;
    if (turns == 0 || !turnAllowed.load()) return false;
    if (header.num_components != 3 || header.jpeg_color_space != JCS_YCbCr) return false;
    for (int c = 1; c < 3; ++c) {
        if (header.comp_info[c].h_samp_factor != 1 || header.comp_info[c].v_samp_factor != 1) {
            return false;
        }
    }
    const int mcuWidth = header.max_h_samp_factor * DCTSIZE;
    const int mcuHeight = header.max_v_samp_factor * DCTSIZE;
    return TurnIsLossless(header.image_width, header.image_height, DCTSIZE, DCTSIZE, turns) &&
           !TurnIsLossless(header.image_width, header.image_height, mcuWidth, mcuHeight, turns);
}

TurnOutcome SaveLumaExactTurn(const TurnRequest& request, const SaveHead& head,
                              std::vector<uint8_t>& out) {
    const int turns = request.clockwiseQuarterTurns & 3;
    const bool odd = (turns & 1) != 0;
    {
        Decompressor header;
        if (!header.ReadHeader(request.source.data(), request.source.size())) {
            return TurnOutcome::Failed;
        }
        if (!LumaExactTurnApplies(*header.get(), turns)) return TurnOutcome::NotLossless;
        SamplingFactors factors = FactorsOf(*header.get());
        if (odd) std::swap(factors.h, factors.v);
        uint32_t width = header->image_width, height = header->image_height;
        if (odd) std::swap(width, height);
        if (!CodeAllows(request.formatCode, Classify(factors)) || width != request.width ||
            height != request.height) {
            return TurnOutcome::NotLossless;
        }
        // The source's coefficients and the turned ones are held whole at
        // once: a picture whose two sets do not fit the budget is re-encoded
        // in bands from its pixels instead.
        if (2 * CoefficientArrayBytes(*header.get()) > Limits().budgetBytes) {
            return TurnOutcome::NotLossless;
        }
    }

    DropKeptRows();  // this turn wants coefficients, not pixels
    std::unique_ptr<Coefficients> coefficients = TakeKeptCoefficients(request.source);
    // The source's bytes outlive the save: read where they are.
    if (!coefficients) coefficients = ReadCoefficients(request.source, false);
    if (!coefficients) return TurnOutcome::Failed;
    Decompressor& source = coefficients->reader;
    jvirt_barray_ptr* const sourceArrays = coefficients->arrays;

    Compressor turned;
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    std::array<BlockPlane, 3> turnedRows{};
    if (!Guarded(turned.trap(), [&] {
            jpeg_copy_critical_parameters(source.get(), turned.get());
            for (int c = 0; c < 3; ++c) {
                const jpeg_component_info& comp = source->comp_info[c];
                const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
                const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
                turnedRows[c].width = odd ? h : w;
                turnedRows[c].height = odd ? w : h;
                turnedArrays[c] = turned->mem->request_virt_barray(
                    reinterpret_cast<j_common_ptr>(turned.get()), JPOOL_IMAGE, FALSE,
                    turnedRows[c].width, turnedRows[c].height, turnedRows[c].height);
            }
            if (odd) TurnFrameParameters(*turned.get());
            PrepareHead(turned.get(), head);
            turned->optimize_coding = request.optimiseHuffman ? TRUE : FALSE;
            turned.WriteToMemory(request.source.size() + request.source.size() / 8);
            jpeg_write_coefficients(turned.get(), turnedArrays.data());
            WriteHeadMarkers(turned.get(), head);
        })) {
        return TurnOutcome::Failed;
    }

    std::array<BlockPlane, 3> sourceRows{};
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        BlockPlane& rows = sourceRows[c];
        rows.width = comp.width_in_blocks;
        rows.height = comp.height_in_blocks;
        rows.rows = coefficients->store->StoredRows(sourceArrays[c]);
        if (rows.rows.size() < RoundUp(comp.height_in_blocks, comp.v_samp_factor)) {
            return TurnOutcome::Failed;
        }
    }
    if (!Guarded(turned.trap(), [&] {
            for (int c = 0; c < 3; ++c) {
                BlockPlane& rows = turnedRows[c];
                JBLOCKARRAY all =
                    turned->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(turned.get()),
                                                    turnedArrays[c], 0, rows.height, TRUE);
                rows.rows.assign(all, all + rows.height);
            }
        })) {
        return TurnOutcome::Failed;
    }

    CodableRange range;
    const jpeg_component_info& luma = source->comp_info[0];
    const BlockPlane& turnedLuma = turnedRows[0];
    AskForLargePages(turnedLuma.rows[0], turnedLuma.rows[turnedLuma.height - 1] + turnedLuma.width);
    switch (turns) {
        case 1:
            TurnLuma<1>(sourceRows[0], luma.width_in_blocks, luma.height_in_blocks, turnedLuma,
                        range);
            break;
        case 2:
            TurnLuma<2>(sourceRows[0], luma.width_in_blocks, luma.height_in_blocks, turnedLuma,
                        range);
            break;
        default:
            TurnLuma<3>(sourceRows[0], luma.width_in_blocks, luma.height_in_blocks, turnedLuma,
                        range);
            break;
    }

    for (int c = 1; c < 3; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JQUANT_TBL* sourceTable = comp.quant_table;
        const JQUANT_TBL* turnedTable = turned->quant_tbl_ptrs[turned->comp_info[c].quant_tbl_no];
        if (sourceTable == nullptr || turnedTable == nullptr) return TurnOutcome::Failed;
        ChromaRegrid regrid;
        regrid.source = &sourceRows[c];
        regrid.sampleWidth = comp.downsampled_width;
        regrid.sampleHeight = comp.downsampled_height;
        regrid.sourceSteps = sourceTable->quantval;
        regrid.clockwiseQuarterTurns = turns;
        regrid.turned = &turnedRows[c];
        regrid.turnedSteps = turnedTable->quantval;
        // A step of 0 decodes but cannot quantise: such a photo is
        // re-encoded with the standard tables instead.
        if (!RegridTurnedChroma(regrid)) return TurnOutcome::NotLossless;
        for (JDIMENSION y = 0; y < turnedRows[c].height; ++y) {
            for (JDIMENSION x = 0; x < turnedRows[c].width; ++x)
                range.Take(turnedRows[c].rows[y][x]);
        }
    }
    // Coefficients no baseline table can code: saved from the pixels.
    if (!range.Codable()) return TurnOutcome::NotLossless;

    if (!Guarded(turned.trap(), [&] { jpeg_finish_compress(turned.get()); })) {
        return TurnOutcome::Failed;
    }
    return FinishFile(turned, head, out) ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
