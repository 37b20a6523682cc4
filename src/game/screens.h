// SPDX-License-Identifier: GPL-3.0-or-later
// The screens the main menu runs; each runs to completion and returns.
#pragma once

struct Game;

// The whole program: start-up, the main menu, and the exit. Returns the exit status.
int runGame(Game& game);

void mainMenu(Game& game);
void helpPages(Game& game);
void parametersScreen(Game& game);
void arenaEditor(Game& game);
void playMatch(Game& game);
