// What the player can set for the SDL host through the environment.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

struct SdlSettings {
    int scale = 0;            // window size as a multiple of 320 x 200; 0: the largest that fits
    bool aspect = false;      // stretch to 4:3, as a CGA picture looked on its monitor
    int volume = 25;          // percent
    bool filter = true;       // sound like a small speaker
    bool fullscreen = false;  // start in full screen (Alt+Enter switches)
    bool noIdle = false;      // poll instead of sleeping while the game waits
    // For measurements: a file that gets, for every key pressed, the
    // milliseconds from the key event to the next frame on the screen.
    std::string latencyLog{};
};

inline constexpr int maxScale = 16;

// Reads VELKARDS_SCALE, VELKARDS_ASPECT, VELKARDS_VOLUME, VELKARDS_FILTER,
// VELKARDS_FULLSCREEN, VELKARDS_NO_IDLE and VELKARDS_LATENCY_LOG through `lookUp`
// (getenv by default).
// A bad value is reported on `errors` and the default kept.
using EnvironmentLookUp = std::function<const char*(const char*)>;
SdlSettings settingsFromEnvironment(std::ostream& errors, const EnvironmentLookUp& lookUp);
SdlSettings settingsFromEnvironment(std::ostream& errors);
