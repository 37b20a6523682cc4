// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as rows that changed: what the host sends and the guest applies.
#pragma once

#include <optional>

#include "net/protocol.h"
#include "pc/host.h"

namespace net {

// The rows of `now` that differ from `guestHas` (every row when `everyRow`);
// nothing when no row differs.
std::optional<Rows> changedRows(const Frame& guestHas, const Frame& now, bool everyRow);

// Brings `frame` up to date with rows the decoder accepted.
void applyRows(const Rows& rows, Frame& frame);

}  // namespace net
