// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/tone_log.h"

#include <cerrno>
#include <cstring>

namespace net {

// Writes tones as text lines to a file held open for the object's lifetime. A null file_ means
// logging is off, and write then returns at once.
ToneLog::ToneLog(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        std::fprintf(stderr, "velkards: cannot write the tone log %s: %s\n", path.c_str(),
                     std::strerror(errno));
    }
}

ToneLog::~ToneLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void ToneLog::write(const Tone& tone) {
    if (file_ == nullptr) return;
    if (!started_) {
        started_ = true;
        // The first tone sets the zero point: starts of 12.5 and 13.25 are logged as 0.000 and
        // 0.750.
        first_s_ = tone.start;
    }
    std::fprintf(file_, "%.3f %d %.4f\n", tone.start - first_s_, tone.frequency, tone.duration);
    std::fflush(file_);
}

}  // namespace net
