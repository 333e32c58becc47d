#include "codecs/jpeg/scan_skim.h"

#include <algorithm>
#include <cstring>

namespace qx::img::jpeg {

namespace {

constexpr int kLookahead = 10;
constexpr int kStepBits = 11;
constexpr int kMaxBlocksInMcu = 10;

// libjpeg's sign extension of an s-bit difference.
int Extend(uint32_t value, int size) {
    return static_cast<int>(value) -
           static_cast<int>(((value >> (size - 1)) - 1) & ((1u << size) - 1));
}

}  // namespace

std::optional<ScanSkim> ScanSkim::For(const jpeg_decompress_struct& header, const uint8_t* entropy,
                                      size_t size) {
    if (header.progressive_mode || header.arith_code || header.restart_interval != 0 ||
        header.data_precision != 8 || header.comps_in_scan != header.num_components ||
        header.comps_in_scan < 1 || header.comps_in_scan > 3) {
        return std::nullopt;
    }
    ScanSkim skim;
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < header.num_components; ++c) {
        maxH = std::max(maxH, header.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, header.comp_info[c].v_samp_factor);
    }
    if (header.comps_in_scan == 1) {
        // A lone component is coded block by block, whatever its factors say.
        const jpeg_component_info& grey = *header.cur_comp_info[0];
        if (grey.h_samp_factor != 1 || grey.v_samp_factor != 1) return std::nullopt;
        skim.blocks_[skim.blockCount_++] = {0, static_cast<uint8_t>(grey.dc_tbl_no),
                                            static_cast<uint8_t>(grey.ac_tbl_no)};
    } else {
        for (int c = 0; c < header.comps_in_scan; ++c) {
            const jpeg_component_info& component = *header.cur_comp_info[c];
            const int count = component.h_samp_factor * component.v_samp_factor;
            if (skim.blockCount_ + count > kMaxBlocksInMcu) return std::nullopt;
            for (int b = 0; b < count; ++b) {
                skim.blocks_[skim.blockCount_++] = {static_cast<uint8_t>(c),
                                                    static_cast<uint8_t>(component.dc_tbl_no),
                                                    static_cast<uint8_t>(component.ac_tbl_no)};
            }
        }
    }
    const uint32_t mcuWidth = 8u * static_cast<uint32_t>(maxH);
    skim.rowHeight_ = 8u * static_cast<uint32_t>(maxV);
    skim.mcusPerRow_ = (header.image_width + mcuWidth - 1) / mcuWidth;
    skim.mcuRows_ = (header.image_height + skim.rowHeight_ - 1) / skim.rowHeight_;
    if (header.comps_in_scan == 1) {
        // A grey scan's MCU is one block whatever the frame's largest factor.
        skim.rowHeight_ = 8;
        skim.mcusPerRow_ = (header.image_width + 7) / 8;
        skim.mcuRows_ = (header.image_height + 7) / 8;
        if (maxV != 1 || maxH != 1) return std::nullopt;
    }
    for (int b = 0; b < skim.blockCount_; ++b) {
        const Block& block = skim.blocks_[b];
        if (block.dcTable >= NUM_HUFF_TBLS || block.acTable >= NUM_HUFF_TBLS) return std::nullopt;
        if (!skim.BuildTable(header.dc_huff_tbl_ptrs[block.dcTable], skim.tables_[block.dcTable]) ||
            !skim.BuildTable(header.ac_huff_tbl_ptrs[block.acTable],
                             skim.tables_[4 + block.acTable])) {
            return std::nullopt;
        }
        // A DC difference of more than 15 bits is no table libjpeg accepts
        // (the values past the table's own are zero here).
        for (int i = 0; i < 256; ++i) {
            if (skim.tables_[block.dcTable].values[i] > 15) return std::nullopt;
        }
    }
    skim.components_ = header.comps_in_scan;
    skim.begin_ = entropy;
    skim.next_ = entropy;
    skim.end_ = entropy + size;
    return skim;
}

