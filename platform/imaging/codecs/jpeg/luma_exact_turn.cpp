#include "codecs/jpeg/luma_exact_turn.h"

#include <array>
#include <atomic>
#include <memory>

#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/block_turn.h"
#include "codecs/jpeg/chroma_regrid.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/large_pages.h"
#include "codecs/jpeg/turn_source.h"

namespace qx::img::jpeg {

namespace {

std::atomic<bool> turnAllowed{true};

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
    // The source's coefficients and the turned ones are held whole at once:
    // a picture whose two sets do not fit the budget is re-encoded in bands
    // from its pixels instead.
    std::unique_ptr<Coefficients> coefficients;
    const TurnOutcome opened = OpenTurnSource(request, LumaExactTurnApplies, 2, coefficients);
    if (opened != TurnOutcome::Written) return opened;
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
    BlockPlane& turnedLuma = turnedRows[0];
    AskForLargePages(turnedLuma.rows[0], turnedLuma.rows[turnedLuma.height - 1] + turnedLuma.width);
    BlockTurn lumaTurn;
    lumaTurn.source = &sourceRows[0].rows;
    lumaTurn.sourceWidth = lumaTurn.readableWidth = luma.width_in_blocks;
    lumaTurn.sourceHeight = lumaTurn.readableHeight = luma.height_in_blocks;
    lumaTurn.turned = turnedLuma.rows.data();
    lumaTurn.endRow = turnedLuma.height;
    lumaTurn.turnedWidth = turnedLuma.width;
    TurnBlocks(lumaTurn, turns, range);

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
