// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/share_tee.h"

namespace net {

HostEvent ShareTee::waitForEvent(double deadline, bool forInput) {
    for (;;) {
        if (const HostEvent theirs = guest_.nextEvent(); theirs.type != HostEvent::Type::none) {
            return theirs;
        }
        // The local host's wait ends early when the guest link wakes it.
        if (const HostEvent ours = local_.waitForEvent(deadline, forInput);
            ours.type != HostEvent::Type::none) {
            return ours;
        }
        if (const HostEvent theirs = guest_.nextEvent(); theirs.type != HostEvent::Type::none) {
            return theirs;
        }
        if (local_.now() >= deadline) return {};
    }
}

HostEvent ShareTee::pendingEvent() {
    if (const HostEvent ours = local_.pendingEvent(); ours.type != HostEvent::Type::none)
        return ours;
    return guest_.nextEvent();
}

}  // namespace net
