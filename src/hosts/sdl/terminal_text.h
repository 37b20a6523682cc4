// SPDX-License-Identifier: GPL-3.0-or-later
// The text the game prints is code page 437, as on the PC; terminals today
// expect UTF-8.
#pragma once

#include <string>
#include <string_view>

std::string cp437ToUtf8(std::string_view text);
