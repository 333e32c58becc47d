// XMP packets kept with a turned picture: only the properties the turn
// changes are rewritten, in either of the forms writers use.
#include <gtest/gtest.h>

#include "xmp_turn.h"

namespace qx::img {
namespace {

// The width and height passed in are the saved picture's, 30 by 40, so every size property takes
// one of those two numbers whatever it held, as 4000 becomes 30.
TEST(XmpTurn, RewritesWhatTheTurnChangesAndNothingElse) {
    const struct {
        const char* name;
        const char* before;
        int turns;
        // The packet expected back. It equals before wherever nothing may change.
        const char* after;
    } cases[] = {
        {"attribute, a mirror through a quarter turn", R"(<d tiff:Orientation="2" x="2"/>)", 1,
         R"(<d tiff:Orientation="4" x="2"/>)"},
        {"element, a transpose through three turns", "<tiff:Orientation>5</tiff:Orientation>", 3,
         "<tiff:Orientation>7</tiff:Orientation>"},
        {"single quotes, a half turn keeps it", "<d tiff:Orientation='2'/>", 2,
         "<d tiff:Orientation='2'/>"},
        {"the size is the saved picture's",
         R"(<d exif:PixelXDimension="4000" exif:PixelYDimension="3000"/>)", 1,
         R"(<d exif:PixelXDimension="30" exif:PixelYDimension="40"/>)"},
        {"tiff sizes in elements",
         "<tiff:ImageWidth>4000</tiff:ImageWidth><tiff:ImageLength>3000</tiff:ImageLength>", 1,
         "<tiff:ImageWidth>30</tiff:ImageWidth><tiff:ImageLength>40</tiff:ImageLength>"},
        {"the resolution is exchanged by an odd turn",
         R"(<d tiff:XResolution="300/1" tiff:YResolution="150/1"/>)", 1,
         R"(<d tiff:XResolution="150/1" tiff:YResolution="300/1"/>)"},
        {"and kept by an even one", R"(<d tiff:XResolution="300/1" tiff:YResolution="150/1"/>)", 2,
         R"(<d tiff:XResolution="300/1" tiff:YResolution="150/1"/>)"},
        {"a longer name that ends the same is not the property",
         R"(<d my:tiff:Orientation="2" xtiff:Orientation="2"/>)", 1,
         R"(<d my:tiff:Orientation="2" xtiff:Orientation="2"/>)"},
        {"a value that is not a number stays",
         R"(<d tiff:Orientation="up" exif:PixelXDimension=""/>)", 1,
         R"(<d tiff:Orientation="up" exif:PixelXDimension=""/>)"},
    };
    // The rejected cases rely on the name having to stand alone: my:tiff:Orientation is preceded
    // by ':' and xtiff:Orientation by a letter, while "up" and an empty value fail the digits-only
    // test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns counts quarter turns; the cases show 2 becoming 4 after one, 5 becoming 7 after
        // three, and 2 staying after two.
        EXPECT_EQ(TurnedXmp(c.before, c.turns, 30, 40), c.after);
    }
}

}  // namespace
}  // namespace qx::img
