// The checks on the stored printer: which bytes name a printer, how large a
// stored DEVMODE's block must be, and which DEVNAMES records can be trusted.
#include <gtest/gtest.h>

#include <string>

#include "stored_printer.h"

namespace qx::printer {
namespace {

StoredBytes Of(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

void PutWord(std::string& bytes, size_t at, size_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A DEVMODE of `stored` bytes naming `name`, with dmSize and dmDriverExtra.
std::string DevMode(const std::string& name, size_t stored, size_t size, size_t extra) {
    std::string bytes(stored, '\0');
    bytes.replace(0, std::min(name.size(), stored), name.substr(0, stored));
    if (stored >= kDevModeHead) {
        PutWord(bytes, kDevModeSizeOffset, size);
        PutWord(bytes, kDevModeDriverExtraOffset, extra);
    }
    return bytes;
}

TEST(StoredPrinter, NamesAPrinterOnlyWithTheWholeNameField) {
    const struct {
        std::string bytes;
        std::optional<std::string> name;
    } cases[] = {
        {DevMode("QX_Colour", 156, 156, 0), "QX_Colour"},
        {DevMode("QX_Colour", 32, 0, 0), "QX_Colour"},
        {DevMode("QX_Colour", 31, 0, 0), std::nullopt},  // the field cut short
        {std::string(32, 'Q'), std::nullopt},            // no NUL in the field
        {std::string(31, 'Q') + std::string(1, '\0'), std::string(31, 'Q')},
        {std::string(32, 'Q') + std::string(8, '\0'), std::nullopt},  // the NUL past the field
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = StoredDeviceName(Of(c.bytes));
        EXPECT_EQ(name.has_value(), c.name.has_value()) << c.bytes.size() << " bytes";
        if (name && c.name) {
            EXPECT_EQ(*name, *c.name);
        }
    }
}

TEST(StoredPrinter, SizesTheDevModeBlockForWhatItClaims) {
    const struct {
        size_t stored, size, extra;
        size_t block;
    } cases[] = {
        {156, 156, 0, 156},  {156, 148, 8, 156},
        {200, 156, 0, 200},   // more stored than claimed: all of it goes
        {156, 156, 64, 220},  // driver bytes claimed but not stored: zeroed room for them
        {44, 44, 0, 44},     {44, 65535, 65535, 131070},
        {43, 43, 0, 0},   // too short for the head
        {156, 43, 0, 0},  // a dmSize that does not cover the head
        {156, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevModeBlockSize(Of(DevMode("P", c.stored, c.size, c.extra))), c.block)
            << c.stored << " bytes, dmSize " << c.size << ", dmDriverExtra " << c.extra;
    }
}

TEST(StoredPrinter, TrustsDevNamesWhoseStringsEndInsideIt) {
    // Offsets 8, 16, 24: "winspool", "QX_Colour" cut to fit, "Ne00:".
    std::string good(8, '\0');
    PutWord(good, 0, 8);
    PutWord(good, 2, 17);
    PutWord(good, 4, 27);
    good += std::string("winspool") + '\0' + "QX_Colour" + '\0' + "Ne00:" + '\0';
    const auto names = ReadDevNames(Of(good));
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->driver, "winspool");
    EXPECT_EQ(names->device, "QX_Colour");
    EXPECT_EQ(names->output, "Ne00:");

    std::string unterminated = good.substr(0, good.size() - 1);
    std::string intoTheHead = good;
    PutWord(intoTheHead, 2, 4);
    std::string pastTheEnd = good;
    PutWord(pastTheEnd, 4, good.size());
    for (const std::string* bad : {&unterminated, &intoTheHead, &pastTheEnd}) {
        EXPECT_FALSE(ReadDevNames(Of(*bad)).has_value()) << bad->size();
    }
    EXPECT_FALSE(ReadDevNames(Of(good.substr(0, 7))).has_value());
}

}  // namespace
}  // namespace qx::printer
