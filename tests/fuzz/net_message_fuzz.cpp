// SPDX-License-Identifier: GPL-3.0-or-later
// What comes off the network, as the host and the guest decode it: anything
// either decoder accepts is whole, in range, and says the same when sent again.
#include <cmath>
#include <cstdlib>
#include <span>
#include <type_traits>

#include "net/frame_rows.h"
#include "net/protocol.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

template <class Message>
void sameAfterSending(const Message& m,
                      std::optional<net::ShareMessage> (*decode)(std::span<const std::uint8_t>)) {
    const auto again = decode(net::encode(m));
    check(again.has_value() && std::holds_alternative<Message>(*again));
}

void checkGuest(const net::JoinMessage& message) {
    if (const auto* key = std::get_if<net::KeyMessage>(&message)) {
        check(key->event.type == HostEvent::Type::keyDown ||
              key->event.type == HostEvent::Type::keyUp);
        check(net::isPcKey(static_cast<std::uint8_t>(key->event.key)));
        const auto again = net::decodeJoinMessage(net::encode(*key));
        check(again && std::get<net::KeyMessage>(*again).event.key == key->event.key);
        return;
    }
    const auto& hello = std::get<net::Hello>(message);
    if (hello.version != net::protocolVersion) return;
    check(!hello.code.empty() && hello.code.size() <= net::maxCodeLength);
    const auto again = net::decodeJoinMessage(net::encode(hello));
    check(again && std::get<net::Hello>(*again).code == hello.code);
}

void checkHost(const net::ShareMessage& message) {
    if (const auto* rows = std::get_if<net::Rows>(&message)) {
        check(rows->changed.any());
        check(rows->packedXor.size() == rows->changed.count() * net::packedRowBytes);
        Frame frame{};
        net::applyRows(*rows, frame);
        for (const std::uint8_t pixel : frame)
            check(pixel < 4);
        const auto again = net::decodeShareMessage(net::encode(*rows));
        check(again && std::get<net::Rows>(*again).packedXor == rows->packedXor);
    } else if (const auto* tone = std::get_if<net::ToneMessage>(&message)) {
        check(std::isfinite(tone->sent_s) && std::isfinite(tone->tone.start));
        check(std::isfinite(tone->tone.duration) && tone->tone.duration >= 0);
        check(tone->tone.frequency >= 0 && tone->tone.frequency <= 32767);
        sameAfterSending(*tone, net::decodeShareMessage);
    } else if (const auto* refusal = std::get_if<net::Refusal>(&message)) {
        check(refusal->text.size() <= net::maxRefusalText);
        for (const char c : refusal->text)
            check(c >= 0x20 && c < 0x7F);
        sameAfterSending(*refusal, net::decodeShareMessage);
    } else if (const auto* silence = std::get_if<net::Silence>(&message)) {
        check(std::isfinite(silence->sent_s));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto m = net::decodeJoinMessage(bytes)) checkGuest(*m);
    if (const auto m = net::decodeShareMessage(bytes)) checkHost(*m);
    return 0;
}
