// A large JPEG's reduced decode on two threads: the same pixels as one
// decoder's for every sampling and scale, the second thread's rows really
// used, and every damage that fails one decoder failing this one too.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/jpeg/jpeg_reduced_decode.h"
#include "codecs/jpeg/two_part_rows.h"
#include "jpeg_fixtures.h"

#include <turbojpeg.h>

namespace qx::img::jpeg {
namespace {

using test::Subsampling;

// A noisy photo whose codes are well over the two-part minimum, its height
// no whole number of MCU rows.
constexpr uint32_t kWidth = 2203;
constexpr uint32_t kHeight = 1669;
std::vector<uint8_t> LargePhoto(Subsampling sampling) {
    test::JpegOptions options;
    options.sampling = sampling;
    options.quality = 98;
    return test::MakeJpeg(test::PhotoPicture(kWidth, kHeight, 5), options);
}

// TurboJPEG's decode of the whole file to width x height (the scale that
// gives them): one decoder, top to bottom.
std::vector<uint8_t> OneDecoder(const std::vector<uint8_t>& file, int channels, uint32_t width,
                                uint32_t height) {
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> pixels(size_t{width} * height * static_cast<size_t>(channels));
    const int failed =
        tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), pixels.data(),
                      static_cast<int>(width), 0, static_cast<int>(height),
                      channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(handle);
    if (failed != 0) pixels.clear();
    return pixels;
}

uint32_t McuRows(Subsampling sampling) {
    const uint32_t rowHeight =
        sampling == Subsampling::S420 || sampling == Subsampling::S440 ? 16 : 8;
    return (kHeight + rowHeight - 1) / rowHeight;
}

// The threads meet at a row chosen here (the first, the middle or the last
// that leaves the second thread rows of its own), so that the test does not hang on
// their pace; the pace's own choice follows at the end.
TEST(TwoPartDecode, GivesOneDecodersPixelsForEverySamplingAndScale) {
    int turn = 0;
    for (const Subsampling sampling : {Subsampling::S420, Subsampling::S422, Subsampling::S440,
                                       Subsampling::S444, Subsampling::Grey}) {
        const std::vector<uint8_t> file = LargePhoto(sampling);
        ASSERT_GT(file.size(), kTwoPartMinimumBytes + 4096);
        const uint32_t rows = McuRows(sampling);
        for (const unsigned factor : {2u, 4u, 8u}) {
            const uint32_t split = std::vector<uint32_t>{1, rows / 2, rows - 2}[turn++ % 3];
            SCOPED_TRACE(testing::Message() << "sampling " << static_cast<int>(sampling) << ", 1/"
                                            << factor << ", split at MCU row " << split);
            const uint32_t before = TwoPartDecodesSoFar();
            Picture picture;
            ASSERT_TRUE(DecodeJpegReduced(file, factor, picture, split));
            EXPECT_EQ(TwoPartDecodesSoFar(), before + 1) << "decoded in one piece";
            const int channels = sampling == Subsampling::Grey ? 1 : 3;
            ASSERT_EQ(picture.width, (kWidth + factor - 1) / factor);
            ASSERT_EQ(picture.height, (kHeight + factor - 1) / factor);
            const std::vector<uint8_t> expected =
                OneDecoder(file, channels, picture.width, picture.height);
            ASSERT_FALSE(expected.empty());
            ASSERT_EQ(picture.pixels.size(), expected.size());
            EXPECT_TRUE(picture.pixels == expected);
        }
        Picture paced;
        ASSERT_TRUE(DecodeJpegReduced(file, 4, paced));
        Picture split;
        ASSERT_TRUE(DecodeJpegReduced(file, 4, split, rows / 3));
        EXPECT_TRUE(paced.pixels == split.pixels);
    }
}

// A marker where the codes should go: one decoder stops there with a
// warning, which this toolkit takes for a damaged file.
std::vector<uint8_t> WithMarkerAt(std::vector<uint8_t> file, double where) {
    size_t at = static_cast<size_t>(static_cast<double>(file.size()) * where);
    while (file[at] == 0xFF || file[at - 1] == 0xFF) ++at;
    const uint8_t marker[] = {0xFF, 0xD9};
    file.insert(file.begin() + static_cast<ptrdiff_t>(at), marker, marker + 2);
    return file;
}

TEST(TwoPartDecode, FailsWhereOneDecoderFails) {
    const std::vector<uint8_t> file = LargePhoto(Subsampling::S420);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"cut short near the end",
         {file.begin(), file.end() - static_cast<ptrdiff_t>(file.size() / 10)}},
        {"a marker in the top part", WithMarkerAt(file, 0.2)},
        {"a marker near the middle", WithMarkerAt(file, 0.55)},
        {"a marker in the bottom part", WithMarkerAt(file, 0.9)},
    };
    for (const auto& entry : damaged) {
        SCOPED_TRACE(entry.what);
        Picture picture;
        EXPECT_FALSE(DecodeJpegReduced(entry.bytes, 4, picture, McuRows(Subsampling::S420) / 2));
        EXPECT_FALSE(DecodeJpegReduced(entry.bytes, 4, picture));
    }
}

}  // namespace
}  // namespace qx::img::jpeg
