#include "codecs/jpeg/jpeg_coefficient_turn.h"

#include <algorithm>
#include <array>
#include <utility>

#include <jerror.h>

#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/block_turn.h"
#include "codecs/jpeg/turn_source.h"

namespace qx::img::jpeg {

namespace {

bool LosslessTurnApplies(const jpeg_decompress_struct& header, int turns) {
    return TurnIsLossless(header.image_width, header.image_height,
                          header.max_h_samp_factor * DCTSIZE, header.max_v_samp_factor * DCTSIZE,
                          turns);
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
    std::unique_ptr<Coefficients> coefficients;
    const TurnOutcome opened = OpenTurnSource(request, LosslessTurnApplies, coefficients);
    if (opened != TurnOutcome::Written) return opened;
    Decompressor& source = coefficients->reader;
    jvirt_barray_ptr* const sourceArrays = coefficients->arrays;
    const int components = source->num_components;

    // The turned arrays are never held whole: the encoder reads them in
    // order, and each band of rows is turned from the source as it is read.
    Compressor turned;
    BlockArrays turnedStore(reinterpret_cast<j_common_ptr>(turned.get()));
    std::array<BlockTurn, MAX_COMPONENTS> parts{};
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    CodableRange range;
    bool uncodable = false;  // a coefficient no baseline table can code was met
    const auto turnedCommon = reinterpret_cast<j_common_ptr>(turned.get());
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
        const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
        BlockTurn& part = parts[c];
        part.source = &coefficients->store->StoredRows(sourceArrays[c]);
        if (part.source->size() < h) return TurnOutcome::Failed;
        part.turnedWidth = odd ? h : w;
        const JDIMENSION turnedHeight = odd ? w : h;
        part.sourceWidth = comp.width_in_blocks;
        part.sourceHeight = comp.height_in_blocks;
        // Every block of the padded source is read as it stands: the turn
        // leaves the padding of its last MCUs where the encoder wants it.
        part.readableWidth = w;
        part.readableHeight = h;
        // The turned component's rows are read a sampling factor at a time.
        const auto step = static_cast<JDIMENSION>(odd ? comp.h_samp_factor : comp.v_samp_factor);
        turnedArrays[c] =
            turnedStore.Computed(part.turnedWidth, turnedHeight, step,
                                 [&part, turns, &range, &uncodable, turnedCommon](
                                     JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows) {
                                     BlockTurn band = part;
                                     band.turned = rows;
                                     band.firstRow = first;
                                     band.endRow = first + count;
                                     TurnBlocks(band, turns, range);
                                     if (!range.Codable()) {
                                         uncodable = true;
                                         ERREXIT(turnedCommon, JERR_BAD_VIRTUAL_ACCESS);
                                     }
                                 });
    }
    if (!StartTurnedFile(source, request, head, turnedArrays.data(), turned)) {
        return TurnOutcome::Failed;
    }

    // Coefficients no baseline table can code are saved from the pixels.
    return FinishTurnedFile(turned, head, uncodable, out);
}

}  // namespace qx::img::jpeg
