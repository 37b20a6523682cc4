// SPDX-License-Identifier: GPL-3.0-or-later
// Keys of a browser page: a DOM key event names the key by where it sits
// (KeyboardEvent.code, "KeyA", "Numpad8", "ArrowUp") and by what it types in the
// user's layout (KeyboardEvent.key).
#pragma once

#include <string_view>

#include "pc/pc_key.h"
#include "services/host_input.h"

// The PC key at the place `code` names; PcKey::none for a key the PC lacks.
PcKey pcKeyOfDomCode(std::string_view code);

// The host input of a key event: a key that types a Latin letter in the user's
// layout is that letter (as DOS's keyboard driver made it), every other key is
// the key at its place.
HostInput domKeyInput(std::string_view code, std::string_view key);
