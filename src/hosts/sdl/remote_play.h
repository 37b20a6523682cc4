// SPDX-License-Identifier: GPL-3.0-or-later
// velkards --host and --join: the game shared with a guest on another machine,
// and the guest's window on it.
#pragma once

#include <functional>
#include <string>

#include "hosts/sdl/sdl_host.h"
#include "pc/host.h"
#include "pc/result.h"
#include "services/settings.h"

// Whether --host, --join, --code and --watch go together; the failure says
// what is wrong.
Result<void> checkRemoteSettings(const NetworkSettings& settings);

// The game as always, on `sdl` seen through the network tee (net/share_tee.h).
// `play` runs the game on the host it is given and returns the program's
// status. The probes' traffic log gets what was sent to each guest.
int hostGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes,
             const std::function<int(Host&)>& play);

// The host's game in our window until either side ends it; the probes' tone
// log gets the tones played, the latency log each key against the frame that
// answers it, the traffic log what came from the host.
int joinGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes);
