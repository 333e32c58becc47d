/*
 * Opens a turn's source and starts and finishes its output. OpenTurnSource checks the headers,
 * turned for odd turns, before any coefficients are read, then takes or reads them.
 * StartTurnedFile sets up the turned encoder over arrays the caller supplies. FinishTurnedFile
 * runs the encode, during which those arrays are filled.
 */
#include "codecs/jpeg/turn_source.h"

#include <utility>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_sampling.h"

namespace qx::img::jpeg {

TurnOutcome OpenTurnSource(const TurnRequest& request, TurnApplies applies,
                           std::unique_ptr<Coefficients>& coefficients) {
    // Only the count modulo 4 matters. An odd count swaps width with height and the two sampling
    // factors: 4000x3000 at 2x1 turned once must match a 3000x4000 request at 1x2.
    const int turns = request.clockwiseQuarterTurns & 3;
    const bool odd = (turns & 1) != 0;
    {
        // The header reader has its own scope, so it is released before the coefficients are read.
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
        if (CoefficientArrayBytes(*header.get()) > Limits().budgetBytes) {
            return TurnOutcome::NotLossless;
        }
    }

    DropKeptRows();  // the turn wants coefficients, not pixels
    coefficients = TakeKeptCoefficients(request.source);
    // The source's bytes outlive the save: read where they are.
    if (!coefficients) coefficients = ReadCoefficients(request.source, false);
    return coefficients ? TurnOutcome::Written : TurnOutcome::Failed;
}

bool StartTurnedFile(Decompressor& source, const TurnRequest& request, const SaveHead& head,
                     jvirt_barray_ptr* turnedArrays, Compressor& turned) {
    const bool odd = (request.clockwiseQuarterTurns & 1) != 0;
    if (Guarded(turned.trap(), [&] {
            jpeg_copy_critical_parameters(source.get(), turned.get());
            if (odd) TurnFrameParameters(*turned.get());
            PrepareHead(turned.get(), head);
            turned->optimize_coding = request.optimiseHuffman ? TRUE : FALSE;
            turned.WriteToMemory(request.source.size() + request.source.size() / 8);
            // Markers are written after jpeg_write_coefficients, since libjpeg accepts them only
            // once compression has started.
            jpeg_write_coefficients(turned.get(), turnedArrays);
            WriteHeadMarkers(turned.get(), head);
        })) {
        return true;
    }
    ThrowIfOutOfMemory(turned.trap());
    return false;
}

TurnOutcome FinishTurnedFile(Compressor& turned, const SaveHead& head, const bool& uncodable,
                             std::vector<uint8_t>& out) {
    // The turned rows are made here, as the encoder asks for them.
    if (!Guarded(turned.trap(), [&] { jpeg_finish_compress(turned.get()); })) {
        // uncodable is set by a band callback during jpeg_finish_compress and read only
        // afterwards. When it is set, the turn cannot be lossless, but the save can go on from the
        // pixels.
        if (uncodable) return TurnOutcome::NotLossless;
        ThrowIfOutOfMemory(turned.trap());
        return TurnOutcome::Failed;
    }
    return FinishFile(turned, head, out) ? TurnOutcome::Written : TurnOutcome::Failed;
}

}  // namespace qx::img::jpeg
