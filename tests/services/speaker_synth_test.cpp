// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/shell/main_menu.h"
#include "game/sound/effects.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "support/fake_host.h"

namespace {

// Renders tones queued with add() through SpeakerSynth into memory at 48000 samples a second and
// measures the floats that come out. A case builds its own synth with makeSynth, queues tones,
// renders, and judges the samples by peak, RMS level, zero crossings or the amplitude at one
// frequency. Where a synth is rendered more than once, each call starts where the one before
// ended, because sound carries over between calls. The clipping test takes its tones from the
// game's own effects, run against FakeHost. Silence is compared with exactly 0, while levels and
// frequencies get a margin.
constexpr int rate = 48000;

SpeakerSynth makeSynth(bool filter, double volume = 0.25) {
    return SpeakerSynth({.sampleRate = rate, .volume = volume, .filter = filter});
}

std::vector<float> renderSeconds(SpeakerSynth& synth, double t0, double seconds) {
    // Rounded rather than cut off, so a product that lands just under a whole number in floating
    // point does not lose a sample.
    std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * rate)));
    synth.render(t0, out);
    return out;
}

// Samples [from, to) seconds of a buffer that starts at time 0.
std::vector<float> slice(const std::vector<float>& s, double from, double to) {
    // Both ends round the same way, so slices that meet at a time neither overlap nor skip a
    // sample. The range is not checked: `to` must lie within the buffer.
    return {s.begin() + std::lround(from * rate), s.begin() + std::lround(to * rate)};
}

double peak(const std::vector<float>& s) {
    double m = 0;
    for (float v : s)
        m = std::max(m, std::abs(static_cast<double>(v)));
    return m;
}

double rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// Amplitude of the component at `hz`, through a Hann window.
double amplitudeAt(const std::vector<float>& s, double hz) {
    double re = 0, im = 0, windowSum = 0;
    const double n = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The window falls to 0 at both ends, which keeps a strong fundamental from leaking into
        // the reading at a distant, much weaker frequency.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        const double a = 2.0 * std::numbers::pi * hz * i / rate;
        re += w * s[i] * std::cos(a);
        im += w * s[i] * std::sin(a);
        windowSum += w;
    }
    // A sine of amplitude A sums to about A * windowSum / 2, so this scaling gives back A. The
    // sign of `hz` does not matter, since it only flips `im`.
    return 2.0 * std::hypot(re, im) / windowSum;
}

// Frequency from the first and last rising zero crossings, interpolated.
double measuredFrequency(const std::vector<float>& s) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Places the crossing on the straight line between the two samples: -0.1 followed by
            // 0.3 crosses a quarter of the way, at i - 1 + 0.25.
            const double t = (i - 1 + s[i - 1] / (s[i - 1] - s[i])) / rate;
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. With fewer than two crossings the division is by zero,
    // and the infinity or NaN fails the caller's comparison.
    return (crossings - 1) / (last - first);
}

TEST(SpeakerSynth, SilentWithoutTonesAndDuringRests) {
    for (bool filter : {false, true}) {
        SpeakerSynth synth = makeSynth(filter);
        EXPECT_EQ(peak(renderSeconds(synth, 0.0, 0.1)), 0.0);
        synth.add({.start = 0.1, .frequency = 0, .duration = 0.2});
        EXPECT_EQ(peak(renderSeconds(synth, 0.1, 0.2)), 0.0);
    }
}

struct PitCase {
    int asked;
    double sounded;  // 1193182 / round(1193182 / asked)
};
// The divisor is a whole number, so the pitch is off by more as it rises: 1193182 / 15000 is 79.5,
// rounded to 80, which sounds 14914.8 Hz.
constexpr PitCase pitCases[] = {
    {440, 1193182.0 / 2712}, {1000, 1193182.0 / 1193}, {10000, 1193182.0 / 119},
    {15000, 1193182.0 / 80}, {37, 1193182.0 / 32248},
};

TEST(SpeakerSynth, SoundsTheFrequencyTheTimerProduces) {
    for (auto [asked, sounded] : pitCases) {
        SpeakerSynth synth = makeSynth(false);
        synth.add({.start = 0.0, .frequency = asked, .duration = 2.0});
        const auto samples = renderSeconds(synth, 0.0, 2.0);
        // The 10 ms at each end are left out so that the tone's edges do not count. The margin is
        // tight enough to tell the asked pitch from the sounded one: at 440 it is 0.0029 Hz, while
        // the two differ by 0.036 Hz.
        EXPECT_NEAR(measuredFrequency(slice(samples, 0.01, 1.99)), sounded, 0.002 + asked * 2e-6)
            << asked;
    }
}

