// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/key_latency_log.h"

#include <cerrno>
#include <cstring>

// Times key presses against the next shown frame: presses queue up in memory, and one frame writes
// out and clears them all.
KeyLatencyLog::KeyLatencyLog(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        std::fprintf(stderr, "velkards: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    }
}

KeyLatencyLog::~KeyLatencyLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void KeyLatencyLog::keyPressed() {
    if (file_ != nullptr) keysAwaitingFrame_.push_back(std::chrono::steady_clock::now());
}

void KeyLatencyLog::frameShown() {
    // Also covers the case of no file, since keyPressed then queues nothing; file_ is not null
    // below.
    if (keysAwaitingFrame_.empty()) return;
    const auto shown = std::chrono::steady_clock::now();
    for (const auto pressed : keysAwaitingFrame_) {
        std::fprintf(file_, "%.3f\n",
                     std::chrono::duration<double, std::milli>(shown - pressed).count());
    }
    // Flushed per frame, so the lines survive an abrupt end.
    std::fflush(file_);
    keysAwaitingFrame_.clear();
}
