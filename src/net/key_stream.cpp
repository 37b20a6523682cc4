// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/key_stream.h"

#include <algorithm>

namespace net {

// Numbers the sender's events by their place in a queue, and lets the receiver work out from a
// message's first number which events are new. Building a message removes nothing; only seen()
// shortens the queue.
bool KeySender::add(const NumberedKey& key) {
    if (key.number != next() || unseen_.size() >= maxUnseen) return false;
    unseen_.push_back(key.event);
    return true;
}

std::optional<Keys> KeySender::message() const {
    if (unseen_.empty()) return std::nullopt;
    Keys keys;
    keys.first = first_;
    const std::size_t count = std::min(unseen_.size(), maxKeysPerMessage);
    keys.events.assign(unseen_.begin(), unseen_.begin() + static_cast<std::ptrdiff_t>(count));
    return keys;
}

void KeySender::seen(std::uint32_t next) {
    // Counted the way the numbers wrap, after four thousand million keys.
    const std::uint32_t newlySeen = next - first_;
    // From first_ 10 with three unseen, 12 drops two; 9 wraps to 4294967295 and is ignored.
    if (newlySeen > unseen_.size()) return;
    unseen_.erase(unseen_.begin(), unseen_.begin() + newlySeen);
    first_ = next;
}

std::vector<NumberedKey> KeyReceiver::take(const Keys& keys) {
    std::vector<NumberedKey> taken;
    // Expecting 7, a message of events 5 to 8 skips two and yields 7 and 8.
    const std::uint32_t already = next_ - keys.first;
    if (already >= keys.events.size()) return taken;  // all old, or a gap before them
    for (std::size_t i = already; i < keys.events.size(); ++i)
        taken.push_back({next_++, keys.events[i]});
    return taken;
}

}  // namespace net
