// SPDX-License-Identifier: GPL-3.0-or-later
// Lines about strangers, said once and then counted. The first line of its
// kind (the same address, the same reason) is said at once; the same again
// within the next `window_s` is only counted, and the count is said as one
// line when the window ends, so that a flood prints a line every few seconds
// instead of one a try.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace net {

class QuietReport {
public:
    using Say = std::function<void(const std::string&)>;

    explicit QuietReport(Say say, double window_s = 10)
        : say_(std::move(say)), window_s_(window_s) {}

    // `kind` names what is counted; `line` is what is said for the first;
    // `counted` is said after the count: "41 more <counted> in 10 s".
    // `count` of them at once: the first is said, the rest counted.
    void note(const std::string& kind, const std::string& line, const std::string& counted,
              double now_s, std::uint64_t count = 1);
    // Says the counts of the windows that ended by `now_s`.
    void tick(double now_s);
    // When the next window ends, if any is open.
    std::optional<double> nextEnd_s() const;

private:
    struct Window {
        double ends_s = 0;
        std::uint64_t count = 0;
        std::string counted;
    };

    Say say_;
    double window_s_;
    std::map<std::string, Window> windows_;
};

}  // namespace net
