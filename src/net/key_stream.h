// SPDX-License-Identifier: GPL-3.0-or-later
// The player's keys over a line that loses, doubles and reorders datagrams.
// The joining side numbers every key event and sends all those the sharing
// side has not said it saw, oldest first, in every key message until it has:
// one lost message costs nothing when the next one comes. The sharing side
// takes each event once and in order, and says up to where it has them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "net/protocol.h"

namespace net {

class KeySender {
public:
    // More than a person types while the line says nothing for its 5 s.
    static constexpr std::size_t maxUnseen = 4096;

    // Numbering from `first` (0 for a fresh link).
    explicit KeySender(std::uint32_t first = 0) : first_(first) {}

    // The number the next event gets.
    std::uint32_t next() const { return first_ + static_cast<std::uint32_t>(unseen_.size()); }
    // Keeps `key` until it is seen; a key of any other number than next(),
    // or one more than maxUnseen, is not kept.
    bool add(const NumberedKey& key);
    // The message with the oldest unseen events; nothing when all are seen.
    std::optional<Keys> message() const;
    // The sharing side has every event numbered below `next`. A number from
    // before what it said already, or beyond what was sent, changes nothing.
    void seen(std::uint32_t next);
    bool waiting() const { return !unseen_.empty(); }

private:
    std::uint32_t first_ = 0;  // the number of unseen_.front()
    std::deque<HostEvent> unseen_;
};

class KeyReceiver {
public:
    explicit KeyReceiver(std::uint32_t next = 0) : next_(next) {}

    // The events of `keys` not taken before, in order. A message that starts
    // beyond the next number (events before it missing) gives nothing: the
    // sender always starts from what we have not said we saw.
    std::vector<NumberedKey> take(const Keys& keys);
    // Every event numbered below this has been taken.
    std::uint32_t next() const { return next_; }

private:
    std::uint32_t next_ = 0;
};

}  // namespace net