TEST(SpeakerSynth, HighTonesDoNotAlias) {
    struct AliasCase {
        int asked;
        double harmonic;  // an odd harmonic above the Nyquist frequency
    };
    constexpr AliasCase cases[] = {{1900, 21}, {1900, 15}, {5000, 7}, {20000, 3}};
    for (auto [asked, harmonic] : cases) {
        SpeakerSynth synth = makeSynth(false);
        synth.add({.start = 0.0, .frequency = asked, .duration = 1.0});
        const auto samples = renderSeconds(synth, 0.0, 1.0);
        const double f = 1193182.0 / std::round(1193182.0 / asked);
        // Sampling mirrors a harmonic around the rate: 5000 sounds as 4992.4 Hz, its 7th harmonic
        // is 34946.6 Hz, and that would fold to 13053.4 Hz. For 20000 the result is negative,
        // which amplitudeAt reads like the positive frequency.
        const double alias = rate - harmonic * f;
        const double fundamental = amplitudeAt(samples, f);
        // A square wave of level 0.25 has a fundamental of 4/pi times that, about 0.32. This also
        // keeps the next check from passing on silence.
        EXPECT_GT(fundamental, 0.25);
        // A naive square wave folds this harmonic back at 1/harmonic of the fundamental.
        EXPECT_LT(amplitudeAt(samples, alias), fundamental / harmonic / 30) << asked;
    }
    SpeakerSynth synth = makeSynth(false);
    // The divisor 40 gives 29829.5 Hz, so even the fundamental lies above the 24000 Hz Nyquist
    // limit.
    synth.add({.start = 0.0, .frequency = 30000, .duration = 0.5});
    EXPECT_EQ(peak(renderSeconds(synth, 0.0, 0.5)), 0.0) << "nothing below Nyquist to sound";
}

TEST(SpeakerSynth, ToneSoundsOnlyBetweenItsStartAndEnd) {
    SpeakerSynth synth = makeSynth(false);
    synth.add({.start = 0.1, .frequency = 1000, .duration = 0.1});
    const auto samples = renderSeconds(synth, 0.0, 0.4);
    EXPECT_EQ(peak(slice(samples, 0.0, 0.1)), 0.0);
    // The RMS of a square wave equals its level, hence 0.25. The 2 ms kept clear at each edge
    // leave room for the tone to rise and fade.
    EXPECT_NEAR(rms(slice(samples, 0.102, 0.198)), 0.25, 0.02);
    EXPECT_EQ(peak(slice(samples, 0.202, 0.4)), 0.0);
}

TEST(SpeakerSynth, BackToBackTonesLeaveNoGap) {
    SpeakerSynth synth = makeSynth(false);
    synth.add({.start = 0.0, .frequency = 523, .duration = 0.1});
    synth.add({.start = 0.1, .frequency = 659, .duration = 0.1});
    const auto samples = renderSeconds(synth, 0.0, 0.2);
    // A gap would fade the wave out and in again around the change.
    for (double at = 0.095; at < 0.105; at += 0.001) {
        // A window of 1 ms is shorter than a period of 523 Hz (1.9 ms), but a square wave stays
        // near plus or minus its level throughout, so every window must still come close to 0.25.
        EXPECT_GT(peak(slice(samples, at, at + 0.001)), 0.2) << at;
    }
}

TEST(SpeakerSynth, RenderingInPiecesGivesTheSameSamples) {
    for (bool filter : {false, true}) {
        SpeakerSynth whole = makeSynth(filter);
        SpeakerSynth pieces = makeSynth(filter);
        for (SpeakerSynth* s : {&whole, &pieces}) {
            s->add({.start = 0.01, .frequency = 440, .duration = 0.05});
            s->add({.start = 0.06, .frequency = 0, .duration = 0.01});
            s->add({.start = 0.07, .frequency = 3000, .duration = 0.05});
        }
        const auto expected = renderSeconds(whole, 0.0, 0.15);
        std::vector<float> got(expected.size());
        // Pieces of 7 samples do not line up with the tones: the first starts at sample 480,
        // inside a piece, the last at 3360, exactly on a boundary. The final piece is cut to 4
        // samples, as 7200 is not a multiple of 7.
        for (std::size_t at = 0; at < got.size(); at += 7) {
            const std::size_t n = std::min<std::size_t>(7, got.size() - at);
            pieces.render(static_cast<double>(at) / rate, std::span(got).subspan(at, n));
        }
        // Compared without a margin: phase and filter state must carry over between calls bit for
        // bit.
        EXPECT_EQ(got, expected) << "filter " << filter;
    }
}

