#include "codecs/jpeg/turn_source.h"

#include <utility>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"

namespace qx::img::jpeg {

TurnOutcome OpenTurnSource(const TurnRequest& request, TurnApplies applies, int heldSets,
                           std::unique_ptr<Coefficients>& coefficients) {
    const int turns = request.clockwiseQuarterTurns & 3;
    const bool odd = (turns & 1) != 0;
    {
        Decompressor header;
        if (!header.ReadHeader(request.source.data(), request.source.size())) {
            return TurnOutcome::Failed;
        }
        SamplingFactors factors = FactorsOf(*header.get());
        if (odd) std::swap(factors.h, factors.v);
        uint32_t width = header->image_width, height = header->image_height;
        if (odd) std::swap(width, height);
        if (!CodeAllows(request.formatCode, Classify(factors)) || width != request.width ||
            height != request.height || !applies(*header.get(), turns)) {
            return TurnOutcome::NotLossless;
        }
        // Coefficients that cannot be held: the pixels may still be.
        if (uint64_t(heldSets) * CoefficientArrayBytes(*header.get()) > Limits().budgetBytes) {
            return TurnOutcome::NotLossless;
        }
    }

    DropKeptRows();  // the turn wants coefficients, not pixels
    coefficients = TakeKeptCoefficients(request.source);
    // The source's bytes outlive the save: read where they are.
    if (!coefficients) coefficients = ReadCoefficients(request.source, false);
    return coefficients ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
