// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of making sound: one audio callback's worth (512 samples at 48 kHz,
// 10.7 ms of sound) for a low tone (drawn with PolyBLEP) and a high one (summed
// harmonics), with and without the speaker filter.
#include <benchmark/benchmark.h>

#include <array>

#include "services/speaker_synth.h"

namespace {

void renderCallback(benchmark::State& state) {
    const int frequency = static_cast<int>(state.range(0));
    SpeakerSynth synth({.sampleRate = 48000, .volume = 0.25, .filter = state.range(1) != 0});
    synth.add({.start = 0.0, .frequency = frequency, .duration = 1e9});
    std::array<float, 512> out{};
    double t = 0;
    for (auto _ : state) {
        synth.render(t, out);
        benchmark::DoNotOptimize(out.data());
        t += out.size() / 48000.0;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(out.size()));
}

}  // namespace

BENCHMARK(renderCallback)->ArgsProduct({{440, 5000}, {0, 1}})->ArgNames({"hz", "filter"});
