// SPDX-License-Identifier: GPL-3.0-or-later
// Text from a file or a command line, made safe to show in a message: a
// config file of random bytes must not send control characters to the
// player's terminal (or into the page).
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that is not printable written as \xHH: control
// characters (C0, DEL and the C1 controls of UTF-8) and bytes that are not
// part of a valid UTF-8 character. Everything else, other languages' letters
// included, is kept as it is.
std::string printable(std::string_view text);
