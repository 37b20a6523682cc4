// SPDX-License-Identifier: GPL-3.0-or-later
// What the sharing side (the host, which runs the game) and the joining side
// (its guest) say to each other, byte for byte. Every message starts
// with its type; numbers are big-endian. Nothing that arrives is trusted: a
// decoder returns nothing for a message of the wrong type, length or range, and
// the caller drops it and counts it.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/host.h"

namespace net {

// Changes whenever a message changes its meaning. The hello's opening and the
// refusal keep their layout in every version, so that two versions can still
// tell each other why they cannot play.
inline constexpr std::uint16_t protocolVersion = 1;
inline constexpr std::size_t maxCodeLength = 16;
inline constexpr std::size_t maxRefusalText = 200;
inline constexpr int packedRowBytes = screenWidth / 4;  // four 2-bit pixels a byte

using Bytes = std::vector<std::uint8_t>;

// guest to host ------------------------------------------------------------

// The first thing a guest says. A hello of another version carries only the
// version: the rest of it may be laid out otherwise.
struct Hello {
    std::uint16_t version = protocolVersion;
    std::string code;  // the session code as typed (letters and digits)
};

// A key of the guest's, after the guest's own input map.
struct KeyMessage {
    HostEvent event;  // keyDown or keyUp of a real key
};

using JoinMessage = std::variant<Hello, KeyMessage>;

// host to guest ------------------------------------------------------------

struct Welcome {
    std::uint16_t version = protocolVersion;
};

struct Refusal {
    enum class Reason : std::uint8_t { version = 1, code = 2, busy = 3, badHello = 4 };
    Reason reason = Reason::code;
    std::uint16_t hostVersion = protocolVersion;
    std::string text;  // printable ASCII, for the guest to show
};

// Rows of the screen that changed: each one is sent as its packed pixels
// exclusive-ored with what the guest shows in that row, so that a row where
// little moved is mostly zeros and compresses to almost nothing.
struct Rows {
    std::bitset<screenHeight> changed;
    Bytes packedXor;  // changed.count() * packedRowBytes bytes, top row first
};

// A tone as the host's speaker sounds it, with the host's time when it was sent,
// from which the guest learns how the two clocks stand.
struct ToneMessage {
    double sent_s = 0;
    Tone tone;
};

// The host's speaker fell silent at once (the game ended).
struct Silence {
    double sent_s = 0;
};

using ShareMessage = std::variant<Welcome, Refusal, Rows, ToneMessage, Silence>;

// Why a side ended the connection, as ENet's disconnect data.
enum class Goodbye : std::uint32_t { none = 0, sharerQuit = 1, joinerQuit = 2, refused = 3 };

Bytes encode(const Hello& m);
Bytes encode(const KeyMessage& m);
Bytes encode(const Welcome& m);
Bytes encode(const Refusal& m);
Bytes encode(const Rows& m);
Bytes encode(const ToneMessage& m);
Bytes encode(const Silence& m);

std::optional<JoinMessage> decodeJoinMessage(std::span<const std::uint8_t> bytes);
std::optional<ShareMessage> decodeShareMessage(std::span<const std::uint8_t> bytes);

// Whether `key` names a key of the PC keyboard (PcKey::none does not).
bool isPcKey(std::uint8_t key);
// A session code is 1 to maxCodeLength letters and digits; letter case does not count.
bool sameCode(std::string_view a, std::string_view b);

}  // namespace net
