// SPDX-License-Identifier: GPL-3.0-or-later
// The code a host gives its guest: short, easy to read out and type, and fresh
// for every game, so that only the friend told it can join.
#pragma once

#include <string>

namespace net {

// Six characters from the digits and capital letters, without 0 O 1 I, which
// are easy to mistake for each other: 30 bits from the system's random source.
std::string makeSessionCode();

}  // namespace net
