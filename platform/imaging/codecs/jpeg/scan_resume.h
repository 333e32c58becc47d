// A decompressor that starts part way down a picture, at an MCU row found by
// a skim of the scan: it reads the file's own headers with the frame's
// height cut to the rows from that row on, then the entropy-coded bytes from
// the skim's point, and its Huffman decoder starts with the point's bits and
// DC predictors. The rows it gives are the file's rows from there down,
// except that its first row has no row above it to upsample chroma from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/jpeg/jpeg_session.h"
#include "codecs/jpeg/scan_skim.h"

namespace qx::img::jpeg {

class ResumedScan {
  public:
    // `file` holds the whole JPEG, its entropy-coded data from entropyStart;
    // rowHeight is the pixel height of an MCU row.
    ResumedScan(std::span<const uint8_t> file, size_t entropyStart, const ScanPoint& point,
                uint32_t rowHeight);
    ResumedScan(const ResumedScan&) = delete;
    ResumedScan& operator=(const ResumedScan&) = delete;

    Decompressor& Get() { return decompressor_; }

    // Reads the cut headers. False when they cannot be cut (no frame header
    // found) or libjpeg refuses them.
    bool ReadHeader();
    // Call right after jpeg_start_decompress, before any row is read: puts
    // the point's state into libjpeg's Huffman decoder. False for a libjpeg
    // whose decoder this does not know.
    bool StartAtPoint();
    // The DC predictors libjpeg's Huffman decoder holds now, in scan order:
    // those at the start of MCU row (the point's row + input_iMCU_row).
    bool LastDc(int (&lastDc)[4]);

    struct Source {
        jpeg_source_mgr manager{};  // first: libjpeg sees only this
        std::span<const uint8_t> tail;
        bool tailGiven = false;
    };

  private:
    std::vector<uint8_t> head_;
    std::span<const uint8_t> tail_;
    ScanPoint point_;
    Source source_;
    Decompressor decompressor_;
};

}  // namespace qx::img::jpeg
