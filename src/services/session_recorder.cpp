// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/session_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "pc/clock.h"
#include "services/key_names.h"
#include "services/printable.h"

namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
// 86,399,999,999, which is 23:59:59.999999, the latest time parseTimeOfDay accepts.
constexpr std::int64_t lastMicroOfTheDay = 86'400 * microsPerSecond - 1;

// A time of day in whole microseconds, as a script's time line reads it back:
// the whole seconds, plus the fraction parsed as a decimal (the nearest double).
double timeOfDayValue(std::int64_t micros) {
    // Whole seconds and fraction are converted apart, as parseTimeOfDay does. Dividing the full
    // count by 1e6 in one step could round to a neighbouring double, and near a tick's edge that
    // would be another tick.
    const std::int64_t wholeSeconds = micros / microsPerSecond;
    return static_cast<double>(wholeSeconds) + static_cast<double>(micros % microsPerSecond) / 1e6;
}

}  // namespace

// 12000345 gives "12.000345". The six padded digits let parseSeconds rebuild the same whole number
// and divide it by 1e6, the very value recordedMicros tested. Expects a count that is not
// negative.
std::string secondsText(std::int64_t micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld",
                  static_cast<long long>(micros / microsPerSecond),
                  static_cast<long long>(micros % microsPerSecond));
    return text;
}

namespace {

// The start in whole microseconds since midnight, in the tick of `seconds`.
std::int64_t recordedStartMicros(double seconds) {
    const std::int64_t tick = tickAt(seconds);
    // Rounding to the nearest microsecond can move the time across a tick's edge, so the loops
    // below step it back. The clamp keeps it within one day, as the text form requires.
    std::int64_t micros =
        std::clamp<std::int64_t>(std::llround(seconds * 1e6), 0, lastMicroOfTheDay);
    // Compares the value as it will be read back, not the raw count. The bounds end both loops at
    // the edges of the day even if the tick is not met there.
    while (micros < lastMicroOfTheDay && tickAt(timeOfDayValue(micros)) < tick)
        ++micros;
    while (micros > 0 && tickAt(timeOfDayValue(micros)) > tick)
        --micros;
    return micros;
}

// 3723000005 gives "01:02:03.000005".
std::string timeOfDayText(std::int64_t micros) {
    const std::int64_t whole = micros / microsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%06lld",
                  static_cast<long long>(whole / 3600), static_cast<long long>(whole / 60 % 60),
                  static_cast<long long>(whole % 60),
                  static_cast<long long>(micros % microsPerSecond));
    return text;
}

}  // namespace

std::string recordedTimeOfDay(double seconds) {
    return timeOfDayText(recordedStartMicros(seconds));
}

// Finds the offset from `start` that, added back on replay, falls in the same tick as `now`.
// `atLeast` keeps recorded moments from running backwards and takes precedence: if it already lies
// in a later tick, it is returned as it is.
std::int64_t recordedMicros(double start, double now, std::int64_t atLeast) {
    const std::int64_t tick = tickAt(now);
    auto tickOf = [start](std::int64_t micros) {
        return tickAt(start + static_cast<double>(micros) / 1e6);
    };
    std::int64_t micros = std::max<std::int64_t>(std::llround((now - start) * 1e6), atLeast);
    while (micros > atLeast && tickOf(micros) > tick)
        --micros;
    // Runs after the downward loop, so it also makes up for a step that went one tick too low.
    while (tickOf(micros) < tick)
        ++micros;
    return micros;
}

