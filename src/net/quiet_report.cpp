// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/quiet_report.h"

#include <cmath>

namespace net {

// Says the first line of a kind and opens a window for it, in which repeats only raise a count.
// tick() says that count once the window has ended, so it must be called again even when nothing
// new comes.
void QuietReport::note(const std::string& kind, const std::string& line, const std::string& counted,
                       double now_s, std::uint64_t count) {
    if (count == 0) return;
    // Closes ended windows first, so that this line is not counted into one already over.
    tick(now_s);
    const auto found = windows_.find(kind);
    if (found == windows_.end()) {
        say_(line);
        windows_[kind] = {now_s + window_s_, count - 1, counted};
        return;
    }
    found->second.count += count;
    found->second.counted = counted;
}

void QuietReport::tick(double now_s) {
    for (auto i = windows_.begin(); i != windows_.end();) {
        Window& w = i->second;
        if (now_s < w.ends_s) {
            ++i;
            continue;
        }
        if (w.count == 0) {  // quiet for a whole window: the next is said again
            i = windows_.erase(i);
            continue;
        }
        say_(std::to_string(w.count) + " more " + w.counted + " in " +
             std::to_string(static_cast<int>(std::lround(window_s_))) + " s");
        // Repeats were counted, so a new window follows, starting now.
        w = {now_s + window_s_, 0, w.counted};
        ++i;
    }
}

std::optional<double> QuietReport::nextEnd_s() const {
    std::optional<double> next;
    for (const auto& [kind, w] : windows_) {
        if (!next || w.ends_s < *next) next = w.ends_s;
    }
    return next;
}

}  // namespace net
