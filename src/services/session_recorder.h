// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a session as it is played, in the script language: the time of day it
// started, then one `at T down K` / `at T up K` line for every key event the
// Machine took, T in seconds after the start to the microsecond, and while no
// key comes an `at T mark` line each second the game's clock moves on (and one
// at the end), so that a replay runs as long as the session did: a fighter
// walking on a held key walks as far. Every line is flushed as it is written,
// so a crash or a kill leaves every key up to then, and the time to within a
// second.
//
// Why this is enough to play the same game again: what the game sees of time is
// the timer tick (the clock it reads and the one-second event move only there),
// the keys in the buffer, the typematic repeats and the end of each tone, and
// the Machine works all of these out from its own clock readings. The host only
// decides when the Machine reads the clock and which events it gets there. A
// recording made at the Machine holds each event with the very reading it was
// taken at, and the virtual host (or the replay host) hands it over at exactly
// that moment, after the ticks before it and before the ones after it, in the
// recorded order among events of the same moment: a key that came in the same
// tick as a timer tick lands on the same side of it. What is left is the real
// clock moving on while the game works, which the virtual one never does: so a
// session is recorded on the steady clock of ReplayHost, which stands still
// while the game works and hands a key that came meanwhile over at the next
// wait, as the virtual host does. Rounding to the microsecond is kept from
// moving an event (or the start) across a tick boundary; what is left of it
// moves a key's typematic repeats by less than a microsecond.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/result.h"

class SessionRecorder {
public:
    // Creates `path` (replacing a file there) and writes the time line for a
    // session whose clock starts at host seconds `startTime`; fails with the
    // reason when the file cannot be written.
    // `everyKeyAlone`: the game repeats every held key on its own (repeat =
    // each), so every press is recorded as one that does, and replays so
    // whatever the replay's own setting.
    static Result<std::unique_ptr<SessionRecorder>> create(const std::filesystem::path& path,
                                                           double startTime, bool everyKeyAlone);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Records the key events `pc` takes and the time that passes on its clock.
    void observe(Machine& pc);

    // A key event the Machine took at host seconds `now`. A write that fails is
    // reported once on stderr; the recording ends there and the game goes on.
    void keyEvent(const HostEvent& event, double now);
    // The Machine's clock has got to `now`: a mark when a second or more has
    // passed since the last line.
    void timePassed(double now);

    bool failed() const { return failed_; }

private:
    SessionRecorder(std::FILE* file, std::filesystem::path path, double start, bool everyKeyAlone);
    void write(const std::string& line);

    std::FILE* file_;
    std::filesystem::path path_;
    double start_;  // the start as the time line reads back
    bool everyKeyAlone_;
    void mark(std::int64_t micros);

    std::int64_t lastMicros_ = 0;     // of the last line written
    std::int64_t reachedMicros_ = 0;  // the latest moment the clock got to
    bool failed_ = false;
};

// Where the session is recorded, as the settings have it (none: empty); a
// failure when that is the recording being replayed, by whatever name (a
// link, another spelling), which would be written over as it plays.
Result<std::filesystem::path> recordingTarget(const std::filesystem::path& record,
                                              const std::filesystem::path& replay);

// The time line's clock: seconds since midnight as HH:MM:SS.ffffff, rounded to
// the microsecond but kept within the timer tick of `seconds`.
std::string recordedTimeOfDay(double seconds);
// Whole microseconds after `start` for an event at `now`: the nearest that
// start + micros / 1e6 (as a script reads it back) leaves in the tick of `now`,
// and never fewer than `atLeast`, so that events keep their order.
std::int64_t recordedMicros(double start, double now, std::int64_t atLeast);
// Microseconds as seconds with six decimals: "12.000345".
std::string secondsText(std::int64_t micros);
