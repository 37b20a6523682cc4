// SPDX-License-Identifier: GPL-3.0-or-later
// The page of the parameters screen that lists the arena files and loads one.
#pragma once

struct Game;

// Lists the *.VLK files, asks for a name and reads that arena. Only a complete
// read changes anything: then chosenGrid holds the arena, arenaKind is 2 and
// arenaFileName the name typed. A failed read shows its message, waits for a key
// and starts the page again; an empty name returns with nothing changed.
void loadArenaPage(Game& game);
