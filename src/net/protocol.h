// SPDX-License-Identifier: GPL-3.0-or-later
// What the sharing side (the host, which runs the game) and the joining side
// (its guests: the one who plays and those who watch) say to each other, byte
// for byte. Every message starts with its type; numbers are big-endian.
// Nothing that arrives is trusted: a decoder returns nothing for a message of
// the wrong type, length or range, and the caller drops it and counts it.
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
// 2: key events numbered and sent again until seen, the seen number back;
//    frames tell how many of the player's keys the game had taken; watchers.
inline constexpr std::uint16_t protocolVersion = 2;
inline constexpr std::size_t maxCodeLength = 16;
inline constexpr std::size_t maxRefusalText = 200;
// Key events in one message: a few lost messages' worth, still a few bytes.
inline constexpr std::size_t maxKeysPerMessage = 16;
inline constexpr int packedRowBytes = screenWidth / 4;  // four 2-bit pixels a byte

using Bytes = std::vector<std::uint8_t>;

// joining side to sharing side ----------------------------------------------

// The first thing a guest says. A hello of another version carries only the
// version: the rest of it may be laid out otherwise.
struct Hello {
    enum class Wish : std::uint8_t { play = 0, watch = 1 };
    std::uint16_t version = protocolVersion;
    std::string code;        // the session code as typed (letters and digits)
    Wish wish = Wish::play;  // play: or watch, when someone plays already
};

// A key of the guest's (after the guest's own input map) with its number: the
// guest numbers its key events 0, 1, 2, ... and sends every one the host has
// not yet said it saw, oldest first, in each message until it has. A lost
// message costs nothing when the next one comes.
struct NumberedKey {
    std::uint32_t number = 0;
    HostEvent event;  // keyDown or keyUp of a real key
};
struct Keys {
    std::uint32_t first = 0;        // the number of events.front()
    std::vector<HostEvent> events;  // 1 to maxKeysPerMessage, numbered on from `first`
};

using JoinMessage = std::variant<Hello, Keys>;

// sharing side to joining side ----------------------------------------------

struct Welcome {
    enum class Role : std::uint8_t { player = 0, watcher = 1 };
    std::uint16_t version = protocolVersion;
    Role role = Role::player;
};

struct Refusal {
    enum class Reason : std::uint8_t {
        version = 1,
        code = 2,
        busy = 3,
        badHello = 4,
        tooManyTries = 5,
    };
    Reason reason = Reason::code;
    std::uint16_t hostVersion = protocolVersion;
    std::string text;  // printable ASCII, for the guest to show
};

// Rows of the screen that changed: each one is sent as its packed pixels
// exclusive-ored with what the guest shows in that row, so that a row where
// little moved is mostly zeros and compresses to almost nothing.
struct Rows {
    // How many of the player's key events the game had taken (or dropped)
    // when it showed this frame: the frame that answers key n is the first
    // with keysTaken > n.
    std::uint32_t keysTaken = 0;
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

// The player's key events the host has: every one numbered below `next`.
struct KeysSeen {
    std::uint32_t next = 0;
};

using ShareMessage = std::variant<Welcome, Refusal, Rows, ToneMessage, Silence, KeysSeen>;

// Why a side ended the connection, as ENet's disconnect data.
enum class Goodbye : std::uint32_t { none = 0, sharerQuit = 1, joinerQuit = 2, refused = 3 };

Bytes encode(const Hello& m);
Bytes encode(const Keys& m);
Bytes encode(const Welcome& m);
Bytes encode(const Refusal& m);
Bytes encode(const Rows& m);
Bytes encode(const ToneMessage& m);
Bytes encode(const Silence& m);
Bytes encode(const KeysSeen& m);

std::optional<JoinMessage> decodeJoinMessage(std::span<const std::uint8_t> bytes);
std::optional<ShareMessage> decodeShareMessage(std::span<const std::uint8_t> bytes);

// Whether `key` names a key of the PC keyboard (PcKey::none does not).
bool isPcKey(std::uint8_t key);
// A session code is 1 to maxCodeLength letters and digits; letter case does not count.
bool sameCode(std::string_view a, std::string_view b);

}  // namespace net
