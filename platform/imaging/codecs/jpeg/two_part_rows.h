// The rows of a large sequential JPEG decoded on two threads. Reading the
// Huffman codes is most of a reduced decode, and a decoder can start part way
// down a scan only once it has read every code above (a photo seldom has
// restart markers to start at). So while this thread decodes from the top, a
// second decoder skips rows (libjpeg's jpeg_skip_scanlines reads their codes
// without decoding their blocks, in about half the time) down to an MCU row
// where what this thread has left above it takes as long as what is below,
// and decodes from there.
//
// The result is the one decoder's, byte for byte: the second decoder also
// decodes the MCU row this thread ends with, and its rows are used only when
// that row comes out the same from both. Otherwise, and whenever the second
// decoder fails, this thread decodes on to the end itself, and a damaged file
// fails as it would in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "codecs/jpeg/jpeg_session.h"
#include "picture.h"

namespace qx::img::jpeg {

// Less entropy-coded data than this decodes faster than a second thread
// starts and skims.
inline constexpr size_t kTwoPartMinimumBytes = size_t{1} << 20;

// Reads every row of `d` (started, its output the size of `picture`, whose
// pixels are allocated) into picture and finishes the decompression. `file`
// is what d reads from memory; `configure` sets a second decompressor's
// output as d's was set before its start. False as reading in one piece
// would fail. The threads meet where their pace says, or, for tests, at MCU
// row splitRow (from 1 to the last but one) whatever their pace and however
// little data the file holds.
bool ReadRowsInTwoParts(Decompressor& d, std::span<const uint8_t> file,
                        const std::function<void(jpeg_decompress_struct&)>& configure,
                        Picture& picture, std::optional<uint32_t> splitRow = std::nullopt);

// How many decodes so far used the second thread's rows: for tests.
uint32_t TwoPartDecodesSoFar();

}  // namespace qx::img::jpeg
