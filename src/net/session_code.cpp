// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/session_code.h"

#include <random>
#include <string_view>

namespace net {

std::string makeSessionCode() {
    constexpr std::string_view alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::random_device source;  // the kernel's random source, not a seeded generator
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string code;
    for (int i = 0; i < 6; ++i)
        code += alphabet[pick(source)];
    return code;
}

}  // namespace net
