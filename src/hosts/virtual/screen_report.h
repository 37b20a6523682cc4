// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen shows, in forms a person or a test can read: the text grid as
// UTF-8, the arena as one letter a cell, and the picture as a PNG file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/result.h"

class Screen;
struct Game;

// The character of code-page-437 code `code` in UTF-8. 0, 32 and 255 are a blank.
std::string cp437ToUtf8(int code);

// The 25 text rows as readScreenChar reads them, 40 characters each.
std::vector<std::string> screenTextRows(const Screen& screen);

// Arena cells by what they show: '.' empty (every pixel 0), '#' wall,
// 'T' teleporter, '1' and '2' the fighters, 'a' and 'b' their blades, '?'
// anything else. Compared pixel for pixel with the game's tile set.
char arenaCellLetter(const Game& game, int x, int y);
// 23 rows of 40 letters.
std::vector<std::string> arenaRows(const Game& game);

// Writes the frame as an RGB PNG in the game's palette, 320 x 200 or each
// pixel as a square of `scale` x `scale`; the failure names the file.
Result<void> writePng(const Frame& frame, const std::filesystem::path& path, int scale = 1);
