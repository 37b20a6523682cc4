// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/door.h"

#include <algorithm>

namespace net {

// Tokens grow with the time passed, up to `most`: 1 token at 2 a second is 4 after 1.5 s. A time
// before `at_s` adds nothing.
void Door::Bucket::refill(double now_s, double perSecond, double most) {
    tokens = std::min(most, tokens + std::max(0.0, now_s - at_s) * perSecond);
    at_s = now_s;
}

// An address back to its full allowance knows nothing worth keeping.
void Door::forgetQuiet(double now_s) {
    for (auto i = addresses_.begin(); i != addresses_.end();) {
        Knock& k = i->second;
        k.connects.refill(now_s, rules_.connectsPerSecond, rules_.connectsAtOnce);
        k.wrongCodes.refill(now_s, 1 / rules_.wrongCodeEvery_s, rules_.wrongCodesAtOnce);
        // A record with drops not yet reported stays, or forEachDropped would lose its count.
        if (k.connects.tokens >= rules_.connectsAtOnce &&
            k.wrongCodes.tokens >= rules_.wrongCodesAtOnce && k.dropped == 0) {
            i = addresses_.erase(i);
        } else {
            ++i;
        }
    }
}

// Finds or makes the record of an address; a new one starts with full allowances. Null means that
// the table is full and nothing could be forgotten.
Door::Knock* Door::knockOf(std::uint32_t address, double now_s) {
    if (const auto found = addresses_.find(address); found != addresses_.end()) {
        return &found->second;
    }
    if (addresses_.size() >= rules_.maxAddresses) {
        // Once a second at most: a flood of new addresses costs no more.
        if (now_s - forgotten_s_ < 1) return nullptr;
        forgotten_s_ = now_s;
        forgetQuiet(now_s);
        if (addresses_.size() >= rules_.maxAddresses) return nullptr;
    }
    Knock fresh;
    fresh.connects = {rules_.connectsAtOnce, now_s};
    fresh.wrongCodes = {rules_.wrongCodesAtOnce, now_s};
    return &addresses_.emplace(address, fresh).first->second;
}

bool Door::letIn(std::uint32_t address, double now_s) {
    // The shared bucket is filled at the first datagram, since its start time is known only then.
    if (!started_) {
        all_ = {rules_.allConnectsAtOnce, now_s};
        started_ = true;
    }
    Knock* knock = knockOf(address, now_s);
    if (knock == nullptr) {
        ++dropped_;
        return false;
    }
    // An address still waiting is dropped before any bucket is charged.
    if (knock->told && waitBeforeTrying(address, now_s) > 0) {
        ++knock->dropped;
        ++dropped_;
        return false;
    }
    knock->told = false;
    knock->connects.refill(now_s, rules_.connectsPerSecond, rules_.connectsAtOnce);
    all_.refill(now_s, rules_.allConnectsPerSecond, rules_.allConnectsAtOnce);
    // Both buckets are checked before either pays, so an address over its own limit uses up none
    // of the shared allowance.
    if (knock->connects.tokens < 1 || all_.tokens < 1) {
        ++knock->dropped;
        ++dropped_;
        return false;
    }
    knock->connects.tokens -= 1;
    all_.tokens -= 1;
    return true;
}

void Door::wrongCode(std::uint32_t address, double now_s) {
    if (Knock* knock = knockOf(address, now_s)) {
        knock->wrongCodes.refill(now_s, 1 / rules_.wrongCodeEvery_s, rules_.wrongCodesAtOnce);
        // The floor of 0 keeps the wait to one `wrongCodeEvery_s` at most, however many wrong
        // codes came.
        knock->wrongCodes.tokens = std::max(0.0, knock->wrongCodes.tokens - 1);
    }
}

// With 0.25 tokens and 20 s per token the wait is 0.75 * 20 = 15 s. An address without a record
// need not wait.
double Door::waitBeforeTrying(std::uint32_t address, double now_s) {
    const auto found = addresses_.find(address);
    if (found == addresses_.end()) return 0;
    Bucket& codes = found->second.wrongCodes;
    codes.refill(now_s, 1 / rules_.wrongCodeEvery_s, rules_.wrongCodesAtOnce);
    return codes.tokens >= 1 ? 0 : (1 - codes.tokens) * rules_.wrongCodeEvery_s;
}

void Door::toldToWait(std::uint32_t address) {
    if (const auto found = addresses_.find(address); found != addresses_.end()) {
        // The flag holds until letIn finds the wait over and clears it.
        found->second.told = true;
    }
}

}  // namespace net
