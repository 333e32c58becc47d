/*
 * Takes over one libjpeg object's virtual block arrays by swapping three memory-manager hooks and
 * client_data for static functions that find this object again. Request only records an array's
 * shape. Realize, after libjpeg's own realize, stores each recorded array in aligned bands counted
 * against the byte budget. Access hands out rows straight from those bands or, for arrays from
 * Computed, from one band that MakeRows refills when a read falls outside it. Handles made
 * elsewhere go to libjpeg's own access.
 */
#include "codecs/jpeg/block_arrays.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <jerror.h>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/kept_bands.h"
#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {

// libjpeg's SIMD code reads blocks with aligned loads, as its own memory
// manager aligns them; malloc aligns to 8 bytes only in a 32-bit process.
constexpr size_t kBlockAlignment = 64;

// Blocks at an aligned address inside an allocation of their own, taken
// from the bands the last load or save gave back where one fits.
class Blocks {
  public:
    // Zero-filled when zeroed; get() is null when the memory cannot be had.
    Blocks(size_t bytes, bool zeroed) {
        // One spare alignment's worth of bytes, so the address rounded up to 64 still has bytes
        // after it: a raw address of 1000 rounds to 1024, 24 bytes in, leaving bytes + 40.
        const size_t size = bytes + kBlockAlignment;
        raw_.reset(TakeBand(size, zeroed));
        if (!raw_) return;
        raw_.get_deleter().size = size;
        const auto at = reinterpret_cast<uintptr_t>(raw_.get());
        blocks_ = reinterpret_cast<JBLOCK*>((at + kBlockAlignment - 1) & ~(kBlockAlignment - 1));
    }
    JBLOCK* get() const { return blocks_; }
    explicit operator bool() const { return blocks_ != nullptr; }

  private:
    struct GiveBack {
        size_t size;  // value-initialised: 0 until memory is taken
        void operator()(void* p) const { GiveBackBand(p, size); }
    };
    std::unique_ptr<void, GiveBack> raw_;
    JBLOCK* blocks_ = nullptr;
};

}  // namespace

struct BlockArrays::Array {
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JDIMENSION maxAccess = 0;
    bool preZero = false;
    // Set once rows exist: by Store for stored arrays, at once by Computed. Realize skips realised
    // arrays, and Access rejects the others.
    bool realised = false;
    std::vector<JBLOCKROW> rowPointers;  // every row (stored) or the band's rows (computed)
    std::vector<Blocks> bands;
    // Computed arrays: the rows the band holds now.
    MakeRows make;
    // The window of rows make last filled into rowPointers; it is 0 and 0 at first, so the first
    // read always fills.
    JDIMENSION madeFirst = 0;
    JDIMENSION madeCount = 0;

    size_t RowBytes() const { return size_t{blocksPerRow} * sizeof(JBLOCK); }
    uint64_t Bytes() const { return uint64_t{RowBytes()} * rows; }

    // Allocates the stored rows in bands; false when memory cannot be had.
    bool Store() {
        const size_t rowBytes = RowBytes();
        const size_t perBand = std::max<size_t>(1, Limits().bandBytes / rowBytes);
        rowPointers.assign(rows, nullptr);
        for (JDIMENSION first = 0; first < rows; first += static_cast<JDIMENSION>(perBand)) {
            const size_t count = std::min<size_t>(perBand, rows - first);
            const size_t bytes = count * rowBytes;
            Blocks band(bytes, preZero);
            if (!band) return false;
            AskForLargePages(band.get(), reinterpret_cast<const uint8_t*>(band.get()) + bytes);
            for (size_t i = 0; i < count; ++i)
                rowPointers[first + i] = band.get() + i * blocksPerRow;
            bands.push_back(std::move(band));
        }
        realised = true;
        return true;
    }
};

