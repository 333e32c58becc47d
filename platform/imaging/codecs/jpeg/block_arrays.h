// The whole-picture coefficient arrays of one libjpeg object, held by us
// instead of libjpeg's memory manager: stored arrays in bands of whole rows
// (libjpeg would take each component in one allocation), counted against the
// budget of band_limits.h, and computed arrays whose rows are made on demand,
// a band at a time, as the encoder reads them in order (a turned picture is
// then never held whole a second time).
//
// While an object of this class lives, every virtual block array the libjpeg
// object asks for is one of ours. It must be destroyed before the libjpeg
// object is (declare it after it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

class BlockArrays {
  public:
    // Fills rows[0 .. count) with rows [first, first + count) of the array.
    // Runs inside libjpeg: it must not throw; it may stop the work with
    // libjpeg's error exit.
    using MakeRows = std::function<void(JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows)>;

    explicit BlockArrays(j_common_ptr info);
    ~BlockArrays();
    BlockArrays(const BlockArrays&) = delete;
    BlockArrays& operator=(const BlockArrays&) = delete;

    // A read-only array of rows x blocksPerRow blocks, read at most
    // maxAccess rows at a time, made by make as they are read. Raises
    // std::bad_alloc when its band cannot be had.
    jvirt_barray_ptr Computed(JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess,
                              MakeRows make);

    // Every stored row of an array, in order (valid while this object lives).
    const std::vector<JBLOCKROW>& StoredRows(jvirt_barray_ptr array) const;

    // True when an array could not be had: the budget or the memory ran out.
    bool RanOutOfMemory() const { return outOfMemory_; }

    struct Array;

  private:
    static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean preZero,
                                    JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess);
    static void Realize(j_common_ptr info);
    static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first,
                              JDIMENSION count, boolean writable);
    Array* Find(jvirt_barray_ptr array) const;

    j_common_ptr info_;
    void* previousClientData_;
    decltype(jpeg_memory_mgr::request_virt_barray) request_;
    decltype(jpeg_memory_mgr::realize_virt_arrays) realize_;
    decltype(jpeg_memory_mgr::access_virt_barray) access_;
    std::vector<std::unique_ptr<Array>> arrays_;
    uint64_t storedBytes_ = 0;
    bool outOfMemory_ = false;
};

// The bytes the whole-picture coefficient arrays of a file take.
uint64_t CoefficientArrayBytes(const jpeg_decompress_struct& header);

}  // namespace qx::img::jpeg
