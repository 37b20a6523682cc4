// Physical keys: SDL's scan codes name a key by where it sits, whatever the
// layout, which is what both players' keys depend on.
#pragma once

#include <SDL_scancode.h>

#include "platform/pc_key.h"

// The PC key at the same place; PcKey::none for keys a PC keyboard lacks.
PcKey pcKeyOf(SDL_Scancode scancode);
