// SPDX-License-Identifier: GPL-3.0-or-later
// The PC keyboard as the BIOS sees it: physical key events become keystrokes in a
// 15-slot buffer, shaped by the shift keys and the emulated lock states, with the
// PC's own typematic repeat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/pc_key.h"

// An ASCII character, or code 0 with a scan code for a key without one.
struct Keystroke {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    bool extended() const { return ascii == 0; }
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

inline constexpr std::uint8_t numLockFlag = 0x20;
inline constexpr std::uint8_t capsLockFlag = 0x40;

inline constexpr double typematicDelay = 0.5;          // seconds before the first repeat
inline constexpr double typematicPeriod = 1.0 / 10.9;  // seconds between repeats

enum class KeyRepeat : std::uint8_t {
    pc,    // only the key pressed last repeats, as the PC's typematic does
    each,  // every held key repeats on its own, as if each player had a keyboard
};

class Keyboard {
public:
    static constexpr std::size_t capacity = 15;

    // Host events at host time `now`. A press of a key already held is ignored
    // (host auto-repeat). Under KeyRepeat::pc only the most recently pressed
    // key repeats, unless it `repeatsAlone` (a pad's direction): that one
    // repeats on its own, at the same delay and rate, whatever else is pressed.
    void press(PcKey key, double now, bool repeatsAlone = false);
    void release(PcKey key, double now);
    void setRepeat(KeyRepeat mode) { mode_ = mode; }

    // Time of the next typematic repeat, or +infinity when none is due.
    double nextRepeat() const;
    // Adds every repeat keystroke due up to `now`.
    void repeatUntil(double now);

    // What a press of `key` gives with the current shift and lock states.
    std::optional<Keystroke> translate(PcKey key) const;

    std::optional<Keystroke> pop();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    void setLocks(std::uint8_t flags) { locks_ = flags; }
    std::uint8_t locks() const { return locks_; }

private:
    void push(Keystroke k);  // dropped when the buffer is full

    std::array<Keystroke, capacity> buffer_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::array<bool, 256> held_{};
    std::uint8_t locks_ = 0;
    KeyRepeat mode_ = KeyRepeat::pc;
    // The typematic: the key pressed last, and when it repeats next.
    PcKey repeating_ = PcKey::none;
    double repeatAt_ = 0;
    // Held keys that repeat on their own, in the order they were pressed.
    struct OwnRepeat {
        PcKey key;
        double at;
    };
    std::vector<OwnRepeat> ownRepeats_;
};
