// What loads and saves keep for the next one: the sets kept for a save
// beside one loaded ahead, and the block memory kept for the next photo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/jpeg/kept_bands.h"
#include "loads_ahead.h"

namespace qx::img {
namespace {

using Set = std::unique_ptr<int>;

// Steps on the command's thread or on the thread loading ahead; a Take
// names the file it wants and what it should get (0: nothing).
TEST(KeptForSave, ASetLoadedAheadWaitsForItsPhotoBesideTheCurrentOne) {
    struct Step {
        bool ahead;
        enum { Keep, Drop, Take } what;
        int file;
        int expected = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Photo 1 loaded here, 2 ahead while 1 is saved; 2's load here took
        // the early check, and 3 is loaded ahead while 2 is saved.
        {"in-turn",
         {{false, Step::Keep, 1},
          {true, Step::Drop, 0},
          {true, Step::Keep, 2},
          {false, Step::Take, 1, 1},
          {true, Step::Drop, 0},
          {true, Step::Keep, 3},
          {false, Step::Take, 2, 2},
          {false, Step::Take, 3, 3}}},
        // The save takes its set before the next load ahead hands it over.
        {"taken-from-ahead",
         {{true, Step::Keep, 2},
          {false, Step::Take, 2, 2},
          {true, Step::Keep, 3},
          {false, Step::Take, 2, 0}}},
        // Photo 2 changed after its early load: its own load here kept a
        // newer set, which the next load ahead leaves in place.
        {"changed-after-early-load",
         {{true, Step::Keep, 2},
          {false, Step::Drop, 0},
          {false, Step::Keep, 20},
          {true, Step::Drop, 0},
          {true, Step::Keep, 3},
          {false, Step::Take, 2, 0},
          {false, Step::Take, 20, 20},
          {false, Step::Take, 3, 3}}},
        // A save ends by dropping what is left in its own slot: the set
        // loaded ahead meanwhile stays for its photo.
        {"save-drops-its-own",
         {{true, Step::Keep, 2},
          {false, Step::Drop, 0},
          {true, Step::Drop, 0},
          {false, Step::Take, 2, 2}}},
        // Without loads ahead: one set at a time.
        {"one-thread",
         {{false, Step::Keep, 1},
          {false, Step::Keep, 2},
          {false, Step::Take, 1, 0},
          {false, Step::Take, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptForSave<Set> kept;
        for (const Step& step : c.steps) {
            std::unique_ptr<LoadingAhead> ahead;
            if (step.ahead) ahead = std::make_unique<LoadingAhead>();
            switch (step.what) {
                case Step::Keep:
                    kept.Keep(std::make_unique<int>(step.file));
                    break;
                case Step::Drop:
                    kept.Drop();
                    break;
                case Step::Take: {
                    const Set taken = kept.Take([&](const Set& s) { return *s == step.file; });
                    EXPECT_EQ(taken ? *taken : 0, step.expected) << "take " << step.file;
                    break;
                }
            }
        }
        const auto [current, aheadSet] = kept.DropAll();
        EXPECT_FALSE(kept.Take([](const Set&) { return true; }));
    }
}

// Kept memory never exceeds its bound (the bands given back last stay), and
// a picture that needs more than that finds all of it given back first.
TEST(KeptBands, BoundedAndGivenBackBeforeALargePicture) {
    jpeg::ReleaseKeptBands();
    constexpr size_t kBand = size_t{1} << 20;
    constexpr auto kBound = static_cast<size_t>(jpeg::kMaxKeptBandBytes);
    void* a = jpeg::TakeBand(kBand, true);
    void* b = jpeg::TakeBand(kBand, false);
    ASSERT_TRUE(a && b);
    static_cast<uint8_t*>(a)[5] = 7;
    static_cast<uint8_t*>(b)[5] = 7;
    jpeg::GiveBackBand(a, kBand);
    jpeg::GiveBackBand(b, kBand);
    EXPECT_EQ(jpeg::KeptBandBytes(), 2 * kBand);

    // The same size comes back kept, zero-filled when asked to be; another
    // size is fresh memory.
    void* again = jpeg::TakeBand(kBand, true);
    EXPECT_EQ(again, b);
    EXPECT_EQ(static_cast<uint8_t*>(again)[5], 0);
    void* other = jpeg::TakeBand(3 * kBand, false);
    ASSERT_TRUE(other);
    EXPECT_NE(other, a);
    EXPECT_EQ(jpeg::KeptBandBytes(), kBand);

    jpeg::MakeRoomFor(kBound);
    EXPECT_EQ(jpeg::KeptBandBytes(), kBand);
    jpeg::MakeRoomFor(uint64_t{kBound} + 1);
    EXPECT_EQ(jpeg::KeptBandBytes(), 0u);

    // Over the bound the oldest go; a band larger than it is never kept.
    jpeg::GiveBackBand(again, kBand);
    jpeg::GiveBackBand(other, 3 * kBand);
    void* whole = jpeg::TakeBand(kBound - 3 * kBand, false);
    void* larger = jpeg::TakeBand(kBound + 1, false);
    ASSERT_TRUE(whole && larger);
    jpeg::GiveBackBand(whole, kBound - 3 * kBand);
    EXPECT_EQ(jpeg::KeptBandBytes(), kBound);
    jpeg::GiveBackBand(larger, kBound + 1);
    EXPECT_EQ(jpeg::KeptBandBytes(), kBound);
    void* kept = jpeg::TakeBand(kBand, false);  // evicted: fresh memory
    EXPECT_EQ(jpeg::KeptBandBytes(), kBound);
    jpeg::GiveBackBand(kept, kBand);  // the oldest (3 MB) makes way
    EXPECT_EQ(jpeg::KeptBandBytes(), kBound - 2 * kBand);

    jpeg::ReleaseKeptBands();
    EXPECT_EQ(jpeg::KeptBandBytes(), 0u);
}

}  // namespace
}  // namespace qx::img
