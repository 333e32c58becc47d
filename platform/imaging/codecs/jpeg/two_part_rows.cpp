#include "codecs/jpeg/two_part_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codecs/jpeg/scan_resume.h"
#include "codecs/jpeg/scan_skim.h"

namespace qx::img::jpeg {

namespace {

std::atomic<uint32_t> twoPartDecodes{0};

// Reads d's rows up to `end`, row n into `rowAt(n)`. Plain pointers only:
// libjpeg may jump out of the guard.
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
    bool topDone = false;   // this thread stopped short of a split: no use for one
};

// The second thread's part: the rows from its MCU row down.
class BottomPart {
  public:
    BottomPart(std::span<const uint8_t> file, size_t entropyStart, ScanSkim& skim,
               const std::function<void(jpeg_decompress_struct&)>& configure, Picture& picture,
               uint32_t outputRowsPerMcuRow)
        : file_(file),
          entropyStart_(entropyStart),
          skim_(skim),
          configure_(configure),
          picture_(picture),
          rowsPerMcuRow_(outputRowsPerMcuRow) {}

    void Run(Meeting& meeting) noexcept {
        try {
            if (const std::optional<uint32_t> row = ChooseRow(meeting)) succeeded_ = Decode(*row);
        } catch (...) {
            succeeded_ = false;
        }
    }

    bool Succeeded() const { return succeeded_; }
    // The rows of the MCU row it started at, as it decoded them.
    const std::vector<uint8_t>& FirstRows() const { return firstRows_; }

  private:
    // Skims down to the first MCU row from which the rows below take no
    // longer than those the top thread still has to decode down to it, and
    // claims it, unless the top thread has gone past it (or finished). With
    // the row chosen beforehand, skims down to that one.
    std::optional<uint32_t> ChooseRow(Meeting& meeting) {
        // The meeting row is never the last: the second thread would have
        // nothing of its own to decode, and that row may be cut short.
        const uint32_t rows = skim_.McuRows();
        for (uint32_t row = 1; row + 1 < rows; ++row) {
            if (!skim_.AdvanceTo(row)) return std::nullopt;
            std::lock_guard<std::mutex> guard(meeting.lock);
            if (meeting.topDone) return std::nullopt;
            if (meeting.split >= 0) {
                if (meeting.split == row) return row;
                continue;
            }
            const uint32_t begun = meeting.topBegun;
            if (begun <= row + 1 && 2 * uint64_t{row} + 1 >= uint64_t{rows} + begun) {
                meeting.split = row;
                return row;
            }
        }
        return std::nullopt;
    }

    bool Decode(uint32_t row) {
        const ScanPoint point = skim_.Point();
        ResumedScan scan(file_, entropyStart_, point, skim_.RowHeight());
        if (!scan.ReadHeader()) return false;
        Decompressor& d = scan.Get();
        configure_(*d.get());
        if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
        const uint32_t skippedRows = row * rowsPerMcuRow_;
        if (!scan.StartAtPoint() || d->output_width != picture_.width ||
            d->output_components != static_cast<int>(picture_.Stride() / picture_.width) ||
            uint64_t{d->output_height} + skippedRows != picture_.height) {
            return false;
        }
        // Its first MCU row goes aside to be compared; the rest is the
        // picture's own, below where the top thread stops.
        const size_t stride = picture_.Stride();
        firstRows_.assign(size_t{rowsPerMcuRow_} * stride, 0);
        struct Rows {
            uint8_t* aside;
            uint8_t* below;
            size_t stride;
            JDIMENSION asideRows;
            static uint8_t* At(void* self, JDIMENSION n) {
                const auto& rows = *static_cast<Rows*>(self);
                return n < rows.asideRows ? rows.aside + size_t{n} * rows.stride
                                          : rows.below + size_t{n - rows.asideRows} * rows.stride;
            }
        } rows{firstRows_.data(),
               picture_.pixels.data() + size_t{skippedRows + rowsPerMcuRow_} * stride, stride,
               rowsPerMcuRow_};
        return ReadRowsUpTo(d, rowsPerMcuRow_, &Rows::At, &rows) && SameDcAsSkim(scan, row) &&
               ReadRowsUpTo(d, d->output_height, &Rows::At, &rows) && Finish(d);
    }

