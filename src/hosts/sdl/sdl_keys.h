// SPDX-License-Identifier: GPL-3.0-or-later
// Physical keys: SDL's scan codes name a key by where it sits, whatever the
// layout, which is what both players' keys depend on.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include "pc/pc_key.h"

// The PC key at the same place; PcKey::none for keys a PC keyboard lacks.
PcKey pcKeyOf(SDL_Scancode scancode);

// The key as the player names it: a key whose label is a letter in the user's
// layout is that letter, as DOS's keyboard driver had it (the key labelled A
// types A on AZERTY too); every other key is the one at its place.
PcKey hostKeyOf(const SDL_Keysym& key);
