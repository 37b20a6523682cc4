// SPDX-License-Identifier: GPL-3.0-or-later
// The player's keys and pads on the SDL host, as the emulated PC's keys:
// through the input map, each PC key held while any input holds it, SDL's own
// key repeat dropped (the PC repeats keys itself), and the host's own key,
// Alt+Enter, kept from the game.
#pragma once

#include <SDL.h>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "hosts/sdl/key_latency_log.h"
#include "hosts/sdl/sdl_pad_poller.h"
#include "hosts/sdl/sdl_pads.h"
#include "pc/host.h"
#include "services/input_map.h"

class SdlInput {
public:
    // Every key that goes down is noted in `latency`.
    explicit SdlInput(KeyLatencyLog& latency) : latency_(latency) {}

    // Which PC key each of the player's keys (and pads) plays.
    void setMap(const InputMap& map) { map_ = map; }
    // The pads' dead zone and which pad is whose, before the pads are started.
    void setPads(const PadSettings& pads) { pads_.configure(pads); }
    // Pads are looked for from the first call on (plugged-in pads arrive as
    // events), until stopPads; `padsChanged` is called, from another thread,
    // when a pad's events wait in SDL's queue.
    void startPads(std::function<void()> padsChanged) {
        if (pads_.start()) poller_.start(std::move(padsChanged));
    }
    void stopPads() {
        poller_.stop();
        pads_.stop();
    }

    // Whether `event` is the press of Alt+Enter (either Enter), which switches
    // full screen; its release is kept from the game too.
    bool takeFullScreenKey(const SDL_Event& event);
    // A key's or a pad's event as the PC's, if it means anything to the game.
    // A pad unplugged lets go of all it held: the first event comes back, the
    // rest wait for takeQueued.
    std::optional<HostEvent> translate(const SDL_Event& event);
    std::optional<HostEvent> takeQueued();
    // The window is gone: the keys kept from the game will not come up there.
    void forgetKeptKeys() { swallowed_.fill(false); }

private:
    std::optional<HostEvent> keyDown(const SDL_KeyboardEvent& event);
    std::optional<HostEvent> keyUp(const SDL_KeyboardEvent& event);
    std::optional<HostEvent> pad(const SDL_Event& event);

    KeyLatencyLog& latency_;
    InputMap map_;
    SdlPads pads_;
    SdlPadPoller poller_;
    HeldKeys heldKeys_;
    std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // presses kept from the game
    // The PC key each key held went down as, for its release to match.
    std::array<PcKey, SDL_NUM_SCANCODES> pressedAs_{};
    std::vector<PadChange> padChanges_;
    std::deque<HostEvent> queued_;  // what one SDL event gave beyond the first
};
