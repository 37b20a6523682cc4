// SPDX-License-Identifier: GPL-3.0-or-later
// Game pads on the SDL host: up to two, through SDL's game controller API, so
// that any pad SDL knows has its buttons where their names say. A pad takes
// the first free slot when it is plugged in (pad 1, then pad 2) and gives it up
// when unplugged; a third pad waits unused. A slot the settings name a pad for
// (by its name or GUID) is kept for that pad. The d-pad and the left stick
// both give the four directions; the right stick's four ways and the triggers
// are buttons of their own.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_key.h"
#include "services/host_input.h"
#include "services/settings.h"

// A control of a pad pressed or let go.
struct PadChange {
    HostInput input;
    bool down = false;
    friend bool operator==(const PadChange&, const PadChange&) = default;
};

// Where a stick counts as pushed (or a trigger as pulled): past pressAt from
// the centre it is pressed, and it is let go only once back within releaseAt,
// so a stick resting at the edge does not chatter. Full deflection is 32767.
struct StickThresholds {
    int pressAt = 0;
    int releaseAt = 0;
    friend bool operator==(const StickThresholds&, const StickThresholds&) = default;
};
// For a dead zone of `percent` of the travel; it lets go at three quarters.
StickThresholds stickThresholds(int percent);

// Whether `wanted` (from the settings: a name, a part of one in any letter
// case, or a GUID) names the pad called `name` with GUID `guid`.
bool padNamed(std::string_view wanted, std::string_view name, std::string_view guid);

class SdlPads {
public:
    SdlPads() = default;
    ~SdlPads();
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    // The dead zone and the pads named for each player, before start().
    void configure(const PadSettings& settings);

    // Starts SDL's game controller subsystem, once: the pads already plugged
    // in arrive as events. False when there is none (the game plays on
    // without, and is told so once).
    bool start();
    // Closes the pads and the subsystem; before SDL itself is shut down.
    void stop();

    // Whether `event` is a pad's. Appends the controls it pressed or let go,
    // in order: an unplugged pad lets go of everything it held.
    bool handle(const SDL_Event& event, std::vector<PadChange>& changes);

    int connected() const;

private:
    enum Direction : std::uint8_t { up, down, left, right };
    static constexpr int directionCount = 4;

    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        std::array<bool, padControlCount> held{};  // as last reported
        std::array<bool, directionCount> dpad{};
        std::array<bool, directionCount> stick{};
        std::array<bool, directionCount> rightStick{};
        std::array<bool, 2> triggers{};
    };

    Pad* padOf(SDL_JoystickID id);
    void plugIn(int deviceIndex, std::vector<PadChange>& changes);
    void unplug(SDL_JoystickID id, std::vector<PadChange>& changes);
    void button(Pad& pad, Uint8 button, bool down, std::vector<PadChange>& changes);
    void axis(Pad& pad, Uint8 axis, Sint16 value, std::vector<PadChange>& changes);
    // One axis of the right stick: the way let go first, then the way pressed.
    void rightStickAxis(Pad& pad, Direction less, Direction more, int value,
                        std::vector<PadChange>& changes);
    // The slot for a pad of this name and GUID, or none: the one named for it,
    // else the first free one not named for another pad.
    std::optional<int> slotFor(std::string_view name, std::string_view guid) const;
    void report(Pad& pad, PadControl control, bool down, std::vector<PadChange>& changes);
    // A direction is held while the d-pad or the stick holds it.
    void reportDirection(Pad& pad, Direction d, std::vector<PadChange>& changes);
    int slotOf(const Pad& pad) const;

    bool held(bool wasHeld, int towards) const;

    bool tried_ = false;
    bool started_ = false;
    std::array<Pad, padCount> pads_{};
    StickThresholds thresholds_ = stickThresholds(PadSettings{}.deadZone);
    std::array<std::string, padCount> wanted_{};  // the pad named for each slot
};

// How many inputs (keys, pad controls) hold each key of the emulated PC: the
// PC sees a key go down with the first of them and up with the last, so a pad
// let go does not release a key the keyboard still holds, nor the other way.
class HeldKeys {
public:
    // True when `key` goes down now (nothing held it before).
    bool press(PcKey key);
    // True when `key` goes up now (this was its last holder).
    bool release(PcKey key);
    bool held(PcKey key) const { return holders_[static_cast<std::uint8_t>(key)] > 0; }
    void clear() { holders_.fill(0); }

private:
    std::array<std::uint8_t, 256> holders_{};
};
