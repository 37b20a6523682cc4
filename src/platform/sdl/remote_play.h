// velkards --host and --join: the game shared with a guest on another machine,
// and the guest's window on it.
#pragma once

#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

struct RemoteSettings {
    std::string host;  // [ADDRESS:]PORT to wait for a guest on; empty: no guest
    std::string join;  // ADDRESS[:PORT] of the host to join; empty: play here
    std::string code;  // the session code the host gave
    // For tests: the tones sent to the guest (host) or played (guest).
    std::string toneLog;
    // For measurements: the traffic of each guest's visit (host).
    std::string trafficLog;
};

// The game as always, on `sdl` seen through the network tee. `play` runs the
// game on the host it is given and returns the program's status.
int hostGame(SdlHost& sdl, const RemoteSettings& settings, const std::function<int(Host&)>& play);

// The host's game in our window until either side ends it.
int joinGame(SdlHost& sdl, const RemoteSettings& settings);
