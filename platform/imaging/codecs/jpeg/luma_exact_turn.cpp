/*
 * Decides whether a three-component YCbCr photo takes the luma-exact quarter turn and, when it
 * does, writes the turned file from its coefficients. LumaExactTurnApplies is the public test and
 * also the predicate handed to OpenTurnSource. SaveLumaExactTurn sizes each turned component and
 * registers block arrays that are computed band by band through callbacks: luma bands come from
 * TurnBlocks and chroma bands from a ChromaRegridder. The chroma callbacks dereference chroma[c],
 * which is set only after StartTurnedFile returns, so no band may be made before then.
 */
#include "codecs/jpeg/luma_exact_turn.h"

#include <array>
#include <atomic>
#include <memory>

#include <jerror.h>

#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/block_turn.h"
#include "codecs/jpeg/chroma_regrid.h"
#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/turn_source.h"

namespace qx::img::jpeg {

namespace {

// Process-wide switch read on every applicability check. It is atomic so a thread other than the
// saving one can flip it.
std::atomic<bool> turnAllowed{true};

}  // namespace

void AllowLumaExactTurn(bool allowed) { turnAllowed.store(allowed); }

bool LumaExactTurnApplies(const jpeg_decompress_struct& header, int clockwiseQuarterTurns) {
    // Masking with 3 maps any count into 0..3, negatives included: -1 becomes 3 and 5 becomes 1.
    const int turns = clockwiseQuarterTurns & 3;
    if (turns == 0 || !turnAllowed.load()) return false;
    // Both chroma components must have factors of 1, so each MCU holds exactly one block of each.
    if (header.num_components != 3 || header.jpeg_color_space != JCS_YCbCr) return false;
    for (int c = 1; c < 3; ++c) {
        if (header.comp_info[c].h_samp_factor != 1 || header.comp_info[c].v_samp_factor != 1) {
            return false;
        }
    }
    // MCU size in pixels, e.g. 16x16 for luma factors 2x2, or 8x8 when nothing is subsampled.
    const int mcuWidth = header.max_h_samp_factor * DCTSIZE;
    const int mcuHeight = header.max_v_samp_factor * DCTSIZE;
    // Applies only when the turn is lossless at single-block size but not at MCU size. A photo
    // that the whole-MCU turn could already handle is left to that turn.
    return TurnIsLossless(header.image_width, header.image_height, DCTSIZE, DCTSIZE, turns) &&
           !TurnIsLossless(header.image_width, header.image_height, mcuWidth, mcuHeight, turns);
}

TurnOutcome SaveLumaExactTurn(const TurnRequest& request, const SaveHead& head,
                              std::vector<uint8_t>& out) {
    const int turns = request.clockwiseQuarterTurns & 3;
    // An odd number of quarter turns swaps each component's width and height.
    const bool odd = (turns & 1) != 0;
    std::unique_ptr<Coefficients> coefficients;
    const TurnOutcome opened = OpenTurnSource(request, LumaExactTurnApplies, coefficients);
    // Any outcome other than Written, including NotLossless from the predicate, is passed back
    // unchanged.
    if (opened != TurnOutcome::Written) return opened;
    Decompressor& source = coefficients->reader;
    jvirt_barray_ptr* const sourceArrays = coefficients->arrays;

    std::array<BlockPlane, 3> sourceRows{};
    std::array<JDIMENSION, 3> turnedWidth{}, turnedHeight{};
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        BlockPlane& rows = sourceRows[c];
        rows.width = comp.width_in_blocks;
        rows.height = comp.height_in_blocks;
        rows.rows = coefficients->store->StoredRows(sourceArrays[c]);
        // Block counts rounded up by the component's sampling factor, so partial MCUs count whole.
        const JDIMENSION w = RoundUp(comp.width_in_blocks, comp.h_samp_factor);
        const JDIMENSION h = RoundUp(comp.height_in_blocks, comp.v_samp_factor);
        // The stored rows must cover the rounded height, or the turned array could ask for rows
        // that are not there.
        if (rows.rows.size() < h) return TurnOutcome::Failed;
        // w and h are the source's sizes; an odd turn stores them as turned height and width.
        turnedWidth[c] = odd ? h : w;
        turnedHeight[c] = odd ? w : h;
    }

