// Random arenas of L-shaped wall segments.
#pragma once

struct Game;

// Strews walls over the inner area of playGrid (border 1, inner cells 0 on entry),
// drawing each wall cell as it is written. Reseeds the generator from the clock.
void generateRandomArena(Game& game);