bool ScanSkim::BuildTable(const JHUFF_TBL* source, Table& table) {
    if (source == nullptr) return false;
    std::memset(table.length, 0, sizeof table.length);
    std::memset(table.step, 0, sizeof table.step);
    std::memset(table.values, 0, sizeof table.values);
    int count = 0;
    for (int l = 1; l <= 16; ++l) count += source->bits[l];
    if (count > 256) return false;
    std::memcpy(table.values, source->huffval, static_cast<size_t>(count));
    // Canonical codes, as libjpeg derives them (and refuses the same trees).
    uint32_t code = 0;
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = source->bits[l];
        if (n == 0) {
            table.maxCode[l] = -1;
            table.valueOffset[l] = 0;
        } else {
            table.valueOffset[l] = p - static_cast<int32_t>(code);
            for (int i = 0; i < n; ++i, ++p, ++code) {
                const uint8_t symbol = source->huffval[p];
                if (l <= kLookahead) {
                    const uint32_t first = code << (kLookahead - l);
                    for (uint32_t fill = 0; fill < (1u << (kLookahead - l)); ++fill) {
                        table.length[first + fill] = static_cast<uint8_t>(l);
                        table.symbol[first + fill] = symbol;
                    }
                }
                // As an AC symbol: a run and a size, the run of 16 zeros,
                // or the end of the block.
                const int size = symbol & 15;
                const int run = symbol >> 4;
                if (l + size <= kStepBits) {
                    const int advance = size != 0 ? run + 1 : (run == 15 ? 16 : 64);
                    const uint32_t first = code << (kStepBits - l);
                    for (uint32_t fill = 0; fill < (1u << (kStepBits - l)); ++fill) {
                        table.step[first + fill] = static_cast<uint16_t>((l + size) | advance << 5);
                    }
                }
            }
            table.maxCode[l] = static_cast<int32_t>(code) - 1;
        }
        if (code >= (1u << l)) return false;
        code <<= 1;
    }
    table.maxCode[17] = 0x7FFFFFFF;
    table.valueOffset[17] = 0;
    return true;
}

namespace {

// The bits of the entropy-coded data not yet read, left-aligned in a word,
// kept in locals by the loop that reads them.
struct BitReader {
    uint64_t buffer;
    int count;
    const uint8_t* next;
    const uint8_t* end;
    bool stopped;

    // Tops the word up to more than 56 bits, eight bytes at a time where
    // none of them is 0xFF. False when the data ends (or a marker comes)
    // with fewer than 32 bits left to read.
    bool Refill() {
        if (!stopped && end - next >= 8) {
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word = word << 8 | next[i];
            const uint64_t inverted = ~word;
            const bool hasFF =
                ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
            if (!hasFF) {
                const int bytes = (64 - count) / 8;
                const uint64_t taken =
                    bytes == 8 ? word : word >> (64 - 8 * bytes) << (64 - 8 * bytes);
                buffer |= taken >> count;
                count += 8 * bytes;
                next += bytes;
                return true;
            }
        }
        while (count <= 56) {
            if (stopped || next >= end) {
                stopped = true;
                return count >= 32;
            }
            const uint8_t byte = *next;
            if (byte == 0xFF) {
                // 0xFF 0x00 is a data byte 0xFF; anything else is a marker
                // (or fill bytes), past which the skim does not read.
                if (next + 1 >= end || next[1] != 0) {
                    stopped = true;
                    return count >= 32;
                }
                next += 2;
            } else {
                ++next;
            }
            buffer |= uint64_t{byte} << (56 - count);
            count += 8;
        }
        return true;
    }

    void Skip(int bits) {
        buffer <<= bits;
        count -= bits;
    }
};

}  // namespace

