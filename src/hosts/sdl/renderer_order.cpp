// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/renderer_order.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // A plain char may be negative, which std::tolower does not accept, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::vector<int> rendererOrder(const std::vector<std::string>& drivers, std::string_view asked) {
    std::vector<int> order;
    const auto add = [&](int index) {
        // An index keeps its first place, so the passes below may overlap: {"opengl", "software"}
        // gives 1, 0 with nothing asked, 0, 1 for "OpenGL".
        if (std::ranges::find(order, index) == order.end()) order.push_back(index);
    };
    const int count = static_cast<int>(drivers.size());
    for (int i = 0; i < count; ++i) {
        // A driver SDL cannot describe arrives with an empty name, which an empty request would
        // otherwise match and put first.
        if (!asked.empty() && sameName(drivers[i], asked)) add(i);
    }
    for (int i = 0; i < count; ++i) {
        if (drivers[i] == "software") add(i);
    }
    for (int i = 0; i < count; ++i)
        add(i);
    return order;
}