    // Whether libjpeg, having decoded its first rows, holds the DC
    // predictors the skim finds at the same MCU row: a start with wrong
    // predictors shifts every block's colour, which clipped pixels alone
    // would not always show.
    bool SameDcAsSkim(ResumedScan& scan, uint32_t startRow) {
        int decoded[4];
        const JDIMENSION decodedRows = scan.Get()->input_iMCU_row;
        if (!scan.LastDc(decoded) || decodedRows == 0 || !skim_.AdvanceTo(startRow + decodedRows)) {
            return false;
        }
        const ScanPoint there = skim_.Point();
        for (int c = 0; c < 4; ++c) {
            if (decoded[c] != there.lastDc[c]) return false;
        }
        return true;
    }

    std::span<const uint8_t> file_;
    size_t entropyStart_;
    ScanSkim& skim_;
    const std::function<void(jpeg_decompress_struct&)>& configure_;
    Picture& picture_;
    uint32_t rowsPerMcuRow_;
    bool succeeded_ = false;
    std::vector<uint8_t> firstRows_;
};

// Whether some MCU row comes out of both decoders the same: every row of it
// but the first where chroma is upsampled vertically (the second decoder had
// no row above it to blend with).
bool SameMeetingRows(const Picture& picture, uint32_t split, uint32_t rowsPerMcuRow,
                     const std::vector<uint8_t>& bottomRows, bool verticalChroma) {
    const size_t stride = picture.Stride();
    const uint32_t first = verticalChroma ? 1 : 0;
    if (first >= rowsPerMcuRow || bottomRows.size() != size_t{rowsPerMcuRow} * stride) return false;
    const uint8_t* top = picture.pixels.data() + (size_t{split} * rowsPerMcuRow + first) * stride;
    return std::memcmp(top, bottomRows.data() + first * stride, (rowsPerMcuRow - first) * stride) ==
           0;
}

bool HasVerticalChroma(const jpeg_decompress_struct& info) {
    for (int c = 0; c < info.num_components; ++c) {
        if (info.comp_info[c].v_samp_factor != info.max_v_samp_factor) return true;
    }
    return false;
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
    const jpeg_source_mgr* source = d->src;
    if (source == nullptr || source->next_input_byte < file.data() ||
        source->next_input_byte > file.data() + file.size() || jpeg_has_multiple_scans(d.get()) ||
        d->scale_num != 1) {
        return inOnePiece();
    }
    const size_t entropyStart = static_cast<size_t>(source->next_input_byte - file.data());
    const size_t entropySize = file.size() - entropyStart;
    if (entropySize < kTwoPartMinimumBytes && !splitRow) return inOnePiece();
    std::optional<ScanSkim> skim = ScanSkim::For(*d.get(), file.data() + entropyStart, entropySize);
    const uint32_t rowsPerMcuRow =
        static_cast<uint32_t>(d->max_v_samp_factor * d->min_DCT_scaled_size);
    if (!skim || rowsPerMcuRow == 0 || rowsPerMcuRow * d->scale_denom != skim->RowHeight() ||
        d->output_height > uint64_t{skim->McuRows()} * rowsPerMcuRow) {
        return inOnePiece();
    }

    Meeting meeting;
    if (splitRow) {
        if (*splitRow < 1 || *splitRow + 1 >= skim->McuRows()) return inOnePiece();
        meeting.split = *splitRow;
    }
    BottomPart bottom(file, entropyStart, *skim, configure, picture, rowsPerMcuRow);
    std::thread second;
    try {
        second = std::thread([&] { bottom.Run(meeting); });
    } catch (...) {
        return inOnePiece();
    }
    bool topRead = true;
    bool stoppedAtSplit = false;
    for (uint32_t row = 0; row < skim->McuRows() && topRead; ++row) {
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
    if (meeting.split >= 0 && bottom.Succeeded() &&
        SameMeetingRows(picture, static_cast<uint32_t>(meeting.split), rowsPerMcuRow,
                        bottom.FirstRows(), HasVerticalChroma(*d.get()))) {
        ++twoPartDecodes;
        return true;
    }
    return inOnePiece();
}

}  // namespace qx::img::jpeg