    // The turned arrays are never held whole: the encoder reads them in
    // order, and each band of rows is made from the source as it is read,
    // the luma turned block by block, the chroma regridded.
    Compressor turned;
    // The compressor viewed as a common pointer, which the block store and ERREXIT both take.
    const auto turnedCommon = reinterpret_cast<j_common_ptr>(turned.get());
    BlockArrays turnedStore(turnedCommon);
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> turnedArrays{};
    CodableRange range;
    bool uncodable = false;  // a coefficient no baseline table can code was made
    // Run after each band. ERREXIT does not return here, so the flag is set first to tell this
    // abort apart from other encoder errors.
    const auto checked = [&range, &uncodable, turnedCommon] {
        if (!range.Codable()) {
            uncodable = true;
            ERREXIT(turnedCommon, JERR_BAD_VIRTUAL_ACCESS);
        }
    };
    const jpeg_component_info& luma = source->comp_info[0];
    BlockTurn lumaTurn;
    lumaTurn.source = &sourceRows[0].rows;
    // The whole source luma plane is readable; the turn reads no rows beyond its own block counts.
    lumaTurn.sourceWidth = lumaTurn.readableWidth = luma.width_in_blocks;
    lumaTurn.sourceHeight = lumaTurn.readableHeight = luma.height_in_blocks;
    lumaTurn.turnedWidth = turnedWidth[0];
    std::array<std::unique_ptr<ChromaRegridder>, 3> chroma;
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        // The turned component's rows are read a sampling factor at a time.
        const auto step = static_cast<JDIMENSION>(odd ? comp.h_samp_factor : comp.v_samp_factor);
        BlockArrays::MakeRows make;
        if (c == 0) {
            // Each band copies the shared setup and sets only its target rows and row range, so
            // bands can be made in any order. range is shared by every band of every component.
            make = [&lumaTurn, turns, &range, &checked](JDIMENSION first, JDIMENSION count,
                                                        JBLOCKARRAY rows) {
                BlockTurn band = lumaTurn;
                band.turned = rows;
                band.firstRow = first;
                band.endRow = first + count;
                TurnBlocks(band, turns, range);
                checked();
            };
        } else {
            make = [&chroma, c, &range, &checked, width = turnedWidth[c]](
                       JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows) {
                // Only the turned width of each filled row is passed to range.
                chroma[c]->Fill(first, count, rows);
                for (JDIMENSION y = 0; y < count; ++y) {
                    for (JDIMENSION x = 0; x < width; ++x) range.Take(rows[y][x]);
                }
                checked();
            };
        }
        // Each array is created at its turned size and made `step` rows at a time by its callback.
        turnedArrays[c] = turnedStore.Computed(turnedWidth[c], turnedHeight[c], step, make);
    }
    // Sets up the output, including the quantisation tables read below. Failing here returns
    // before any band is made.
    if (!StartTurnedFile(source, request, head, turnedArrays.data(), turned)) {
        return TurnOutcome::Failed;
    }

    // The chroma is quantised with the photo's own tables, transposed.
    for (int c = 1; c < 3; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const JQUANT_TBL* sourceTable = comp.quant_table;
        // The turned file's table for this component, found through its table number.
        const JQUANT_TBL* turnedTable = turned->quant_tbl_ptrs[turned->comp_info[c].quant_tbl_no];
        // Either table missing leaves no steps to regrid with.
        if (sourceTable == nullptr || turnedTable == nullptr) return TurnOutcome::Failed;
        ChromaRegrid regrid;
        regrid.source = &sourceRows[c];
        // Sample dimensions are the downsampled ones, which bound the chroma samples the regrid
        // covers.
        regrid.sampleWidth = comp.downsampled_width;
        regrid.sampleHeight = comp.downsampled_height;
        regrid.sourceSteps = sourceTable->quantval;
        regrid.clockwiseQuarterTurns = turns;
        regrid.turnedWidth = turnedWidth[c];
        regrid.turnedHeight = turnedHeight[c];
        regrid.turnedSteps = turnedTable->quantval;
        chroma[c] = std::make_unique<ChromaRegridder>(regrid);
        // A step of 0 decodes but cannot quantise: such a photo is
        // re-encoded with the standard tables instead.
        if (!chroma[c]->Ready()) return TurnOutcome::NotLossless;
    }

    // Coefficients no baseline table can code are saved from the pixels.
    return FinishTurnedFile(turned, head, uncodable, out);
}

}  // namespace qx::img::jpeg
