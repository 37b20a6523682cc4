// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/sound_report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "pc/clock.h"
#include "services/speaker_synth.h"
#include "services/tone_log.h"

namespace {

// Turns recorded tones into text lines or a WAV file. For the WAV, each tone is first shortened at
// the recorded stops, then handed to the synth, which is silenced at the end time and rendered as
// float samples from the origin. Those become 16-bit values, and the header is built last because
// its sizes depend on them.
constexpr int wavRate = 48000;

// Appends the low byte first: 48000 (0xBB80) in 4 bytes gives 80 BB 00 00.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The tone as it really sounded: a stop while it played ends it there.
Tone cutAtStops(Tone tone, std::span<const double> stops) {
    // The order of stops doesn't matter, since each cut narrows the window: a tone at 1.0 lasting
    // 0.5 with stops at 1.2 and 1.4 ends at 1.2 either way.
    for (double stop : stops) {
        if (stop >= tone.start && stop < tone.start + tone.duration) {
            tone.duration = stop - tone.start;
        }
    }
    return tone;
}

}  // namespace

std::string toneList(std::span<const Tone> tones, double origin) {
    std::string out;
    for (const Tone& t : tones)
        out += toneLine(t, origin);
    return out;
}

Result<void> writeWav(std::span<const Tone> tones, std::span<const double> stops, double origin,
                      double end, const std::filesystem::path& path) {
    SpeakerSynth synth(SpeakerSynth::Settings{.sampleRate = wavRate});
    for (const Tone& tone : tones) {
        const Tone sounded = cutAtStops(tone, stops);
        if (sounded.duration > 0) synth.add(sounded);
    }
    synth.stopAt(end);

    // An end before the origin gives zero frames, not a huge unsigned count.
    const auto frames =
        static_cast<std::size_t>(std::max(0.0, std::round((end - origin) * wavRate)));
    std::vector<float> samples(frames);
    synth.render(origin, samples);

    std::string data;
    data.reserve(frames * 2);
    for (float s : samples) {
        const auto value =
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        putLittleEndian(data, static_cast<std::uint16_t>(value), 2);
    }

    std::string header = "RIFF";
    // 36 is the header after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // chunk's heading.
    putLittleEndian(header, static_cast<std::uint32_t>(36 + data.size()), 4);
    header += "WAVEfmt ";
    putLittleEndian(header, 16, 4);           // format chunk size
    putLittleEndian(header, 1, 2);            // PCM
    putLittleEndian(header, 1, 2);            // mono
    putLittleEndian(header, wavRate, 4);      // sample rate
    putLittleEndian(header, wavRate * 2, 4);  // bytes a second
    putLittleEndian(header, 2, 2);            // bytes a frame
    putLittleEndian(header, 16, 2);           // bits a sample
    header += "data";
    putLittleEndian(header, static_cast<std::uint32_t>(data.size()), 4);

    std::ofstream out(path, std::ios::binary);
    out << header << data;
    // Closing flushes the buffer, so the test below also catches a write that fails only then.
    out.close();
    if (!out) return Failure{"cannot write " + path.string()};
    return {};
}
