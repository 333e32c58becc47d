// What a codec front makes of an exception: out of memory goes on to the
// interface (which reports kImgErrNoMemory), anything else is a file or
// picture the codec could not handle.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "codecs/codec_guard.h"

namespace qx::img {
namespace {

TEST(CodecGuarded, AFailureOfTheFileIsTheFailedValueAndMemoryGoesOn) {
    EXPECT_EQ(CodecGuarded([] { return 1; }, -1), 1);
    EXPECT_EQ(CodecGuarded([]() -> int { throw std::runtime_error("bad Huffman code"); }, -1), -1);
    EXPECT_EQ(CodecGuarded([]() -> int { throw 42; }, -1), -1) << "not only std::exception";
    EXPECT_EQ(CodecGuarded([]() -> std::optional<int> { throw std::length_error("x"); },
                           std::optional<int>{}),
              std::nullopt);
    EXPECT_THROW(CodecGuarded([]() -> bool { throw std::bad_alloc(); }, false), std::bad_alloc);
}

}  // namespace
}  // namespace qx::img
