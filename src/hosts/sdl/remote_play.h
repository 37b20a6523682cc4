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

// Whether --host, --join, --code and --watch go together; what is wrong if not.
Result<void> checkRemoteSettings(const Settings& settings);

// The game as always, on `sdl` seen through the network tee (net/share_tee.h). `play` runs the
// game on the host it is given and returns the program's status.
int hostGame(SdlHost& sdl, const Settings& settings, const std::function<int(Host&)>& play);

// The host's game in our window until either side ends it.
int joinGame(SdlHost& sdl, const Settings& settings);
