/*
 * Rewrites a file's coefficients as a single sequential scan. The coefficients are taken from an
 * earlier load or read again. The encoder gets one computed block array per component, whose bands
 * are copied from the stored rows as it asks for them. Encoding uses Huffman tables optimised for
 * these data.
 */
#include "codecs/jpeg/sequential_copy.h"

#include <array>
#include <cstring>
#include <memory>

#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/jpeg_coefficients.h"

namespace qx::img::jpeg {

bool WriteSequentialCopy(std::span<const uint8_t> file, std::vector<uint8_t>& copy) {
    // A load's check keeps a multi-scan file's coefficients: taken when they are these.
    std::unique_ptr<Coefficients> coefficients = TakeKeptCoefficients(file);
    // The file is read again only when no load kept its coefficients.
    if (!coefficients) coefficients = ReadCoefficients(file, false);
    if (!coefficients) return false;
    Decompressor& source = coefficients->reader;
    const int components = source->num_components;

    // The encoder reads the rows where they lie, a band at a time.
    Compressor sequential;
    BlockArrays arrays(reinterpret_cast<j_common_ptr>(sequential.get()));
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> copied{};
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = source->comp_info[c];
        const std::vector<JBLOCKROW>* rows =
            &coefficients->store->StoredRows(coefficients->arrays[c]);
        if (rows->empty()) return false;
        // Each row is widened to whole MCUs across: 13 blocks with h_samp_factor 2 gives 14, and
        // the memcpy below reads that many blocks from each stored row.
        const JDIMENSION blocksPerRow = (comp.width_in_blocks + comp.h_samp_factor - 1) /
                                        comp.h_samp_factor * comp.h_samp_factor;
        copied[c] = arrays.Computed(
            blocksPerRow, static_cast<JDIMENSION>(rows->size()),
            static_cast<JDIMENSION>(comp.v_samp_factor),
            [rows, blocksPerRow](JDIMENSION first, JDIMENSION count, JBLOCKARRAY band) {
                for (JDIMENSION i = 0; i < count; ++i) {
                    std::memcpy(band[i], (*rows)[first + i], blocksPerRow * sizeof(JBLOCK));
                }
            });
    }
    const bool written = Guarded(sequential.trap(), [&] {
        jpeg_copy_critical_parameters(source.get(), sequential.get());
        // Tables made for the data code any coefficient the file holds.
        sequential->optimize_coding = TRUE;
        sequential.WriteToMemory(file.size() + file.size() / 8);
        jpeg_write_coefficients(sequential.get(), copied.data());
        jpeg_finish_compress(sequential.get());
    });
    if (!written) {
        // Running out of memory is raised as std::bad_alloc, and any other libjpeg failure returns
        // false.
        ThrowIfOutOfMemory(sequential.trap());
        return false;
    }
    copy.assign(sequential.data(), sequential.data() + sequential.dataSize());
    return true;
}

}  // namespace qx::img::jpeg
