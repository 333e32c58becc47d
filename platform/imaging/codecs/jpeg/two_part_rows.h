// The rows of a large sequential JPEG decoded on two threads. Reading the
// Huffman codes is most of a reduced decode, and no one decoder can start
// part way down a scan without restart markers. So while this thread decodes
// from the top, a second one skims the codes (several times faster than
// decoding them) to an MCU row further down, where the rows left above it for
// this thread are about as many as those below it, and decodes from there.
//
// The result is the one decoder's, byte for byte: the second decoder also
// decodes the MCU row this thread ends with, and its rows are used only when
// that row comes out the same from both. Otherwise, and whenever the skim
// cannot follow the codes, this thread decodes on to the end itself.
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
