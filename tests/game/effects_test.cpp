// SPDX-License-Identifier: GPL-3.0-or-later
// The 29 speaker effects: every tone, in order, with its sounded length.
#include "game/sound/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/speaker.h"
#include "support/fake_host.h"

namespace {

// Runs each speaker effect on a Machine over a FakeHost and compares the tones the host recorded
// with an expected list. The table gives lengths in ticks, as the effects are written, and
// asSounded turns them into seconds through toneSeconds before the comparison. Effects that call
// random() take their numbers from a scripted list, which play installs before the effect starts.
// Two further tests pin down how short lengths are rounded and how many draws an effect uses up.
struct Note {
    int frequency;
    float ticks;  // as the effect is written
};
using Notes = std::vector<Note>;

struct EffectCase {
    const char* name;
    void (*effect)(Machine&);
    std::vector<float> draws;  // what random() returns, in order
    Notes expected;
};

// Sounded tones as (frequency, seconds), to compare with the written lengths
// as the speaker sounds them.
struct Sounded {
    int frequency;
    double seconds;
    // Compares seconds exactly, with no tolerance, so expected lengths have to come from
    // toneSeconds and not from a rounded figure typed in by hand.
    friend bool operator==(const Sounded&, const Sounded&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Sounded. It converts seconds back to ticks so that a failure can be read against the table.
void PrintTo(const Sounded& s, std::ostream* os) {
    *os << s.frequency << " Hz/" << s.seconds * ticksPerSecond << " ticks";
}

std::vector<Sounded> asSounded(const Notes& notes) {
    std::vector<Sounded> out;
    for (const Note& n : notes)
        out.push_back({n.frequency, toneSeconds(n.ticks)});
    return out;
}

std::vector<Sounded> play(void (*effect)(Machine&), const std::vector<float>& draws) {
    // A fresh host and machine per call keep one effect's tones and leftover draws out of the
    // next.
    FakeHost host;
    Machine pc(host);
    pc.scriptRandom(draws);
    effect(pc);
    std::vector<Sounded> out;
    // Start times are dropped here: the comparison covers order, frequency and length, not when a
    // tone began.
    for (const Tone& t : host.tones)
        out.push_back({t.frequency, t.duration});
    return out;
}

Notes repeatTicks(const std::vector<int>& frequencies, float ticks) {
    Notes out;
    for (int f : frequencies)
        out.push_back({f, ticks});
    return out;
}

// The result fanfare's pairs: the (5i + 30) tone, then the rising one.
constexpr int fanfare[29][2] = {
    {95, 592},   {100, 592},  {105, 596},  {110, 597},  {115, 603},  {120, 606},
    {125, 613},  {130, 617},  {135, 627},  {140, 634},  {145, 647},  {150, 658},
    {155, 676},  {160, 693},  {165, 718},  {170, 744},  {175, 779},  {180, 816},
    {185, 866},  {190, 921},  {195, 991},  {200, 1071}, {205, 1172}, {210, 1288},
    {215, 1432}, {220, 1600}, {225, 1806}, {230, 2049}, {235, 2345},
};

Notes fanfareNotes(bool rising) {
    Notes out;
    for (int k = 0; k < 29; ++k) {
        // Falling reverses the order of the pairs but not the two tones inside a pair: it opens
        // 235, 2345, 230, 2049 and ends 95, 592. In the formula above, k = 0 is i = 13 (5 * 13 +
        // 30 = 95).
        const auto& pair = fanfare[rising ? k : 28 - k];
        out.push_back({pair[0], 0.1f});
        out.push_back({pair[1], 0.2f});
    }
    return out;
}

// The run is 1100 - n * n for n = 1 to 32, from 1099 down to 76, so the steps widen as it falls.
// One long low tone closes it.
Notes timeUp() {
    Notes out = repeatTicks(
        {1099, 1096, 1091, 1084, 1075, 1064, 1051, 1036, 1019, 1000, 979, 956, 931, 904, 875, 844,
         811,  776,  739,  700,  659,  616,  571,  524,  475,  424,  371, 316, 259, 200, 139, 76},
        0.2f);
    out.push_back({37, 3});
    return out;
}

Notes teleported() {
    Notes out;
    // The middle tones are n * n + 540 for n = 30 to 34; the outer two stay fixed.
    for (int middle : {1440, 1501, 1564, 1629, 1696}) {
        out.insert(out.end(), {{8000, 0.03f}, {middle, 0.03f}, {7000, 0.04f}});
    }
    return out;
}

// Two interleaved runs: 150, 158, 166 and on up to 214, against 186, 178, 170 and on down to 122.
const Notes strikeVariant1 = repeatTicks(
    {150, 186, 158, 178, 166, 170, 174, 162, 182, 154, 190, 146, 198, 138, 206, 130, 214, 122},
    0.3f);
const Notes strikeVariant2 =
    repeatTicks({2000, 1742, 1608, 1519, 1454, 1403, 1362, 1327, 1297, 1271}, 0.1f);

// Variants 3 and 4: a falling run, each tone followed by a low one.
Notes strikeAlternating(int from, int step, int low) {
    Notes out;
    // Bounded by tones, not by frequency: 42 tones are 21 pairs, so 1089 in steps of 9 ends on
    // 909, and 1099 in steps of 10 on 899.
    for (int f = from; out.size() < 42; f -= step)
        out.insert(out.end(), {{f, 0.1f}, {low, 0.1f}});
    return out;
}

Notes strikeVariant5() {
    Notes out;
    // The upper bound is included, giving 18 groups of three tones.
    for (int f = 1049; f <= 1219; f += 10) {
        out.insert(out.end(), {{f, 0.1f}, {110, 0.1f}, {590, 0.1f}});
    }
    return out;
}

// Round start: tone k is k/2 + k * draw + 5 for k = 100, 200, ... 1000.
Notes roundStart(std::vector<int> draws) {
    Notes out;
    for (int n = 0; n < 10; ++n) {
        const int k = 100 * (n + 1);
        // For the tenth tone with a draw of 19: 500 + 19000 + 5 = 19505. The index is unchecked,
        // so draws needs at least ten entries.
        out.push_back({k / 2 + k * draws[n] + 5, 0.5f});
    }
    return out;
}

// Random draws that give rnd(20) = r.
std::vector<float> drawsFor(const std::vector<int>& picks) {
    // The added half aims at the middle of each twentieth, so float rounding cannot tip a pick
    // into its neighbour: 7 gives 0.375, and 0.375 * 20 = 7.5, which truncates to 7.
    std::vector<float> out;
    for (int r : picks)
        out.push_back((static_cast<float>(r) + 0.5f) / 20.0f);
    return out;
}

// Ten different picks, one per tone and with both extremes, so a draw reused or taken out of order
// changes a frequency.
const std::vector<int> mixedPicks = {0, 19, 7, 3, 12, 1, 18, 5, 10, 9};

// The strike draws 0.1, 0.3, 0.5, 0.7 and 0.9 are the centres of five equal parts of 0 to 1. The
// edge cases use 0 and 0.99999994f, the largest float below 1.
std::vector<EffectCase> cases() {
    return {
        {"E01", startFailedSound, {}, {{300, 3}, {230, 2}}},
        {"E02", exitSound, {}, repeatTicks({181, 179, 181, 179, 181, 179, 181, 179, 181, 179}, 1)},
        {"E03", fileErrorSound, {}, {{100, 1}, {120, 1}, {50, 2}}},
        {"E04", goOnSound, {}, {{200, 1}}},
        {"E05", leaveSound, {}, {{500, 1}, {566, 1}}},
        {"E06", commandSound, {}, {{300, 1}}},
        {"E07", cursorMovedSound, {}, {{80, 0.1f}}},
        {"E08", wallToggledSound, {}, {{180, 0.1f}}},
        {"E09", teleporterPlacedSound, {}, {{700, 0.5f}}},
        {"E10", nameTypedSound, {}, {{466, 1}, {1000, 0.1f}}},
        {"E11", drawSound, {}, repeatTicks({499, 501, 498, 502, 498, 503, 496, 504, 495, 506}, 1)},
        {"E12", risingFanfare, {}, fanfareNotes(true)},
        {"E13", fallingFanfare, {}, fanfareNotes(false)},
        {"E14", timeUpSound, {}, timeUp()},
        {"E15 variant 1", fighter1StruckSound, {0.1f}, strikeVariant1},
        {"E15 variant 2", fighter1StruckSound, {0.3f}, strikeVariant2},
        {"E15 variant 3", fighter1StruckSound, {0.5f}, strikeAlternating(1089, 9, 40)},
        {"E15 variant 4", fighter1StruckSound, {0.7f}, strikeAlternating(1099, 10, 60)},
        {"E15 variant 5", fighter1StruckSound, {0.9f}, strikeVariant5()},
        {"E15 lowest draw", fighter1StruckSound, {0.0f}, strikeVariant1},
        {"E15 highest draw", fighter1StruckSound, {0.99999994f}, strikeVariant5()},
        {"E16 variant 1", fighter2StruckSound, {0.1f}, strikeVariant1},
        {"E16 variant 2", fighter2StruckSound, {0.3f}, strikeVariant2},
        {"E16 variant 3", fighter2StruckSound, {0.5f}, strikeAlternating(1089, 9, 40)},
        {"E16 variant 4", fighter2StruckSound, {0.7f}, strikeAlternating(1099, 10, 60)},
        {"E16 variant 5", fighter2StruckSound, {0.9f}, strikeVariant5()},
        {"E17", teleportSound, {}, teleported()},
        {"E18", bladeDropsSound, {}, {{2322, 0.5f}}},
        {"E19", arenaAcceptedSound, {}, {{300, 1}, {400, 2}, {1000, 1}}},
        {"E20 all draws 0", roundStartSound, std::vector<float>(10, 0.0f),
         roundStart(std::vector<int>(10, 0))},
        {"E20 all draws 19", roundStartSound, drawsFor(std::vector<int>(10, 19)),
         roundStart(std::vector<int>(10, 19))},
        {"E20 a fresh draw per tone", roundStartSound, drawsFor(mixedPicks),
         roundStart(mixedPicks)},
        {"E21", fighter1StepSound, {}, {{100, 0.1f}}},
        {"E22", fighter2StepSound, {}, {{150, 0.1f}}},
        {"E23", blade1BackSound, {}, {{350, 0.3f}, {250, 0.2f}}},
        {"E24", blade2BackSound, {}, {{250, 0.3f}, {150, 0.2f}}},
        {"E25", fighter1ThrowSound, {}, {{1310, 0.03f}, {800, 0.03f}, {300, 0.05f}}},
        {"E26", fighter2ThrowSound, {}, {{1010, 0.03f}, {600, 0.03f}, {500, 0.05f}}},
        {"E27", blade1FreeSound, {}, {{500, 0.3f}}},
        {"E28", blade2FreeSound, {}, {{550, 0.3f}}},
        {"E29", arenaRejectedSound, {}, {{79, 1}}},
    };
}

TEST(Effects, EachPlaysItsTonesInOrder) {
    for (const EffectCase& c : cases()) {
        EXPECT_EQ(play(c.effect, c.draws), asSounded(c.expected)) << c.name;
    }
}

// Lengths below a tick are sounded in 1/22 ticks: 0.03, 0.04 and 0.05 all give
// one step, 0.3 gives seven.
TEST(Effects, ShortLengthsSoundForWhole22ndsOfATick) {
    const auto e17 = play(teleportSound, {});
    // Multiplying by ticksPerSecond * 22 turns seconds back into steps. 0.03 is 0.66 of a step and
    // 0.04 is 0.88, and both sound as one.
    for (const Sounded& s : e17)
        EXPECT_DOUBLE_EQ(s.seconds * ticksPerSecond * 22, 1.0);
    const auto e27 = play(blade1FreeSound, {});
    // 0.3 * 22 = 6.6, sounded as 7.
    EXPECT_DOUBLE_EQ(e27[0].seconds * ticksPerSecond * 22, 7.0);
}

// The strike sounds draw their variant once; the round start draws once per tone.
TEST(Effects, RandomEffectsDrawOnlyWhatTheyUse) {
    struct DrawCase {
        const char* name;
        void (*effect)(Machine&);
        std::size_t draws;
    };
    for (const DrawCase& c :
         {DrawCase{"E15", fighter1StruckSound, 1}, DrawCase{"E16", fighter2StruckSound, 1},
          DrawCase{"E20", roundStartSound, 10}, DrawCase{"E12", risingFanfare, 0}}) {
        FakeHost host;
        Machine pc(host);
        // The filler must differ from the 0.25 marker added after it, or an effect that drew too
        // little would go unnoticed.
        std::vector<float> draws(c.draws, 0.5f);
        draws.push_back(0.25f);  // the first draw the effect must leave alone
        pc.scriptRandom(draws);
        c.effect(pc);
        // Too few draws leave a 0.5 next in line, and one too many has already taken the marker.
        // Exact equality works because 0.25 has an exact float value.
        EXPECT_EQ(pc.random(), 0.25f) << c.name;
    }
}

}  // namespace
