// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "pc/speaker.h"

namespace {

constexpr double highPassHz = 120.0;
constexpr double lowPassHz = 4500.0;
constexpr double fadeSeconds = 0.001;
// Where the filter's ringing after the last tone ends: far below the smallest
// step of 16-bit sound.
constexpr double inaudible = 1e-7;
// Above this many odd harmonics below the Nyquist frequency the wave is drawn
// with PolyBLEP corrections; below it, summing the harmonics is cheap and exact.
constexpr int maxAdditiveHarmonics = 8;

// The filter turns every step of the square wave into a spike that, on the
// lowest tones, reaches almost twice the wave's height; unfiltered, a tone
// near the Nyquist frequency is a sine of 4/pi. So the level tops out at half
// the wave's height, where the loudest tone stays below full scale either way.
// Up to the default volume the level is the volume itself, as it always was;
// above it the level rises evenly to that top.
constexpr double defaultVolume = 0.25;
constexpr double fullVolumeLevel = 0.5;

double levelOf(double volume) {
    if (volume <= defaultVolume) return volume;
    return defaultVolume +
           (volume - defaultVolume) * (fullVolumeLevel - defaultVolume) / (1.0 - defaultVolume);
}

// The correction that turns a hard step of the naive square into a band-limited
// one, for a step at phase 0 (t in periods, dt the phase advance per sample).
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

SpeakerSynth::SpeakerSynth(Settings settings)
    : settings_(settings), stopTime_(std::numeric_limits<double>::infinity()) {
    settings_.sampleRate = std::max(settings_.sampleRate, 8000);
    settings_.volume = std::clamp(settings_.volume, 0.0, 1.0);
    level_ = levelOf(settings_.volume);
    const double rate = settings_.sampleRate;

    const double rc = 1.0 / (2.0 * std::numbers::pi * highPassHz);
    highPassCoefficient_ = rc / (rc + 1.0 / rate);

    // Butterworth low-pass biquad, kept below the Nyquist frequency.
    const double cutoff = std::min(lowPassHz, 0.45 * rate);
    const double w0 = 2.0 * std::numbers::pi * cutoff / rate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2;  // Q = 1 / sqrt(2)
    const double cosw0 = std::cos(w0);
    const double a0 = 1.0 + alpha;
    lowPassB0_ = (1.0 - cosw0) / 2.0 / a0;
    lowPassB1_ = (1.0 - cosw0) / a0;
    lowPassB2_ = lowPassB0_;
    lowPassA1_ = -2.0 * cosw0 / a0;
    lowPassA2_ = (1.0 - alpha) / a0;
}

void SpeakerSynth::add(const Tone& tone) {
    if (tone.duration <= 0) return;
    tones_.push_back(tone);
}

void SpeakerSynth::stopAt(double t) {
    stopTime_ = std::min(stopTime_, t);
}

void SpeakerSynth::stop() {
    tones_.clear();
    gate_ = 0;
    frequency_ = 0;
}

bool SpeakerSynth::silent() const {
    return tones_.empty() && gate_ == 0 && highPassState_ == 0 && highPassInput_ == 0 &&
           lowPassZ1_ == 0 && lowPassZ2_ == 0;
}

void SpeakerSynth::render(double t0, std::span<float> out) {
    const double rate = settings_.sampleRate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = nextSample(t0 + static_cast<double>(i) / rate);
    }
}

float SpeakerSynth::nextSample(double t) {
    while (!tones_.empty() && tones_.front().start + tones_.front().duration <= t) {
        tones_.pop_front();
    }
    bool sounding = false;
    if (!tones_.empty() && t < stopTime_) {
        const Tone& tone = tones_.front();
        if (tone.start <= t && tone.frequency > 0) {
            sounding = true;
            if (gate_ == 0) phase_ = 0;  // the timer starts a fresh period
            frequency_ = pitFrequencyOf(tone.frequency);
        }
    }

    const double fadeStep = 1.0 / (fadeSeconds * settings_.sampleRate);
    gate_ = sounding ? std::min(1.0, gate_ + fadeStep) : std::max(0.0, gate_ - fadeStep);
    double x = gate_ > 0 ? square(frequency_) * gate_ : 0.0;

    if (settings_.filter) {
        const double highPassed = highPassCoefficient_ * (highPassState_ + x - highPassInput_);
        highPassInput_ = x;
        highPassState_ = highPassed;
        const double y = lowPassB0_ * highPassed + lowPassZ1_;
        lowPassZ1_ = lowPassB1_ * highPassed - lowPassA1_ * y + lowPassZ2_;
        lowPassZ2_ = lowPassB2_ * highPassed - lowPassA2_ * y;
        x = y;
        if (gate_ == 0 && std::abs(highPassState_) < inaudible &&
            std::abs(lowPassZ1_) < inaudible && std::abs(lowPassZ2_) < inaudible) {
            highPassState_ = highPassInput_ = lowPassZ1_ = lowPassZ2_ = 0;
        }
    }
    return static_cast<float>(std::clamp(x * level_, -1.0, 1.0));
}

// One sample of a unit square wave (+1 in the first half period), band-limited,
// and the phase moved on by one sample.
double SpeakerSynth::square(double frequency) {
    const double nyquist = settings_.sampleRate / 2.0;
    const double dt = frequency / settings_.sampleRate;
    const double phase = phase_;
    phase_ += dt;
    phase_ -= std::floor(phase_);
    if (frequency <= 0 || frequency >= nyquist) return 0.0;  // nothing audible is left

    const int harmonics = static_cast<int>((nyquist / frequency + 1.0) / 2.0);
    if (harmonics <= maxAdditiveHarmonics) {
        double sum = 0;
        for (int k = 1; k * frequency < nyquist; k += 2) {
            sum += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        }
        return 4.0 / std::numbers::pi * sum;
    }
    double v = phase < 0.5 ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    double half = phase + 0.5;
    half -= std::floor(half);
    v -= polyBlep(half, dt);
    return v;
}
