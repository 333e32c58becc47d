#include "codecs/jpeg/two_part_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qx::img::jpeg {

namespace {

std::atomic<uint32_t> twoPartDecodes{0};

// Reads d's rows up to `end`, row n into `rowAt(context, n)`. Plain pointers
// only: libjpeg may jump out of the guard.
bool ReadRowsUpTo(Decompressor& d, JDIMENSION end, uint8_t* (*rowAt)(void*, JDIMENSION),
                  void* context) {
    bool stalled = false;
    const bool read = Guarded(d.trap(), [&] {
        while (d->output_scanline < end) {
            constexpr JDIMENSION kBand = 16;
            JSAMPROW rows[kBand];
            const JDIMENSION first = d->output_scanline;
            JDIMENSION count = end - first;
            if (count > kBand) count = kBand;
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = rowAt(context, first + i);
            if (jpeg_read_scanlines(d.get(), rows, count) == 0) {
                stalled = true;
                return;
            }
        }
    });
    return read && !stalled;
}

bool SkipRows(Decompressor& d, JDIMENSION count) {
    JDIMENSION skipped = 0;
    const bool read = Guarded(d.trap(), [&] { skipped = jpeg_skip_scanlines(d.get(), count); });
    return read && skipped == count;
}

bool Finish(Decompressor& d) {
    return Guarded(d.trap(), [&] { jpeg_finish_decompress(d.get()); });
}

struct PictureRows {
    uint8_t* base;
    size_t stride;
    static uint8_t* At(void* self, JDIMENSION row) {
        const auto& rows = *static_cast<PictureRows*>(self);
        return rows.base + size_t{row} * rows.stride;
    }
};

// Where this thread and the second one agree on the row they meet at.
struct Meeting {
    std::mutex lock;
    uint32_t topBegun = 0;  // MCU rows this thread has begun
    int64_t split = -1;     // the MCU row the second decoder starts at
    bool topDone = false;   // this thread decoded every row itself
};

// The second thread's part: the rows from its MCU row down.
class BottomPart {
  public:
    BottomPart(std::span<const uint8_t> file,
               const std::function<void(jpeg_decompress_struct&)>& configure, Picture& picture,
               uint32_t mcuRows, uint32_t rowsPerMcuRow)
        : file_(file),
          configure_(configure),
          picture_(picture),
          mcuRows_(mcuRows),
          rowsPerMcuRow_(rowsPerMcuRow) {}

    void Run(Meeting& meeting) noexcept {
        try {
            succeeded_ = Start() && ChooseRow(meeting) && Decode();
        } catch (...) {
            succeeded_ = false;
        }
    }

    bool Succeeded() const { return succeeded_; }
    // The rows of the MCU row it started at, as it decoded them.
    const std::vector<uint8_t>& FirstRows() const { return firstRows_; }

  private:
    bool Start() {
        if (!d_.ReadHeader(file_.data(), file_.size())) return false;
        configure_(*d_.get());
        return Guarded(d_.trap(), [&] { jpeg_start_decompress(d_.get()); }) &&
               d_->output_width == picture_.width && d_->output_height == picture_.height &&
               d_->output_components == static_cast<int>(picture_.Stride() / picture_.width);
    }

    // libjpeg reads the codes of the rows it skips without decoding their
    // blocks, in about half the time decoding them takes. Skips MCU row by MCU
    // row down to the first from which the rows below take no longer than
    // those the top thread still has to decode down to it, and claims it,
    // unless the top thread has gone past it. With the row chosen before,
    // skips straight to that one. Never the last row: this thread would have
    // nothing of its own to decode, and that row may be cut short.
    bool ChooseRow(Meeting& meeting) {
        int64_t chosen = -1;
        {
            std::lock_guard<std::mutex> guard(meeting.lock);
            chosen = meeting.split;
        }
        if (chosen >= 0) {
            row_ = static_cast<uint32_t>(chosen);
            return SkipRows(d_, row_ * rowsPerMcuRow_);
        }
        for (uint32_t row = 1; row + 1 < mcuRows_; ++row) {
            if (!SkipRows(d_, rowsPerMcuRow_)) return false;
            std::lock_guard<std::mutex> guard(meeting.lock);
            if (meeting.topDone) return false;
            const uint32_t begun = meeting.topBegun;
            if (begun <= row + 1 && 2 * uint64_t{row} + 1 >= uint64_t{mcuRows_} + begun) {
                meeting.split = row;
                row_ = row;
                return true;
            }
        }
        return false;
    }

