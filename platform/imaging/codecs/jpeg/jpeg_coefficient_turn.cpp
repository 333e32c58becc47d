#include "codecs/jpeg/jpeg_coefficient_turn.h"

#include <array>
#include <utility>

#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"

namespace qx::img::jpeg {

namespace {

JDIMENSION RoundUp(JDIMENSION value, int multiple) {
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// Where each coefficient of a turned block comes from, and its sign.
struct BlockTurn {
    std::array<uint8_t, DCTSIZE2> from{};
    std::array<int8_t, DCTSIZE2> sign{};
};

BlockTurn BlockTurnFor(int turns) {
    BlockTurn t;
    for (int r = 0; r < DCTSIZE; ++r) {
        for (int c = 0; c < DCTSIZE; ++c) {
            const int k = r * DCTSIZE + c;
            switch (turns) {
                case 1:  // transpose, then mirror left to right
                    t.from[k] = static_cast<uint8_t>(c * DCTSIZE + r);
                    t.sign[k] = (c & 1) ? -1 : 1;
                    break;
                case 2:  // mirror both ways
                    t.from[k] = static_cast<uint8_t>(k);
                    t.sign[k] = ((r + c) & 1) ? -1 : 1;
                    break;
                case 3:  // transpose, then mirror top to bottom
                    t.from[k] = static_cast<uint8_t>(c * DCTSIZE + r);
                    t.sign[k] = (r & 1) ? -1 : 1;
                    break;
                default:
                    t.from[k] = static_cast<uint8_t>(k);
                    t.sign[k] = 1;
                    break;
            }
        }
    }
    return t;
}

struct ComponentArrays {
    jvirt_barray_ptr turned = nullptr;
    JDIMENSION turnedWidth = 0;  // in blocks, padded to whole MCUs
    JDIMENSION turnedHeight = 0;
};

// Fills one component's turned array from the source rows. Source block
// (x, y) of a component of sourceWidth x sourceHeight whole blocks.
void TurnComponent(const std::vector<JBLOCKROW>& sourceRows, JBLOCKARRAY turnedRows,
                   JDIMENSION turnedWidth, JDIMENSION turnedHeight, JDIMENSION sourceWidth,
                   JDIMENSION sourceHeight, int turns, const BlockTurn& blockTurn) {
    for (JDIMENSION y = 0; y < turnedHeight; ++y) {
        for (JDIMENSION x = 0; x < turnedWidth; ++x) {
            JDIMENSION sx = x, sy = y;
            switch (turns) {
                case 1:
                    sx = y;
                    sy = sourceHeight - 1 - x;
                    break;
                case 2:
                    sx = sourceWidth - 1 - x;
                    sy = sourceHeight - 1 - y;
                    break;
                case 3:
                    sx = sourceWidth - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            const JCOEF* from = sourceRows[sy][sx];
            JCOEF* to = turnedRows[y][x];
            for (int k = 0; k < DCTSIZE2; ++k) {
                to[k] = static_cast<JCOEF>(from[blockTurn.from[k]] * blockTurn.sign[k]);
            }
        }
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
    Decompressor source;
    if (!source.ReadHeader(request.source.data(), request.source.size()))
        return TurnOutcome::Failed;

    SamplingFactors factors = FactorsOf(*source.get());
    if (odd) std::swap(factors.h, factors.v);
    uint32_t width = source->image_width, height = source->image_height;
    if (odd) std::swap(width, height);
    if (!CodeAllows(request.formatCode, Classify(factors)) || width != request.width ||
        height != request.height ||
        !TurnIsLossless(source->image_width, source->image_height,
                        source->max_h_samp_factor * DCTSIZE, source->max_v_samp_factor * DCTSIZE,
                        turns)) {
        return TurnOutcome::NotLossless;
    }

    // The turned arrays are requested before the source's are read, so that
    // libjpeg realises them together (and counts them against its limit).
    const int components = source->num_components;
    std::array<ComponentArrays, MAX_COMPONENTS> arrays{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    jvirt_barray_ptr* sourceArrays = nullptr;
    if (!Guarded(source.trap(), [&] {
            for (int c = 0; c < components; ++c) {
                const jpeg_component_info& comp = source->comp_info[c];
                ComponentArrays& a = arrays[c];
                const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
                const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
                a.turnedWidth = odd ? h : w;
                a.turnedHeight = odd ? w : h;
                a.turned = source->mem->request_virt_barray(
                    reinterpret_cast<j_common_ptr>(source.get()), JPOOL_IMAGE, FALSE, a.turnedWidth,
                    a.turnedHeight, a.turnedHeight);
                turnedArrays[c] = a.turned;
            }
            sourceArrays = jpeg_read_coefficients(source.get());
        })) {
        return TurnOutcome::Failed;
    }

    // Every array is whole in memory (libjpeg has no backing store), so the
    // row pointers taken here stay valid.
    const BlockTurn blockTurn = BlockTurnFor(turns);
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JDIMENSION rows = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
        std::vector<JBLOCKROW> sourceRows(rows);
        JBLOCKARRAY turnedRows = nullptr;
        const ComponentArrays& a = arrays[c];
        if (!Guarded(source.trap(), [&] {
                const auto common = reinterpret_cast<j_common_ptr>(source.get());
                const auto step = static_cast<JDIMENSION>(comp.v_samp_factor);
                for (JDIMENSION y = 0; y < rows; y += step) {
                    JBLOCKARRAY band =
                        source->mem->access_virt_barray(common, sourceArrays[c], y, step, FALSE);
                    for (JDIMENSION i = 0; i < step; ++i) sourceRows[y + i] = band[i];
                }
                turnedRows =
                    source->mem->access_virt_barray(common, a.turned, 0, a.turnedHeight, TRUE);
            })) {
            return TurnOutcome::Failed;
        }
        TurnComponent(sourceRows, turnedRows, a.turnedWidth, a.turnedHeight, comp.width_in_blocks,
                      comp.height_in_blocks, turns, blockTurn);
    }

    Compressor turned;
    const bool written = Guarded(turned.trap(), [&] {
        jpeg_copy_critical_parameters(source.get(), turned.get());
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
        jpeg_finish_compress(turned.get());
    });
    if (!written || !Guarded(source.trap(), [&] { jpeg_finish_decompress(source.get()); })) {
        return TurnOutcome::Failed;
    }
    return FinishFile(turned, head, out) ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