// The next symbol of `table`, or -1 for a code no tree holds.
int ScanSkim::DecodeSymbol(const Table& table, uint64_t& buffer, int& count) {
    const uint32_t look = static_cast<uint32_t>(buffer >> (64 - kLookahead));
    const int length = table.length[look];
    if (length != 0) {
        buffer <<= length;
        count -= length;
        return table.symbol[look];
    }
    for (int l = kLookahead + 1; l <= 16; ++l) {
        const int32_t code = static_cast<int32_t>(buffer >> (64 - l));
        if (code <= table.maxCode[l]) {
            buffer <<= l;
            count -= l;
            return table.values[(code + table.valueOffset[l]) & 0xFF];
        }
    }
    return -1;
}

bool ScanSkim::SkipRow() {
    BitReader bits{buffer_, bits_, next_, end_, stopped_};
    bool followed = true;
    for (uint32_t m = 0; m < mcusPerRow_ && followed; ++m) {
        for (int b = 0; b < blockCount_; ++b) {
            const Block& block = blocks_[b];
            if (bits.count < 32 && !bits.Refill()) {
                followed = false;
                break;
            }
            const int dcSize = DecodeSymbol(tables_[block.dcTable], bits.buffer, bits.count);
            if (dcSize < 0) {
                followed = false;
                break;
            }
            if (dcSize != 0) {
                const uint32_t value = static_cast<uint32_t>(bits.buffer >> (64 - dcSize));
                bits.Skip(dcSize);
                // libjpeg keeps the sum in an int and lets a crafted file
                // wrap it.
                lastDc_[block.component] =
                    static_cast<int>(static_cast<uint32_t>(lastDc_[block.component]) +
                                     static_cast<uint32_t>(Extend(value, dcSize)));
            }
            const Table& ac = tables_[4 + block.acTable];
            for (int k = 1; k < 64;) {
                if (bits.count < 32 && !bits.Refill()) {
                    followed = false;
                    break;
                }
                const uint32_t step = ac.step[bits.buffer >> (64 - kStepBits)];
                if (step != 0) {
                    bits.Skip(static_cast<int>(step & 31));
                    k += static_cast<int>(step >> 5);
                    continue;
                }
                const int symbol = DecodeSymbol(ac, bits.buffer, bits.count);
                if (symbol < 0) {
                    followed = false;
                    break;
                }
                const int run = symbol >> 4;
                const int size = symbol & 15;
                if (size != 0) {
                    k += run + 1;
                    bits.Skip(size);
                } else {
                    if (run != 15) break;
                    k += 16;
                }
            }
            if (!followed) break;
        }
    }
    buffer_ = bits.buffer;
    bits_ = bits.count;
    next_ = bits.next;
    stopped_ = bits.stopped;
    return followed;
}

bool ScanSkim::AdvanceTo(uint32_t row) {
    if (row > mcuRows_) return false;
    while (row_ < row) {
        if (!SkipRow()) return false;
        ++row_;
    }
    // Every bit read so far came from the data, none from past its end.
    return bits_ >= 0;
}

ScanPoint ScanSkim::Point() const {
    ScanPoint point;
    point.mcuRow = row_;
    std::memcpy(point.lastDc, lastDc_, sizeof lastDc_);
    // Give back the whole bytes still in the buffer: step back over them,
    // a data byte 0xFF together with the zero stuffed after it.
    const uint8_t* next = next_;
    for (int whole = bits_ / 8; whole > 0; --whole) {
        next -= (next - begin_ >= 2 && next[-1] == 0 && next[-2] == 0xFF) ? 2 : 1;
    }
    point.pendingBits = bits_ % 8;
    if (point.pendingBits != 0) {
        const size_t partial = (next - begin_ >= 2 && next[-1] == 0 && next[-2] == 0xFF) ? 2 : 1;
        point.pendingValue =
            next[-static_cast<ptrdiff_t>(partial)] & ((1u << point.pendingBits) - 1);
    }
    point.nextByte = static_cast<size_t>(next - begin_);
    return point;
}

}  // namespace qx::img::jpeg
