// SPDX-License-Identifier: GPL-3.0-or-later
// Fair play over a slow line. The guest's keys reach the game half a round
// trip after they were pressed; the host's own player would otherwise have no
// delay at all, which in a game of dodging and throwing decides who wins. With
// equal delay the host's keys are held back as long: half the measured round
// trip, as ENet smooths it, so both players' keys act equally late.
//
// Automatic (the default) holds them back while the round trip stays above
// 40 ms (the guest's keys 20 ms late, over a third of the PC's 55 ms timer
// tick, where a player starts to lose dodges) and lets go below 30 ms.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "pc/host.h"

namespace net {

enum class EqualDelayMode : std::uint8_t { automatic, on, off };

class EqualDelay {
public:
    static constexpr double automaticOnAbove_s = 0.040;
    static constexpr double automaticOffBelow_s = 0.030;

    explicit EqualDelay(EqualDelayMode mode) : mode_(mode) {}

    // The player's round trip as now measured; nothing while nobody plays.
    void setRoundTrip(std::optional<double> roundTrip_s);
    bool active() const { return active_; }
    // What a key of ours waits now.
    double delay_s() const { return active_ ? roundTrip_s_ / 2 : 0; }

    // Our own key event, pressed at `now_s`: held back while active, else due
    // at once. Events keep their order whatever the delay does.
    void hold(const HostEvent& event, double now_s);
    // The next held event whose time has come.
    std::optional<HostEvent> due(double now_s);
    // When the next held event is due.
    std::optional<double> nextDue_s() const;

private:
    struct Held {
        double due_s;
        HostEvent event;
    };

    EqualDelayMode mode_;
    bool active_ = false;
    double roundTrip_s_ = 0;
    std::deque<Held> held_;
};

}  // namespace net
