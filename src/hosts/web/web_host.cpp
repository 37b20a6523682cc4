// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "hosts/web/dom_keys.h"
#include "pc/palette.h"
#include "services/changed_rows.h"

// What the page provides (web_library.js).
extern "C" {
double velkards_time_of_day();
double velkards_now_ms();
// Sleeps until `ms` have passed or the page has an event for the game;
// `forInput`: the game is idle, waiting for a key.
void velkards_wait(double ms, int forInput);
int velkards_pads_connected();
int velkards_pad_buttons(int pad);  // -1: no pad there
double velkards_pad_axis(int pad, int axis);
void velkards_show_display(int open);
void velkards_present(const std::uint32_t* rgba, int top, int bottom);
void velkards_terminal(const char* line);
void velkards_audio_wake();
// Keeps `length` bytes at `bytes` as the file `path` in the page's storage and
// then in the folder; 0 when the storage refused them.
int velkards_store_file(const char* path, const char* bytes, int length);
// The room the page's storage has left, in bytes; negative while unknown.
double velkards_storage_room();
}

namespace {

constexpr int standardButtonCount = 17;
// With a pad plugged in, a wait looks at it at least this often.
constexpr double padPollMs = 8;
// Tones are handed over as they start; rendering this far behind host time means
// every tone has arrived before its samples are made.
constexpr double audioLatencySeconds = 0.06;
// Well over what the worklet holds ahead (1536 samples: 35 ms at 44.1 kHz).
constexpr double audioResyncSeconds = 0.1;
// Waking the page's audio from its rest may take longer than that latency; the
// samples then run behind by as much more, up to this, until the next rest.
constexpr double longestWakeSeconds = 0.5;
// The page's audio rests once the speaker has been silent this long.
constexpr double audioRestSeconds = 2.0;

bool storeInPage(const std::string& path, std::string_view bytes) {
    return velkards_store_file(path.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
}

std::optional<std::uint64_t> roomInPage() {
    const double room = velkards_storage_room();
    if (!(room >= 0)) return std::nullopt;
    return room >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                          : static_cast<std::uint64_t>(room);
}

constexpr std::uint32_t rgba(const Rgb& c) {
    return 0xFF000000u | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
}

// The four colours as the canvas takes them (RGBA in memory order).
constexpr std::array<std::uint32_t, 4> canvasColours{rgba(palette1[0]), rgba(palette1[1]),
                                                     rgba(palette1[2]), rgba(palette1[3])};

}  // namespace

WebHost::WebHost(InputMap inputMap, SoundSettings sound)
    : inputMap_(inputMap),
      sound_(sound),
      startTimeOfDay_(velkards_time_of_day()),
      startMs_(velkards_now_ms()),
      files_(pageArenaFolder, pageDataFolder, storeInPage, roomInPage) {}

double WebHost::now() {
    return startTimeOfDay_ + (velkards_now_ms() - startMs_) / 1000.0;
}

// ---------------------------------------------------------------- events

HostEvent WebHost::waitForEvent(double deadline, bool forInput) {
    for (;;) {
        pollPads();
        if (!events_.empty()) return pendingEvent();
        const double remaining = deadline - now();
        if (remaining <= 0) return {};
        // Round up: waking a little late is harmless, waking early only loops.
        double ms = std::clamp(std::ceil(remaining * 1000.0), 1.0, 1000.0);
        if (velkards_pads_connected() != 0) ms = std::min(ms, padPollMs);
        velkards_wait(ms, forInput ? 1 : 0);
    }
}

HostEvent WebHost::pendingEvent() {
    if (events_.empty()) return {};
    const HostEvent event = events_.front();
    events_.pop_front();
    return event;
}

void WebHost::domKey(std::string_view code, std::string_view key, bool down) {
    if (down) {
        if (heldByCode_.find(code) != heldByCode_.end()) return;  // the browser's repeat
        const PcKey pc = inputMap_.map(domKeyInput(code, key));
        if (pc == PcKey::none) return;
        heldByCode_.emplace(std::string(code), pc);
        queue({HostEvent::Type::keyDown, pc});
        return;
    }
    // The key the press made, even if the layout or Shift changed meanwhile.
    const auto held = heldByCode_.find(code);
    if (held == heldByCode_.end()) return;
    queue({HostEvent::Type::keyUp, held->second});
    heldByCode_.erase(held);
}

void WebHost::touchPad(int pad, PadControl control, bool down) {
    if (pad < 0 || pad >= padCount) return;
    PadButtons& held = touchHeld_[static_cast<std::size_t>(pad)];
    const PadButtons bit = padBit(control);
    if (((held & bit) != 0) == down) return;
    held ^= bit;
    const HostInput input = HostInput::padInput(pad, control);
    const PcKey pc = inputMap_.map(input);
    if (pc == PcKey::none) return;
    HostEvent event{down ? HostEvent::Type::keyDown : HostEvent::Type::keyUp, pc};
    event.repeatsAlone = down && input.isPadDirection();
    queue(event);
}

void WebHost::releaseAllKeys() {
    for (const auto& [code, pc] : heldByCode_)
        queue({HostEvent::Type::keyUp, pc});
    heldByCode_.clear();
    for (int pad = 0; pad < padCount; ++pad) {
        for (int control = 0; control < padControlCount; ++control)
            touchPad(pad, static_cast<PadControl>(control), false);
    }
    for (int pad = 0; pad < padCount; ++pad) {
        for (const PadChange& change : pads_.update(pad, 0)) {
            const PcKey pc = inputMap_.map(change.input);
            if (pc != PcKey::none) queue({HostEvent::Type::keyUp, pc});
        }
    }
}

void WebHost::pageHidden(bool alreadyPaused) {
    if (alreadyPaused) return;
    queue({HostEvent::Type::keyDown, PcKey::pause});
    queue({HostEvent::Type::keyUp, PcKey::pause});
}

void WebHost::pollPads() {
    if (velkards_pads_connected() == 0) return;
    for (int pad = 0; pad < padCount; ++pad) {
        const int pressed = velkards_pad_buttons(pad);
        PadButtons held = 0;
        if (pressed >= 0) {
            std::vector<bool> buttons(standardButtonCount);
            for (int b = 0; b < standardButtonCount; ++b)
                buttons[static_cast<std::size_t>(b)] = (pressed & (1 << b)) != 0;
            held = standardPadButtons(buttons, velkards_pad_axis(pad, 0), velkards_pad_axis(pad, 1),
                                      velkards_pad_axis(pad, 2), velkards_pad_axis(pad, 3));
        }
        for (const PadChange& change : pads_.update(pad, held)) {
            const PcKey pc = inputMap_.map(change.input);
            if (pc == PcKey::none) continue;
            HostEvent event{change.down ? HostEvent::Type::keyDown : HostEvent::Type::keyUp, pc};
            event.repeatsAlone = change.down && change.input.isPadDirection();
            queue(event);
        }
    }
}

// ---------------------------------------------------------------- display

bool WebHost::openDisplay() {
    displayOpen_ = true;
    shown_ = false;
    velkards_show_display(1);
    return true;
}

void WebHost::closeDisplay() {
    if (!displayOpen_) return;
    displayOpen_ = false;
    velkards_show_display(0);
}

void WebHost::present(const Frame& frame) {
    if (!displayOpen_) return;
    RowBand band;
    if (shown_) {
        const auto changed = changedBand(frame_, frame);
        if (!changed) return;
        band = *changed;
    }
    shown_ = true;
    // Outside the band the frames are the same: only the band is copied.
    const std::size_t first = static_cast<std::size_t>(band.top) * screenWidth;
    const std::size_t end = static_cast<std::size_t>(band.bottom) * screenWidth;
    std::memcpy(frame_.data() + first, frame.data() + first, end - first);
    for (std::size_t i = first; i < end; ++i)
        pixels_[i] = canvasColours[frame_[i] & 3];
    velkards_present(pixels_.data(), band.top, band.bottom);
}

void WebHost::writeTerminal(std::string_view line) {
    velkards_terminal(std::string(line).c_str());
}

// ---------------------------------------------------------------- sound

void WebHost::startAudio(int sampleRate) {
    synth_.emplace(SpeakerSynth::Settings{
        .sampleRate = sampleRate, .volume = sound_.volume / 100.0, .filter = sound_.filter});
    audioDelay_ = audioLatencySeconds;
    audioClockSet_ = false;
    wakingToneStart_.reset();
}

void WebHost::startTone(const Tone& tone) {
    soundingUntil_ = std::max(soundingUntil_, tone.start + tone.duration);
    if (!synth_) return;  // the page may not play sound yet
    if (!audioClockSet_ && !wakingToneStart_) wakingToneStart_ = tone.start;
    synth_->add(tone);
    velkards_audio_wake();
}

void WebHost::stopSound() {
    soundingUntil_ = now();
    if (synth_) synth_->stop();
}

const float* WebHost::renderAudio(int count) {
    count = std::clamp(count, 0, static_cast<int>(samples_.size()));
    const std::span<float> out(samples_.data(), static_cast<std::size_t>(count));
    if (!synth_) {
        std::fill(out.begin(), out.end(), 0.0f);
        return samples_.data();
    }
    const double hostTime = now();
    if (!audioClockSet_) {
        // The first samples since the start or a rest: a fixed latency behind
        // host time, or further if waking took longer, so that the tone that
        // woke the audio still sounds from its very start.
        renderTime_ = hostTime - audioLatencySeconds;
        if (wakingToneStart_) {
            renderTime_ =
                std::min(renderTime_, std::max(*wakingToneStart_, hostTime - longestWakeSeconds));
        }
        audioDelay_ = hostTime - renderTime_;
        audioClockSet_ = true;
        wakingToneStart_.reset();
    } else {
        // From then on every sample is the next one in host time, so that each
        // tone keeps its length and its distance from the one before. The
        // samples asked for run ahead of what plays by the worklet's buffer,
        // which comes and goes; the clock is set again only when it is off by
        // more than that (a page that stalled), and then only in a silence,
        // unless it is off by more than a wake may take.
        const double off = std::abs(renderTime_ - (hostTime - audioDelay_));
        if ((off > audioResyncSeconds && synth_->silent()) || off > longestWakeSeconds)
            renderTime_ = hostTime - audioDelay_;
    }
    synth_->render(renderTime_, out);
    renderTime_ += static_cast<double>(count) / synth_->settings().sampleRate;
    return samples_.data();
}

bool WebHost::audioMayRest() {
    if (now() < soundingUntil_ + audioDelay_ + audioRestSeconds) return false;
    audioClockSet_ = false;
    return true;
}