TEST(SpeakerSynth, VolumeScalesTheOutput) {
    // Up to the default (0.25) the level is the volume; full volume is twice the default.
    struct VolumeCase {
        double volume;
        float timesTheDefault;
    };
    constexpr VolumeCase cases[] = {{0.0, 0.0f}, {0.125, 0.5f}, {0.25, 1.0f}, {1.0, 2.0f}};
    const auto render = [](double volume) {
        SpeakerSynth synth = makeSynth(true, volume);
        synth.add({.start = 0.0, .frequency = 800, .duration = 0.2});
        return renderSeconds(synth, 0.0, 0.2);
    };
    const std::vector<float> atDefault = render(0.25);
    EXPECT_GT(peak(atDefault), 0.1);
    for (auto [volume, times] : cases) {
        const std::vector<float> level = render(volume);
        for (std::size_t i = 0; i < level.size(); ++i) {
            // ASSERT stops at the first wrong sample, where EXPECT could report thousands.
            ASSERT_FLOAT_EQ(level[i], times * atDefault[i]) << volume << " at sample " << i;
        }
    }
    // Starting from 0 means that 1 percent must already be audible. The loop also crosses 25
    // percent, where the volume scale changes its slope.
    double last = 0;
    for (int percent = 1; percent <= 100; ++percent) {
        const double p = peak(render(percent / 100.0));
        EXPECT_GT(p, last) << "every step up is louder: " << percent;
        last = p;
    }
}

// Every sequence of tones the game plays: the intro tune and every effect, with
// each variant the random draws choose.
struct Played {
    std::string name;
    std::vector<Tone> tones;
};

std::vector<Played> everythingTheGamePlays() {
    using Effect = void (*)(Machine&);
    // The order matters: an effect's position plus one becomes its name, E1 to E29, in failure
    // messages.
    constexpr Effect effects[] = {startFailedSound,    exitSound,          fileErrorSound,
                                  goOnSound,           leaveSound,         commandSound,
                                  cursorMovedSound,    wallToggledSound,   teleporterPlacedSound,
                                  nameTypedSound,      drawSound,          risingFanfare,
                                  fallingFanfare,      timeUpSound,        fighter1StruckSound,
                                  fighter2StruckSound, teleportSound,      bladeDropsSound,
                                  arenaAcceptedSound,  roundStartSound,    fighter1StepSound,
                                  fighter2StepSound,   blade1BackSound,    blade2BackSound,
                                  fighter1ThrowSound,  fighter2ThrowSound, blade1FreeSound,
                                  blade2FreeSound,     arenaRejectedSound};
    std::vector<Played> out;
    // Each run gets a fresh host, so its tones hold this effect alone. The host's clock moves only
    // when the machine waits, so no real time passes, and every draw returns the same value.
    const auto play = [&](std::string name, Effect effect, float draw) {
        FakeHost host;
        Machine pc(host);
        pc.scriptRandom(std::vector<float>(64, draw));
        effect(pc);
        out.push_back({std::move(name), host.tones});
    };
    play("intro tune", playIntroTune, 0.0f);
    // The bound is the length of `effects` and has to change with it.
    for (int e = 0; e < 29; ++e) {
        const std::string name = "E" + std::to_string(e + 1);
        // fighter1StruckSound and fighter2StruckSound choose one of five variants, roundStartSound
        // each tone from 20.
        for (float draw : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.99f})
            play(name + " drawing " + std::to_string(draw), effects[e], draw);
    }
    return out;
}

TEST(SpeakerSynth, FullVolumeNeverClips) {
    for (bool filter : {false, true}) {
        double loudest = 0;
        for (const Played& p : everythingTheGamePlays()) {
            // Stops before front() and back() are called on an empty list.
            ASSERT_FALSE(p.tones.empty()) << p.name;
            SpeakerSynth synth = makeSynth(filter, 1.0);
            for (const Tone& t : p.tones)
                synth.add(t);
            // The tones keep the host times they were recorded with, so rendering starts at the
            // first tone instead of 0.
            const double t0 = p.tones.front().start;
            const double end = p.tones.back().start + p.tones.back().duration;
            const auto samples = renderSeconds(synth, t0, end - t0 + 0.1);  // and the tail
            const auto clipped =
                std::ranges::count_if(samples, [](float v) { return std::abs(v) >= 1.0f; });
            EXPECT_EQ(clipped, 0) << p.name << ", filter " << filter;
            EXPECT_LT(peak(samples), 1.0) << p.name << ", filter " << filter;
            // Kept per filter setting, since the two have different floors. Full volume is a level
            // of 0.5, yet an unfiltered 8000 Hz tone can peak near 0.64: its third harmonic is
            // above Nyquist, leaving a sine of 4/pi times the level.
            loudest = std::max(loudest, peak(samples));
        }
        // Full volume is what the headroom allows, not far below it.
        EXPECT_GT(loudest, filter ? 0.9 : 0.6) << "filter " << filter;
    }
}