Result<std::unique_ptr<SessionRecorder>> SessionRecorder::create(const std::filesystem::path& path,
                                                                 double startTime,
                                                                 bool everyKeyAlone) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return Failure{std::strerror(errno)};
    // Rounded first, and the recorder then counts from the rounded value. Counting from the raw
    // startTime would shift every offset against the `time` line in the file.
    const std::int64_t startMicros = recordedStartMicros(startTime);
    // Every moment is counted from the start exactly as a script reads it back.
    std::unique_ptr<SessionRecorder> recorder(
        new SessionRecorder(file, path, timeOfDayValue(startMicros), everyKeyAlone));
    recorder->write("# velkards session: velkards --replay FILE or velkards-script FILE\n");
    recorder->write("time " + timeOfDayText(startMicros) + "\n");
    // write flushes each line, so a target that cannot be written shows up here, before any key is
    // recorded. The recorder owns the file by now, and its destructor closes it on this return.
    if (recorder->failed()) return Failure{"cannot write"};
    return recorder;
}

SessionRecorder::SessionRecorder(std::FILE* file, std::filesystem::path path, double start,
                                 bool everyKeyAlone)
    : file_(file), path_(std::move(path)), start_(start), everyKeyAlone_(everyKeyAlone) {}

// The closing mark makes a replay last as long as the session did. It must be written before the
// file is closed, and is dropped if writing has failed earlier.
SessionRecorder::~SessionRecorder() {
    // The session's last moments, after its last key and mark.
    if (reachedMicros_ > lastMicros_) mark(reachedMicros_);
    if (file_ != nullptr) std::fclose(file_);
}

// Both callbacks hold `this`, so the recorder must exist for as long as the machine may call them.
void SessionRecorder::observe(Machine& pc) {
    pc.observeKeyEvents([this](const HostEvent& event, double now) { keyEvent(event, now); });
    pc.observeTicks([this](double now) { timePassed(now); });
}

void SessionRecorder::timePassed(double now) {
    if (failed_) return;
    reachedMicros_ = recordedMicros(start_, now, lastMicros_);
    // Writes a mark once a full second has passed since the last line: with a line at 5.2, the
    // next mark comes at 6.2 or just after. If the program dies without running the destructor,
    // the file still ends less than a second before the last tick seen.
    if (reachedMicros_ - lastMicros_ >= microsPerSecond) mark(reachedMicros_);
}

void SessionRecorder::mark(std::int64_t micros) {
    lastMicros_ = micros;
    write("at " + secondsText(micros) + " mark\n");
}

void SessionRecorder::keyEvent(const HostEvent& event, double now) {
    if (failed_) return;
    const auto name = keyName(event.key);
    // A key the script language has no name for is left out, and the recorded time does not move
    // for it.
    if (!name) return;
    lastMicros_ = recordedMicros(start_, now, lastMicros_);
    // Keeps the two in step, so the destructor adds no mark for a moment this line already holds.
    reachedMicros_ = lastMicros_;
    const bool down = event.type == HostEvent::Type::keyDown;
    // Restricted to presses, because parseScript refuses "alone" on any other action.
    const bool alone = down && (event.repeatsAlone || everyKeyAlone_);
    write("at " + secondsText(lastMicros_) + (down ? " down " : " up ") + *name +
          (alone ? " alone" : "") + "\n");
}

void SessionRecorder::write(const std::string& line) {
    if (failed_) return;
    // The flush brings a full disk to light at the line it hits and keeps earlier lines in the
    // file if the program crashes.
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        std::fprintf(stderr, "velkards: cannot write the recording %s: %s; recording stops here\n",
                     path_.c_str(), std::strerror(errno));
        // Later calls return early, so the message appears once and no line follows a gap.
        failed_ = true;
    }
}

Result<std::filesystem::path> recordingTarget(const std::filesystem::path& record,
                                              const std::filesystem::path& replay) {
    if (record.empty() || replay.empty()) return record;
    std::error_code error;
    // Compares the files themselves, so a link or another spelling of the path is caught. This has
    // to be asked before SessionRecorder::create, whose "w" mode empties the file. A target that
    // does not exist yet gives false and is accepted.
    if (std::filesystem::equivalent(record, replay, error)) {
        return Failure{"not recording to " + printable(record.string()) +
                       ": it is the recording being replayed, which stays as it is"};
    }
    return record;
}
