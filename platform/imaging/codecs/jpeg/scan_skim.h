// Reading the Huffman codes of a sequential scan without decoding its blocks:
// where each row of MCUs begins in the entropy-coded bytes and what the DC
// predictors hold there. A second decoder can then start at such a row while
// the first one decodes the rows above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

// The entropy decoder's state at the first bit of an MCU row.
struct ScanPoint {
    uint32_t mcuRow = 0;
    // The first byte the decoder has not loaded yet, from the first byte of
    // the entropy-coded data (a stuffed zero after 0xFF already stepped over).
    size_t nextByte = 0;
    // The bits of the byte before nextByte still to be read (0 to 7), in
    // the low bits of pendingValue.
    int pendingBits = 0;
    uint32_t pendingValue = 0;
    // The last DC value of each component of the scan, in scan order.
    int lastDc[4] = {};
};

// What the skim needs of a scan: its MCU layout and Huffman tables.
class ScanSkim {
  public:
    // A skim of the one scan of `header` (after jpeg_read_header), over the
    // entropy-coded bytes that follow its SOS. Nothing for a scan it cannot
    // follow exactly: progressive, arithmetic-coded, with restart markers,
    // several scans, or an MCU layout other than one interleaved scan of all
    // components (or a single plain grey one).
    static std::optional<ScanSkim> For(const jpeg_decompress_struct& header, const uint8_t* entropy,
                                       size_t size);

    uint32_t McuRows() const { return mcuRows_; }
    // Pixel rows of the picture an MCU row holds.
    uint32_t RowHeight() const { return rowHeight_; }

    // Reads on to the start of MCU row `row` (at least the current one).
    // False when the codes cannot be followed there (a bad code, a marker
    // or the end of the data before it): the caller decodes in one piece,
    // and libjpeg then reports what is wrong.
    bool AdvanceTo(uint32_t row);
    ScanPoint Point() const;

  private:
    struct Table {
        // For the next 10 bits: the code's length (0: longer than 10) and
        // its symbol.
        uint8_t length[1024];
        uint8_t symbol[1024];
        // For an AC table and the next 11 bits: the bits of a code and its
        // extra bits together, in the low 5 bits (0: more than 11), and how
        // far it moves along the block above them (64 for the block's end).
        uint16_t step[2048];
        // Canonical decoding of the longer codes.
        int32_t maxCode[18];
        int32_t valueOffset[18];
        uint8_t values[256];
    };
    struct Block {
        uint8_t component;  // index in the scan
        uint8_t dcTable;
        uint8_t acTable;
    };

    ScanSkim() = default;
    bool BuildTable(const JHUFF_TBL* source, Table& table);
    bool SkipRow();
    static int DecodeSymbol(const Table& table, uint64_t& buffer, int& count);

    Table tables_[8];  // DC 0..3, AC 4..7
    Block blocks_[10];
    int blockCount_ = 0;
    int components_ = 0;
    uint32_t mcusPerRow_ = 0;
    uint32_t mcuRows_ = 0;
    uint32_t rowHeight_ = 0;
    uint32_t row_ = 0;
    int lastDc_[4] = {};

    const uint8_t* begin_ = nullptr;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t buffer_ = 0;  // unread bits, left-aligned
    int bits_ = 0;
    bool stopped_ = false;  // a marker or the end reached: no more bytes
};

}  // namespace qx::img::jpeg
