// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/tone_log.h"

#include <cerrno>
#include <cstring>

#include "pc/clock.h"

// Writes each tone as a line of text, then hands it on to the wrapped host. Starts are counted
// from the inner host's clock as it stood when the wrapper was built, and times are scaled to
// ticks.
std::string toneLine(const Tone& tone, double origin) {
    char line[96];
    std::snprintf(line, sizeof line, "%.3f %d %.3f\n", (tone.start - origin) * ticksPerSecond,
                  tone.frequency, tone.duration * ticksPerSecond);
    return line;
}

Result<std::unique_ptr<ToneLogHost>> ToneLogHost::create(Host& inner,
                                                         const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return Failure{std::strerror(errno)};
    // std::make_unique could not reach the private constructor.
    return std::unique_ptr<ToneLogHost>(new ToneLogHost(inner, file));
}

ToneLogHost::ToneLogHost(Host& inner, std::FILE* file)
    : HostWrapper(inner), file_(file), origin_(inner.now()) {}

ToneLogHost::~ToneLogHost() {
    // Never null here, since create returns before constructing when fopen fails.
    std::fclose(file_);
}

void ToneLogHost::startTone(const Tone& tone) {
    std::fputs(toneLine(tone, origin_).c_str(), file_);
    std::fflush(file_);
    inner_.startTone(tone);
}