TEST(SpeakerSynth, FilterSoundsLikeASmallSpeakerAndCanBeSwitchedOff) {
    struct FilterCase {
        int asked;
        double minRatio, maxRatio;  // fundamental with the filter / without
    };
    // The middle of the range passes nearly unchanged, while low and high tones are weakened.
    constexpr FilterCase cases[] = {{1000, 0.9, 1.1}, {60, 0.0, 0.6}, {9000, 0.0, 0.3}};
    for (auto [asked, minRatio, maxRatio] : cases) {
        double amplitude[2];
        for (bool filter : {false, true}) {
            SpeakerSynth synth = makeSynth(filter);
            synth.add({.start = 0.0, .frequency = asked, .duration = 1.0});
            const auto samples = renderSeconds(synth, 0.0, 1.0);
            // The first 0.1 s is skipped to let the filter settle. The reading must be taken at
            // the sounded pitch: 9000 sounds as 8971.3 Hz, and over 0.9 s the window would pick up
            // almost nothing 29 Hz away.
            amplitude[filter] = amplitudeAt(slice(samples, 0.1, 1.0), pitFrequencyOf(asked));
        }
        const double ratio = amplitude[1] / amplitude[0];
        EXPECT_GE(ratio, minRatio) << asked;
        EXPECT_LE(ratio, maxRatio) << asked;
    }
}

TEST(SpeakerSynth, SilentOnlyOnceTheTailHasDiedAway) {
    for (bool filter : {false, true}) {
        SpeakerSynth synth = makeSynth(filter, 1.0);
        EXPECT_TRUE(synth.silent()) << "filter " << filter;
        synth.add({.start = 0.01, .frequency = 60, .duration = 0.1});
        EXPECT_FALSE(synth.silent()) << "a tone is waiting";
        // Rendered a millisecond at a time: silent once every later sample is 0.
        std::vector<float> block(48);
        double silentFrom = -1;
        double lastSound = 0;
        for (int ms = 0; ms < 300; ++ms) {
            synth.render(ms / 1000.0, block);
            // Checked before silentFrom is set below, so the block in which silent() first turns
            // true may still hold the end of the tail.
            if (silentFrom >= 0) {
                ASSERT_EQ(peak(block), 0.0) << ms << " ms, filter " << filter;
            }
            if (peak(block) > 0) lastSound = (ms + 1) / 1000.0;
            if (synth.silent() && silentFrom < 0) silentFrom = (ms + 1) / 1000.0;
        }
        // The tone ends at 0.01 + 0.1 = 0.11 s. A synth that never fell silent would leave -1 here
        // and fail too.
        EXPECT_GE(silentFrom, 0.11) << "the tone has ended, filter " << filter;
        EXPECT_LE(silentFrom, 0.11 + (filter ? 0.05 : 0.002)) << "filter " << filter;
        EXPECT_LE(lastSound, silentFrom);
    }
}

TEST(SpeakerSynth, StopSilencesTheToneSounding) {
    SpeakerSynth atTime = makeSynth(false);
    atTime.add({.start = 0.0, .frequency = 700, .duration = 1.0});
    atTime.stopAt(0.3);
    const auto samples = renderSeconds(atTime, 0.0, 1.0);
    EXPECT_GT(peak(slice(samples, 0.2, 0.3)), 0.2);
    // Starts 2 ms after the stop, which leaves room for a short fade.
    EXPECT_EQ(peak(slice(samples, 0.302, 1.0)), 0.0);

    SpeakerSynth now = makeSynth(false);
    now.add({.start = 0.0, .frequency = 700, .duration = 1.0});
    now.add({.start = 1.0, .frequency = 900, .duration = 1.0});
    EXPECT_GT(peak(renderSeconds(now, 0.0, 0.5)), 0.2);
    now.stop();
    std::vector<float> after(rate);
    now.render(0.5, after);
    // Unlike stopAt, stop() gets no margin: the very next sample must be 0.
    EXPECT_EQ(peak(after), 0.0);
    // Together the two renders cover 0.5 to 2.5 s, the whole span of the queued tone.
    now.render(1.5, after);
    EXPECT_EQ(peak(after), 0.0) << "the queued tone is gone too";
}

}  // namespace
