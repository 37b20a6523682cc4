// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_input.h"

#include <utility>

#include "hosts/sdl/sdl_keys.h"

namespace {

// Turns SDL's key and pad events into presses and releases of PC keys. Both kinds go through one
// input map and one record of held keys, and an event comes out only when that record accepts the
// change. A key event gives its single result straight back, while a pad event can give several,
// which pass through a queue. The host offers an event to takeFullScreenKey before translate, so
// Alt+Enter is marked before keyDown could pass it on.
bool knownScancode(SDL_Scancode code) {
    return code >= 0 && code < SDL_NUM_SCANCODES;
}

}  // namespace

bool SdlInput::takeFullScreenKey(const SDL_Event& event) {
    // Repeats of a held Alt+Enter are refused here, but keyDown then drops them, so one press
    // switches once.
    if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
    const SDL_Scancode code = event.key.keysym.scancode;
    if ((code != SDL_SCANCODE_RETURN && code != SDL_SCANCODE_KP_ENTER) ||
        (event.key.keysym.mod & KMOD_ALT) == 0) {
        return false;
    }
    swallowed_[code] = true;
    return true;
}

std::optional<HostEvent> SdlInput::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            return keyDown(event.key);
        case SDL_KEYUP:
            return keyUp(event.key);
        default:
            return pad(event);
    }
}

std::optional<HostEvent> SdlInput::keyDown(const SDL_KeyboardEvent& event) {
    if (event.repeat) return std::nullopt;  // the PC repeats keys itself
    const SDL_Scancode code = event.keysym.scancode;
    const PcKey key = map_.map(HostInput::keyboard(hostKeyOf(event.keysym)));
    if (key == PcKey::none) return std::nullopt;
    // Noted before the press is tried, so a key whose press changes nothing still releases the
    // right PC key.
    if (knownScancode(code)) pressedAs_[code] = key;
    if (!heldKeys_.press(key)) return std::nullopt;  // a pad holds it already
    latency_.keyPressed();
    return HostEvent{HostEvent::Type::keyDown, key};
}

std::optional<HostEvent> SdlInput::keyUp(const SDL_KeyboardEvent& event) {
    const SDL_Scancode code = event.keysym.scancode;
    if (knownScancode(code) && swallowed_[code]) {
        swallowed_[code] = false;
        return std::nullopt;
    }
    PcKey key = PcKey::none;
    // The release follows the press even if the map changed in between: what went down as PcKey::a
    // comes up as PcKey::a.
    if (knownScancode(code) && pressedAs_[code] != PcKey::none) {
        key = std::exchange(pressedAs_[code], PcKey::none);
    } else {
        key = map_.map(HostInput::keyboard(hostKeyOf(event.keysym)));
    }
    if (key == PcKey::none || !heldKeys_.release(key)) return std::nullopt;
    return HostEvent{HostEvent::Type::keyUp, key};
}

std::optional<HostEvent> SdlInput::pad(const SDL_Event& event) {
    padChanges_.clear();
    if (!pads_.handle(event, padChanges_)) return std::nullopt;
    if (!padChanges_.empty()) poller_.noteMovement();
    for (const PadChange& change : padChanges_) {
        const PcKey key = map_.map(change.input);
        if (key == PcKey::none) continue;
        if (change.down) {
            if (!heldKeys_.press(key)) continue;
            latency_.keyPressed();
            queued_.push_back({HostEvent::Type::keyDown, key, change.input.isPadDirection()});
        } else if (heldKeys_.release(key)) {
            queued_.push_back({HostEvent::Type::keyUp, key});
        }
    }
    // Three events queued on an empty queue give one now and leave two for later takeQueued calls.
    return takeQueued();
}

std::optional<HostEvent> SdlInput::takeQueued() {
    if (queued_.empty()) return std::nullopt;
    const HostEvent e = queued_.front();
    queued_.pop_front();
    return e;
}
