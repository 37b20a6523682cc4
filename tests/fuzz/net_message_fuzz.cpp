// SPDX-License-Identifier: GPL-3.0-or-later
// What comes off the network, as the host and the guest decode it: anything
// either decoder accepts is whole, in range, and says the same when sent again.
#include <cmath>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "net/frame_rows.h"
#include "net/key_stream.h"
#include "net/protocol.h"

namespace {

// Offers each input to both message decoders and aborts when an accepted message breaks a rule.
// Rejected input is a normal outcome and passes without a check. An accepted message goes to the
// checker for its side, which tests its fields and, for nearly every kind, encodes it and decodes
// the result again.
void check(bool holds) {
    if (!holds) std::abort();
}

// Asks only that the encoded message decodes to the same alternative of the variant. Field values
// are not compared, so a caller that needs them equal has to compare them itself.
template <class Message>
void sameAfterSending(const Message& m,
                      std::optional<net::ShareMessage> (*decode)(std::span<const std::uint8_t>)) {
    const auto again = decode(net::encode(m));
    check(again.has_value() && std::holds_alternative<Message>(*again));
}

// Keys are dealt with first and return early; whatever is left must be a Hello, or std::get
// throws.
void checkGuest(const net::JoinMessage& message) {
    if (const auto* keys = std::get_if<net::Keys>(&message)) {
        check(!keys->events.empty() && keys->events.size() <= net::maxKeysPerMessage);
        for (const HostEvent& event : keys->events) {
            check(event.type == HostEvent::Type::keyDown || event.type == HostEvent::Type::keyUp);
            check(net::isPcKey(static_cast<std::uint8_t>(event.key)));
            // The repeatsAlone mark may stand on a key press only, never on a release.
            check(!event.repeatsAlone || event.type == HostEvent::Type::keyDown);
        }
        const auto again = net::decodeJoinMessage(net::encode(*keys));
        check(again && std::holds_alternative<net::Keys>(*again));
        const auto& same = std::get<net::Keys>(*again);
        check(same.first == keys->first && same.events.size() == keys->events.size());
        for (std::size_t i = 0; i < keys->events.size(); ++i)
            check(same.events[i].key == keys->events[i].key &&
                  same.events[i].type == keys->events[i].type);
        // Whatever it holds, a receiver takes each number once, in order.
        net::KeyReceiver receiver;
        // A new receiver numbers from 0, so what it takes must match the index: 0, 1, 2 and so on.
        // Taking fewer events than the message holds, or none, is allowed.
        const auto taken = receiver.take(*keys);
        check(taken.size() <= keys->events.size());
        for (std::size_t i = 0; i < taken.size(); ++i)
            check(taken[i].number == i);
        // The receiver remembers how far it got, so the same message a second time must yield
        // nothing.
        check(receiver.take(*keys).empty());
        return;
    }
    const auto& hello = std::get<net::Hello>(message);
    // A Hello of another version can still be decoded, but its code and wish are held to no rule.
    if (hello.version != net::protocolVersion) return;
    check(!hello.code.empty() && hello.code.size() <= net::maxCodeLength);
    const auto again = net::decodeJoinMessage(net::encode(hello));
    check(again && std::get<net::Hello>(*again).code == hello.code &&
          std::get<net::Hello>(*again).wish == hello.wish);
}

void checkHost(const net::ShareMessage& message) {
    if (const auto* rows = std::get_if<net::Rows>(&message)) {
        check(rows->changed.any());
        // One block of packedRowBytes for each row marked as changed: three marked rows need
        // exactly three blocks.
        check(rows->packedXor.size() == rows->changed.count() * net::packedRowBytes);
        Frame frame{};
        // Applied to a zeroed frame, the rows must leave each pixel in 0 to 3.
        net::applyRows(*rows, frame);
        for (const std::uint8_t pixel : frame)
            check(pixel < 4);
        const auto again = net::decodeShareMessage(net::encode(*rows));
        check(again && std::get<net::Rows>(*again).packedXor == rows->packedXor &&
              std::get<net::Rows>(*again).keysTaken == rows->keysTaken);
    } else if (const auto* tone = std::get_if<net::ToneMessage>(&message)) {
        check(std::isfinite(tone->sent_s) && std::isfinite(tone->tone.start));
        // Infinity would pass the test against 0, so finiteness is checked as well.
        check(std::isfinite(tone->tone.duration) && tone->tone.duration >= 0);
        check(tone->tone.frequency >= 0 && tone->tone.frequency <= 32767);
        sameAfterSending(*tone, net::decodeShareMessage);
    } else if (const auto* refusal = std::get_if<net::Refusal>(&message)) {
        check(refusal->text.size() <= net::maxRefusalText);
        // Printable ASCII only, space to tilde. Where char is signed, bytes from 0x80 up are
        // negative and fail the lower bound.
        for (const char c : refusal->text)
            check(c >= 0x20 && c < 0x7F);
        sameAfterSending(*refusal, net::decodeShareMessage);
    } else if (const auto* silence = std::get_if<net::Silence>(&message)) {
        check(std::isfinite(silence->sent_s));
    } else if (const auto* welcome = std::get_if<net::Welcome>(&message)) {
        check(welcome->role == net::Welcome::Role::player ||
              welcome->role == net::Welcome::Role::watcher);
        sameAfterSending(*welcome, net::decodeShareMessage);
    } else if (const auto* seen = std::get_if<net::KeysSeen>(&message)) {
        const auto again = net::decodeShareMessage(net::encode(*seen));
        // The test of again comes first, as std::get must not run on an empty optional.
        check(again && std::get<net::KeysSeen>(*again).next == seen->next);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // The two decoders are tried independently, so bytes that one accepts are still offered to the
    // other.
    if (const auto m = net::decodeJoinMessage(bytes)) checkGuest(*m);
    if (const auto m = net::decodeShareMessage(bytes)) checkHost(*m);
    return 0;
}
