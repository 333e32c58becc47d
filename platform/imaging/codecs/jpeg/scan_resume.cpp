#include "codecs/jpeg/scan_resume.h"

#include <type_traits>

#include <jerror.h>

namespace qx::img::jpeg {

namespace {

// The head of libjpeg-turbo 2.1's sequential Huffman decoder (jdhuff.c):
// its bit buffer and DC predictors, which it sets to a scan's start and
// offers no call to set otherwise. Only the version it was read from is
// trusted; any other decodes in one piece.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2001000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 2002000
constexpr bool kKnownDecoder = true;
#else
constexpr bool kKnownDecoder = false;
#endif
using BitBuffer = std::conditional_t<sizeof(size_t) == 8, size_t, unsigned long>;
struct HuffmanDecoderHead {
    struct {  // jpeg_entropy_decoder, private to libjpeg
        void (*startPass)(j_decompress_ptr);
        boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*);
        boolean insufficientData;
    } pub;
    struct {  // bitread_perm_state: padded as a struct of its own
        BitBuffer getBuffer;
        int bitsLeft;
    } bits;
    struct {  // savable_state
        int lastDc[MAX_COMPS_IN_SCAN];
    } saved;
};

ResumedScan::Source& SourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<ResumedScan::Source*>(info->src);
}

void StartSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
    ResumedScan::Source& source = SourceOf(info);
    if (!source.tailGiven) {
        source.tailGiven = true;
        source.manager.next_input_byte = source.tail.data();
        source.manager.bytes_in_buffer = source.tail.size();
        if (!source.tail.empty()) return TRUE;
    }
    // Past the file's end, as libjpeg's memory source answers it.
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    source.manager.next_input_byte = kEndOfImage;
    source.manager.bytes_in_buffer = 2;
    return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        FillSource(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void EndSource(j_decompress_ptr) {}

// The offset of the frame height in a sequential frame header among the
// markers of `head` (which starts with SOI); 0 when there is none.
size_t FrameHeightOffset(std::span<const uint8_t> head) {
    size_t at = 2;
    while (at + 4 <= head.size()) {
        if (head[at] != 0xFF) return 0;
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF) {
            ++at;  // a fill byte
            continue;
        }
        const size_t length = size_t{head[at + 2]} << 8 | head[at + 3];
        if (marker == 0xC0 || marker == 0xC1) return at + 6 < head.size() ? at + 5 : 0;
        if (marker == 0xDA || length < 2) return 0;
        at += 2 + length;
    }
    return 0;
}

}  // namespace

ResumedScan::ResumedScan(std::span<const uint8_t> file, size_t entropyStart, const ScanPoint& point,
                         uint32_t rowHeight)
    : point_(point) {
    head_.assign(file.begin(), file.begin() + static_cast<ptrdiff_t>(entropyStart));
    const size_t heightAt = FrameHeightOffset(head_);
    if (heightAt != 0) {
        const uint32_t height = uint32_t{head_[heightAt]} << 8 | head_[heightAt + 1];
        const uint32_t skipped = point.mcuRow * rowHeight;
        if (skipped < height) {
            const uint32_t rest = height - skipped;
            head_[heightAt] = static_cast<uint8_t>(rest >> 8);
            head_[heightAt + 1] = static_cast<uint8_t>(rest);
            tail_ = file.subspan(entropyStart + point.nextByte);
            return;
        }
    }
    head_.clear();  // nothing to read: ReadHeader fails
}

bool ResumedScan::ReadHeader() {
    if (head_.empty() || decompressor_->mem == nullptr) return false;
    source_.tail = tail_;
    source_.manager.next_input_byte = head_.data();
    source_.manager.bytes_in_buffer = head_.size();
    source_.manager.init_source = StartSource;
    source_.manager.fill_input_buffer = FillSource;
    source_.manager.skip_input_data = SkipSource;
    source_.manager.resync_to_restart = jpeg_resync_to_restart;
    source_.manager.term_source = EndSource;
    return Guarded(decompressor_.trap(), [&] {
        decompressor_->src = &source_.manager;
        jpeg_read_header(decompressor_.get(), TRUE);
    });
}

bool ResumedScan::LastDc(int (&lastDc)[4]) {
    if (!kKnownDecoder || decompressor_->entropy == nullptr) return false;
    const auto* decoder = reinterpret_cast<const HuffmanDecoderHead*>(decompressor_->entropy);
    const int components = decompressor_->comps_in_scan;
    if (components < 1 || components > MAX_COMPS_IN_SCAN) return false;
    for (int c = 0; c < 4; ++c) lastDc[c] = c < components ? decoder->saved.lastDc[c] : 0;
    return true;
}

bool ResumedScan::StartAtPoint() {
    if (!kKnownDecoder || decompressor_->entropy == nullptr) return false;
    auto* decoder = reinterpret_cast<HuffmanDecoderHead*>(decompressor_->entropy);
    // A fresh scan: nothing buffered yet, as libjpeg's start of pass left it.
    if (decoder->bits.bitsLeft != 0 || decoder->bits.getBuffer != 0) return false;
    const int components = decompressor_->comps_in_scan;
    if (components < 1 || components > MAX_COMPS_IN_SCAN) return false;
    for (int c = 0; c < components; ++c) {
        if (decoder->saved.lastDc[c] != 0) return false;
    }
    decoder->bits.getBuffer = point_.pendingValue;
    decoder->bits.bitsLeft = point_.pendingBits;
    for (int c = 0; c < components; ++c) decoder->saved.lastDc[c] = point_.lastDc[c];
    return true;
}

}  // namespace qx::img::jpeg