// Each component's size in blocks is rounded up to a multiple of its sampling factor: 11 blocks
// with h_samp_factor 2 gives 6 * 2 = 12. A JBLOCK is 64 JCOEFs.
uint64_t CoefficientArrayBytes(const jpeg_decompress_struct& header) {
    uint64_t bytes = 0;
    for (int c = 0; c < header.num_components; ++c) {
        const jpeg_component_info& comp = header.comp_info[c];
        const uint64_t w = (comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor;
        const uint64_t h = (comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor;
        bytes += w * comp.h_samp_factor * h * comp.v_samp_factor * sizeof(JBLOCK);
    }
    return bytes;
}

BlockArrays::BlockArrays(j_common_ptr info)
    : info_(info),
      previousClientData_(info->client_data),
      request_(info->mem->request_virt_barray),
      realize_(info->mem->realize_virt_arrays),
      access_(info->mem->access_virt_barray) {
    arrays_.reserve(2 * MAX_COMPONENTS);
    // OwnerOf reads this object back from client_data in every hook, so client_data must keep it
    // until the destructor restores the saved value.
    info->client_data = this;
    info->mem->request_virt_barray = Request;
    info->mem->realize_virt_arrays = Realize;
    info->mem->access_virt_barray = Access;
}

// Once the hooks are restored, libjpeg's calls go to its own functions again; arrays_ is destroyed
// only after this body.
BlockArrays::~BlockArrays() {
    info_->mem->request_virt_barray = request_;
    info_->mem->realize_virt_arrays = realize_;
    info_->mem->access_virt_barray = access_;
    info_->client_data = previousClientData_;
}

namespace {
BlockArrays& OwnerOf(j_common_ptr info) { return *static_cast<BlockArrays*>(info->client_data); }
jvirt_barray_ptr HandleOf(BlockArrays::Array* array) {
    return reinterpret_cast<jvirt_barray_ptr>(array);
}
}  // namespace

// A linear search over every array held; a handle libjpeg made itself matches none and yields
// null.
BlockArrays::Array* BlockArrays::Find(jvirt_barray_ptr handle) const {
    for (const auto& a : arrays_) {
        if (HandleOf(a.get()) == handle) return a.get();
    }
    return nullptr;
}

jvirt_barray_ptr BlockArrays::Computed(JDIMENSION blocksPerRow, JDIMENSION rows,
                                       JDIMENSION maxAccess, MakeRows make) {
    auto a = std::make_unique<Array>();
    a->blocksPerRow = blocksPerRow;
    a->rows = rows;
    a->maxAccess = std::max<JDIMENSION>(1, maxAccess);
    a->make = std::move(make);
    // A band of whole accesses, so that the encoder's in-order reads each
    // fall inside one band.
    const size_t wanted = std::max<size_t>(1, Limits().madeRowBytes / a->RowBytes());
    // Rows in the band are wanted rounded up to a multiple of maxAccess, then capped at rows. With
    // wanted 10 and maxAccess 4 the band holds 12 rows; an array of 7 rows gets 7.
    const size_t count =
        std::min<size_t>(rows, (wanted + a->maxAccess - 1) / a->maxAccess * a->maxAccess);
    Blocks band(count * a->RowBytes(), false);
    if (!band) throw std::bad_alloc();
    a->rowPointers.resize(count);
    for (size_t i = 0; i < count; ++i) a->rowPointers[i] = band.get() + i * blocksPerRow;
    a->bands.push_back(std::move(band));
    // Marked realised at once and never added to storedBytes_, so Realize neither stores it nor
    // counts it against the budget.
    a->realised = true;
    arrays_.push_back(std::move(a));
    return HandleOf(arrays_.back().get());
}

const std::vector<JBLOCKROW>& BlockArrays::StoredRows(jvirt_barray_ptr handle) const {
    static const std::vector<JBLOCKROW> none;
    const Array* a = Find(handle);
    return a != nullptr && !a->make && a->realised ? a->rowPointers : none;
}

jvirt_barray_ptr BlockArrays::Request(j_common_ptr info, int /*pool*/, boolean preZero,
                                      JDIMENSION blocksPerRow, JDIMENSION rows,
                                      JDIMENSION maxAccess) {
    BlockArrays& self = OwnerOf(info);
    Array* made = nullptr;
    try {
        auto a = std::make_unique<Array>();
        a->blocksPerRow = blocksPerRow;
        a->rows = rows;
        a->maxAccess = maxAccess;
        a->preZero = preZero != FALSE;
        self.arrays_.push_back(std::move(a));
        made = self.arrays_.back().get();
    } catch (...) {
        made = nullptr;  // reported below, outside the handler
    }
    // ERREXIT does not return, so it is called after the catch handler has finished rather than
    // inside it.
    if (made == nullptr) {
        self.outOfMemory_ = true;
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
    return HandleOf(made);
}

void BlockArrays::Realize(j_common_ptr info) {
    BlockArrays& self = OwnerOf(info);
    self.realize_(info);  // anything of libjpeg's own
    uint64_t wanted = self.storedBytes_;
    for (const auto& a : self.arrays_) {
        if (!a->realised) wanted += a->Bytes();
    }
    // Called once with the bytes of every array still to store, plus those already stored.
    MakeRoomFor(wanted);
    for (const auto& a : self.arrays_) {
        if (a->realised) continue;
        bool stored = false;
        // The budget is cumulative. With nothing stored, arrays of 60% and 50% of it leave the
        // first stored and the second failing, which ends the work with JERR_OUT_OF_MEMORY.
        if (self.storedBytes_ + a->Bytes() <= Limits().budgetBytes) {
            try {
                stored = a->Store();
            } catch (...) {
                stored = false;
            }
        }
        if (!stored) {
            self.outOfMemory_ = true;
            ERREXIT(info, JERR_OUT_OF_MEMORY);
        }
        self.storedBytes_ += a->Bytes();
    }
}

JBLOCKARRAY BlockArrays::Access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION first,
                                JDIMENSION count, boolean writable) {
    BlockArrays& self = OwnerOf(info);
    Array* a = self.Find(handle);
    if (a == nullptr) return self.access_(info, handle, first, count, writable);
    // count > rows - first, tested after first > rows, checks first + count > rows without
    // overflow.
    if (!a->realised || count > a->maxAccess || first > a->rows || count > a->rows - first) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    if (!a->make) return a->rowPointers.data() + first;
    if (writable) ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    // The band is refilled only when the asked rows are not all in it, starting at first. With a
    // 12-row band on 30 rows, a read of rows 24 to 27 fills rows 24 to 29. Rows returned by an
    // earlier call are then overwritten.
    if (first < a->madeFirst || first + count > a->madeFirst + a->madeCount) {
        const auto band = static_cast<JDIMENSION>(a->rowPointers.size());
        a->madeFirst = first;
        a->madeCount = std::min(band, a->rows - first);
        a->make(first, a->madeCount, a->rowPointers.data());
    }
    return a->rowPointers.data() + (first - a->madeFirst);
}

}  // namespace qx::img::jpeg
