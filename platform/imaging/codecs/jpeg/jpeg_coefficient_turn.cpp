#include "codecs/jpeg/jpeg_coefficient_turn.h"

#include <algorithm>
#include <array>
#include <utility>

#include <jerror.h>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"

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

struct ComponentTurn {
    const std::vector<JBLOCKROW>* sourceRows;
    JBLOCKARRAY turnedRows;  // rows [firstRow, endRow) of the turned array
    JDIMENSION firstRow, endRow;
    JDIMENSION turnedWidth, turnedHeight;  // padded
    JDIMENSION sourceWidth, sourceHeight;  // whole blocks of the component
};

// Fills rows of one component's turned array from the source rows, in tiles
// so that the rows read across stay in the caches.
template <int Turns>
void TurnComponent(const ComponentTurn& t, CodableRange& range) {
    constexpr JDIMENSION kTile = 16;
    const std::vector<JBLOCKROW>& source = *t.sourceRows;
    for (JDIMENSION tileY = t.firstRow; tileY < t.endRow; tileY += kTile) {
        const JDIMENSION endY = std::min(tileY + kTile, t.endRow);
        for (JDIMENSION tileX = 0; tileX < t.turnedWidth; tileX += kTile) {
            const JDIMENSION endX = std::min(tileX + kTile, t.turnedWidth);
            for (JDIMENSION y = tileY; y < endY; ++y) {
                JBLOCKROW out = t.turnedRows[y - t.firstRow];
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

void TurnFrameParameters(jpeg_compress_struct& turned) {
    std::swap(turned.image_width, turned.image_height);
    for (int c = 0; c < turned.num_components; ++c) {
        jpeg_component_info& comp = turned.comp_info[c];
        std::swap(comp.h_samp_factor, comp.v_samp_factor);
    }
    // A turned block's coefficients are transposed: so are the steps.
    for (JQUANT_TBL* table : turned.quant_tbl_ptrs) {
        if (table == nullptr) continue;
        for (int r = 0; r < DCTSIZE; ++r) {
            for (int col = r + 1; col < DCTSIZE; ++col) {
                std::swap(table->quantval[r * DCTSIZE + col], table->quantval[col * DCTSIZE + r]);
            }
        }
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
        // Coefficients that cannot be held: the pixels may still be.
        if (CoefficientArrayBytes(*header.get()) > Limits().budgetBytes) {
            return TurnOutcome::NotLossless;
        }
    }

    DropKeptRows();  // the turn wants coefficients, not pixels
    std::unique_ptr<Coefficients> coefficients = TakeKeptCoefficients(request.source);
    // The source's bytes outlive the save: read where they are.
    if (!coefficients) coefficients = ReadCoefficients(request.source, false);
    if (!coefficients) return TurnOutcome::Failed;
    Decompressor& source = coefficients->reader;
    jvirt_barray_ptr* const sourceArrays = coefficients->arrays;
    const int components = source->num_components;

    // The turned arrays are never held whole: the encoder reads them in
    // order, and each band of rows is turned from the source as it is read.
    Compressor turned;
    BlockArrays turnedStore(reinterpret_cast<j_common_ptr>(turned.get()));
    std::array<ComponentTurn, MAX_COMPONENTS> parts{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    CodableRange range;
    bool uncodable = false;  // a coefficient no baseline table can code was met
    const auto turnedCommon = reinterpret_cast<j_common_ptr>(turned.get());
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
        const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
        ComponentTurn& part = parts[c];
        part.sourceRows = &coefficients->store->StoredRows(sourceArrays[c]);
        if (part.sourceRows->size() < h) return TurnOutcome::Failed;
        part.turnedWidth = odd ? h : w;
        part.turnedHeight = odd ? w : h;
        part.sourceWidth = comp.width_in_blocks;
        part.sourceHeight = comp.height_in_blocks;
        // The turned component's rows are read a sampling factor at a time.
        const auto step = static_cast<JDIMENSION>(odd ? comp.h_samp_factor : comp.v_samp_factor);
        turnedArrays[c] =
            turnedStore.Computed(part.turnedWidth, part.turnedHeight, step,
                                 [&part, turns, &range, &uncodable, turnedCommon](
                                     JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows) {
                                     ComponentTurn band = part;
                                     band.turnedRows = rows;
                                     band.firstRow = first;
                                     band.endRow = first + count;
                                     TurnComponent(band, turns, range);
                                     if (!range.Codable()) {
                                         uncodable = true;
                                         ERREXIT(turnedCommon, JERR_BAD_VIRTUAL_ACCESS);
                                     }
                                 });
    }
    if (!Guarded(turned.trap(), [&] {
            jpeg_copy_critical_parameters(source.get(), turned.get());
            if (odd) TurnFrameParameters(*turned.get());
            PrepareHead(turned.get(), head);
            turned->optimize_coding = request.optimiseHuffman ? TRUE : FALSE;
            turned.WriteToMemory(request.source.size() + request.source.size() / 8);
            jpeg_write_coefficients(turned.get(), turnedArrays.data());
            WriteHeadMarkers(turned.get(), head);
        })) {
        ThrowIfOutOfMemory(turned.trap());
        return TurnOutcome::Failed;
    }

    if (!Guarded(turned.trap(), [&] { jpeg_finish_compress(turned.get()); })) {
        // Coefficients no baseline table can code are saved from the pixels.
        if (uncodable) return TurnOutcome::NotLossless;
        ThrowIfOutOfMemory(turned.trap());
        return TurnOutcome::Failed;
    }
    return FinishFile(turned, head, out) ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
