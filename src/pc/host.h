// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated PC's only window on the outside world. A host supplies time, key
// events, a display, a speaker and a file system; the Machine does everything
// else itself.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "pc/file_system.h"
#include "pc/pc_key.h"

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;

// One byte per pixel, colour 0-3 (black, cyan, magenta, white), row by row.
using Frame = std::array<std::uint8_t, screenWidth * screenHeight>;

// A tone as the speaker sounds it: start and length in host seconds.
struct Tone {
    double start = 0;
    int frequency = 0;  // Hz; 0 is a rest
    double duration = 0;
};

struct HostEvent {
    enum class Type : std::uint8_t { none, keyDown, keyUp, quit };
    Type type = Type::none;
    PcKey key = PcKey::none;
    // keyDown: the key repeats on its own while held (a pad's direction), not
    // only when it was the last pressed as the PC's typematic has it.
    bool repeatsAlone = false;
};

class Host {
public:
    virtual ~Host() = default;

    // Seconds since midnight of the day the program started. Monotonic: it keeps
    // counting past 86400 instead of wrapping.
    virtual double now() = 0;

    // Whether a wait for a key may last past timer ticks that nothing sees (no
    // one-second handler armed): the deadline is then the next typematic repeat
    // or none at all, and a menu costs no wake-up 18.2 times a second. Hosts
    // whose drivers take their turns at every tick keep the default.
    virtual bool sleepsThroughUnseenTicks() const { return false; }

    // Hands control to the host until the next event or until `deadline` (host
    // seconds), whichever comes first. `forInput` tells that the game is idle,
    // waiting for a key (not for a tone to end). Host auto-repeat is never reported.
    virtual HostEvent waitForEvent(double deadline, bool forInput) = 0;

    // An event that has already happened (a key pressed while the game was busy),
    // handed over without waiting; Type::none when nothing is waiting. A PC's
    // keyboard interrupt takes every key as it comes, so the Machine takes all of
    // these at each step. A host that holds no events between waits keeps this.
    virtual HostEvent pendingEvent() { return {}; }

    // Switches to the graphics display. False when no display can show it.
    virtual bool openDisplay() = 0;
    virtual void closeDisplay() = 0;
    virtual void present(const Frame& frame) = 0;

    // Called when a tone is queued; tones never overlap and come in time order.
    virtual void startTone(const Tone& tone) = 0;
    // Program end: a tone still sounding stops at once.
    virtual void stopSound() = 0;

    // A line on the text screen the game was started from (used before the
    // graphics display is open, or after it failed to open).
    virtual void writeTerminal(std::string_view line) = 0;

    // Where the game's files are: the disk, the page's storage, memory. The
    // Machine takes it once, when it is made, and keeps it for its whole life.
    virtual FileSystem& fileSystem() = 0;

    // A line for whoever runs the game, never shown to the player: what went
    // wrong and where, when the game's own message cannot say (which data file,
    // where it was looked for). Goes to the standard error stream unless the
    // host keeps such lines elsewhere.
    virtual void writeDiagnostic(std::string_view line) {
        std::fprintf(stderr, "velkards: %.*s\n", static_cast<int>(line.size()), line.data());
    }
};