    // Its first MCU row goes aside to be compared; the rest is the picture's
    // own, below where the top thread stops.
    bool Decode() {
        const size_t stride = picture_.Stride();
        firstRows_.assign(size_t{rowsPerMcuRow_} * stride, 0);
        struct Rows {
            uint8_t* aside;
            uint8_t* picture;
            size_t stride;
            JDIMENSION start;
            JDIMENSION asideEnd;
            static uint8_t* At(void* self, JDIMENSION n) {
                const auto& rows = *static_cast<Rows*>(self);
                return n < rows.asideEnd ? rows.aside + size_t{n - rows.start} * rows.stride
                                         : rows.picture + size_t{n} * rows.stride;
            }
        };
        const JDIMENSION start = row_ * rowsPerMcuRow_;
        Rows rows{firstRows_.data(), picture_.pixels.data(), stride, start, start + rowsPerMcuRow_};
        return ReadRowsUpTo(d_, d_->output_height, &Rows::At, &rows) && Finish(d_);
    }

    std::span<const uint8_t> file_;
    const std::function<void(jpeg_decompress_struct&)>& configure_;
    Picture& picture_;
    uint32_t mcuRows_;
    uint32_t rowsPerMcuRow_;
    Decompressor d_;
    uint32_t row_ = 0;
    bool succeeded_ = false;
    std::vector<uint8_t> firstRows_;
};

// Whether the MCU row where the two met came out of both decoders the same.
bool SameMeetingRows(const Picture& picture, uint32_t split, uint32_t rowsPerMcuRow,
                     const std::vector<uint8_t>& bottomRows) {
    const size_t bytes = size_t{rowsPerMcuRow} * picture.Stride();
    if (bottomRows.size() != bytes) return false;
    const uint8_t* top = picture.pixels.data() + size_t{split} * bytes;
    return std::memcmp(top, bottomRows.data(), bytes) == 0;
}

}  // namespace

uint32_t TwoPartDecodesSoFar() { return twoPartDecodes.load(); }

bool ReadRowsInTwoParts(Decompressor& d, std::span<const uint8_t> file,
                        const std::function<void(jpeg_decompress_struct&)>& configure,
                        Picture& picture, std::optional<uint32_t> splitRow) {
    PictureRows all{picture.pixels.data(), picture.Stride()};
    const auto inOnePiece = [&] {
        return ReadRowsUpTo(d, d->output_height, &PictureRows::At, &all) && Finish(d);
    };
    // One scan read as it comes (a progressive file's scans are all read
    // before the first row, and skipping would read them again).
    const jpeg_source_mgr* source = d->src;
    if (source == nullptr || source->next_input_byte < file.data() ||
        source->next_input_byte > file.data() + file.size() || jpeg_has_multiple_scans(d.get()) ||
        d->buffered_image) {
        return inOnePiece();
    }
    const size_t entropyBytes =
        file.size() - static_cast<size_t>(source->next_input_byte - file.data());
    if (entropyBytes < kTwoPartMinimumBytes && !splitRow) return inOnePiece();
    const auto rowsPerMcuRow = static_cast<uint32_t>(d->max_v_samp_factor * d->min_DCT_scaled_size);
    if (rowsPerMcuRow == 0 || picture.height != d->output_height) return inOnePiece();
    const uint32_t mcuRows = (d->output_height + rowsPerMcuRow - 1) / rowsPerMcuRow;

    Meeting meeting;
    if (splitRow) {
        if (*splitRow < 1 || *splitRow + 1 >= mcuRows) return inOnePiece();
        meeting.split = *splitRow;
    } else if (mcuRows < 3) {
        return inOnePiece();
    }
    BottomPart bottom(file, configure, picture, mcuRows, rowsPerMcuRow);
    std::thread second;
    try {
        second = std::thread([&] { bottom.Run(meeting); });
    } catch (...) {
        return inOnePiece();
    }
    bool topRead = true;
    bool stoppedAtSplit = false;
    for (uint32_t row = 0; row < mcuRows && topRead; ++row) {
        {
            std::lock_guard<std::mutex> guard(meeting.lock);
            if (meeting.split >= 0 && row > meeting.split) {
                stoppedAtSplit = true;
                break;
            }
            meeting.topBegun = row + 1;
        }
        const JDIMENSION end =
            std::min<uint64_t>(uint64_t{row + 1} * rowsPerMcuRow, d->output_height);
        topRead = ReadRowsUpTo(d, static_cast<JDIMENSION>(end), &PictureRows::At, &all);
    }
    if (!stoppedAtSplit) {
        std::lock_guard<std::mutex> guard(meeting.lock);
        meeting.topDone = true;
    }
    second.join();
    if (!topRead) return false;
    if (stoppedAtSplit && bottom.Succeeded() &&
        SameMeetingRows(picture, static_cast<uint32_t>(meeting.split), rowsPerMcuRow,
                        bottom.FirstRows())) {
        ++twoPartDecodes;
        return true;
    }
    return inOnePiece();
}

}  // namespace qx::img::jpeg
