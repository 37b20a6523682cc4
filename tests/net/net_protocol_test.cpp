// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between host and guest: what is sent comes out as it went in,
// and anything else is refused before it is used.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "net/endpoint.h"
#include "net/frame_rows.h"
#include "net/protocol.h"
#include "net/session_code.h"

using namespace net;

namespace {

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (const int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// The message is taken by value, so the caller's bytes stay as they were and one valid message can
// be lengthened for several cases.
Bytes withTail(Bytes b, std::initializer_list<int> tail) {
    for (const int v : tail)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Overwrites eight bytes in place with the bits of v, highest byte first, as the messages carry
// their numbers: 1.0 has the bits 0x3FF0000000000000, so b[at] becomes 0x3F and b[at + 1] becomes
// 0xF0. The vector must already reach to at + 7, since nothing here grows it.
void putF64(Bytes& b, std::size_t at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

// Gives each pixel a value from 0 to 3 worked out from its index and the seed, so the same seed
// gives the same frame again and whole frames can be compared. With seed 1, index 10 gives (1 +
// 10) % 4 = 3.
Frame patternFrame(int seed) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i / 7 + static_cast<std::size_t>(seed) * (i % 13)) % 4);
    return f;
}

// A rows message with the given mask and an arbitrary zlib stream after it.
Bytes rowsWith(std::initializer_list<int> maskBytes, const Bytes& payload) {
    // The type byte, a four-byte count of keys taken, here 7, and then 25 bytes of mask with one
    // bit for each of the 200 rows: the compressed rows start at byte 30.
    Bytes b{0x83, 0, 0, 0, 7};
    Bytes mask(25, 0);
    std::size_t i = 0;
    for (const int m : maskBytes)
        mask[i++] = static_cast<std::uint8_t>(m);
    b.insert(b.end(), mask.begin(), mask.end());
    // compress reads size as the room it has and replaces it with the length it wrote, so the
    // buffer starts at zlib's worst case and is cut afterwards. Without the cut, stray bytes would
    // follow the stream and the message could be refused for the wrong reason.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    Bytes z(size);
    compress(z.data(), &size, payload.data(), static_cast<uLong>(payload.size()));
    z.resize(size);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

}  // namespace

TEST(NetProtocol, GuestMessagesComeOutAsTheyWentIn) {
    for (const Hello::Wish wish : {Hello::Wish::play, Hello::Wish::watch}) {
        const auto hello = decodeJoinMessage(encode(Hello{protocolVersion, "K7QXM2", wish}));
        ASSERT_TRUE(hello && std::holds_alternative<Hello>(*hello));
        EXPECT_EQ(std::get<Hello>(*hello).code, "K7QXM2");
        EXPECT_EQ(std::get<Hello>(*hello).version, protocolVersion);
        EXPECT_EQ(std::get<Hello>(*hello).wish, wish);
    }

    // The number of the first event is close to the top of 32 bits, so a value narrowed on the way
    // would not compare equal. The one set repeatsAlone flag has to come back on its own event and
    // on no other.
    const Keys keys{0xFFFFFFFEu,
                    {
                        {HostEvent::Type::keyDown, PcKey::tab, false},
                        {HostEvent::Type::keyUp, PcKey::keypadEnter, false},
                        {HostEvent::Type::keyDown, PcKey::e, true},
                        {HostEvent::Type::keyDown, PcKey::pause, false},
                        {HostEvent::Type::keyUp, PcKey::f12, false},
                    }};
    const auto m = decodeJoinMessage(encode(keys));
    ASSERT_TRUE(m && std::holds_alternative<Keys>(*m));
    const Keys& got = std::get<Keys>(*m);
    EXPECT_EQ(got.first, keys.first);
    ASSERT_EQ(got.events.size(), keys.events.size());
    for (std::size_t i = 0; i < keys.events.size(); ++i) {
        EXPECT_EQ(got.events[i].type, keys.events[i].type) << i;
        EXPECT_EQ(got.events[i].key, keys.events[i].key) << i;
        EXPECT_EQ(got.events[i].repeatsAlone, keys.events[i].repeatsAlone) << i;
    }
    // One type byte, four bytes for the number of the first event and one for the count make 6,
    // and an event takes three: these five events fit in 21 bytes.
    EXPECT_LE(encode(keys).size(), 6u + 3 * keys.events.size()) << "a few bytes a key";
}

TEST(NetProtocol, HostMessagesComeOutAsTheyWentIn) {
    const auto refusal = decodeShareMessage(
        encode(Refusal{Refusal::Reason::tooManyTries, 7, "too many wrong codes"}));
    ASSERT_TRUE(refusal && std::holds_alternative<Refusal>(*refusal));
    EXPECT_EQ(std::get<Refusal>(*refusal).reason, Refusal::Reason::tooManyTries);
    EXPECT_EQ(std::get<Refusal>(*refusal).hostVersion, 7);
    EXPECT_EQ(std::get<Refusal>(*refusal).text, "too many wrong codes");

    // The doubles are compared exactly. 0.0549 has no exact binary form, so a text or float of
    // less precision on the way would fail here, and the 0.25 s between sending and start shows if
    // the two times are exchanged.
    const Tone tone{45123.25, 440, 0.0549};
    const auto t = decodeShareMessage(encode(ToneMessage{45123.0, tone}));
    ASSERT_TRUE(t && std::holds_alternative<ToneMessage>(*t));
    EXPECT_EQ(std::get<ToneMessage>(*t).sent_s, 45123.0);
    EXPECT_EQ(std::get<ToneMessage>(*t).tone.start, tone.start);
    EXPECT_EQ(std::get<ToneMessage>(*t).tone.frequency, 440);
    EXPECT_EQ(std::get<ToneMessage>(*t).tone.duration, tone.duration);

    const auto rest = decodeShareMessage(encode(ToneMessage{1.0, Tone{2.0, 0, 0.5}}));
    ASSERT_TRUE(rest && std::holds_alternative<ToneMessage>(*rest));
    EXPECT_EQ(std::get<ToneMessage>(*rest).tone.frequency, 0);

    for (const auto role : {Welcome::Role::player, Welcome::Role::watcher}) {
        const auto welcome = decodeShareMessage(encode(Welcome{protocolVersion, role}));
        ASSERT_TRUE(welcome && std::holds_alternative<Welcome>(*welcome));
        EXPECT_EQ(std::get<Welcome>(*welcome).role, role);
    }
    EXPECT_TRUE(decodeShareMessage(encode(Silence{100.0})));
    const auto seen = decodeShareMessage(encode(KeysSeen{123456789}));
    ASSERT_TRUE(seen && std::holds_alternative<KeysSeen>(*seen));
    EXPECT_EQ(std::get<KeysSeen>(*seen).next, 123456789u);
}

// Follows one guest's frame through two updates. Rows that differ between an old and a new frame
// are marked, encoded and decoded, and applyRows writes them over what the guest already has, so
// the second update gives the right picture only on top of the first.
TEST(NetProtocol, RowsCarryTheScreenAcrossWholeAndThenChangeByChange) {
    const Frame first = patternFrame(1);
    Frame guest{};
    // The last argument asks for every row, changed or not, which is what a guest without any
    // picture needs; hence the 200 marked rows.
    auto all = changedRows(guest, first, true);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->changed.count(), 200u);
    all->keysTaken = 41;
    const auto whole = decodeShareMessage(encode(*all));
    ASSERT_TRUE(whole && std::holds_alternative<Rows>(*whole));
    EXPECT_EQ(std::get<Rows>(*whole).keysTaken, 41u);
    applyRows(std::get<Rows>(*whole), guest);
    EXPECT_EQ(guest, first);

    Frame second = first;
    // XOR with 3 changes any pixel value from 0 to 3, for example 1 to 2, so row 17 is sure to
    // differ from the first frame.
    for (int x = 100; x < 108; ++x) {
        second[17 * std::size_t{screenWidth} + static_cast<std::size_t>(x)] ^= 3;
        second[199 * std::size_t{screenWidth} + static_cast<std::size_t>(x)] = 2;
    }
    // Index 5 lies in row 0 and holds 1 in this pattern, so 3 is a real change. Rows 0 and 199 are
    // the two ends of the mask, where an index off by one would show.
    second[5] = 3;
    const auto changes = changedRows(first, second, false);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->changed.count(), 3u);
    EXPECT_TRUE(changes->changed.test(0) && changes->changed.test(17) &&
                changes->changed.test(199));
    const auto decoded = decodeShareMessage(encode(*changes));
    ASSERT_TRUE(decoded && std::holds_alternative<Rows>(*decoded));
    applyRows(std::get<Rows>(*decoded), guest);
    EXPECT_EQ(guest, second);

    EXPECT_FALSE(changedRows(second, second, false)) << "an unchanged screen sends nothing";
}

// Another version is no decoding failure: the hello comes out with its version set and its code
// left empty, whatever bytes follow. The caller can so tell a guest of another version from a
// sender of garbage.
TEST(NetProtocol, AHelloOfAnotherVersionTellsOnlyItsVersion) {
    // Whatever a later version puts after its version number.
    const Bytes later = bytesOf({0x01, 'V', 'L', 'K', 'D', 0x00, 0x03, 0xFF, 0x00, 0x13});
    const auto m = decodeJoinMessage(later);
    ASSERT_TRUE(m && std::holds_alternative<Hello>(*m));
    EXPECT_EQ(std::get<Hello>(*m).version, 3);
    EXPECT_TRUE(std::get<Hello>(*m).code.empty());
    // The first version's hello had no wish after the code.
    const Bytes first = bytesOf({0x01, 'V', 'L', 'K', 'D', 0x00, 0x01, 0x02, 'A', 'B'});
    const auto old = decodeJoinMessage(first);
    ASSERT_TRUE(old && std::holds_alternative<Hello>(*old));
    EXPECT_EQ(std::get<Hello>(*old).version, 1);
}

struct Malformed {
    const char* what;
    Bytes bytes;
};

// Many cases are a valid message with one thing wrong, so that the rule named in the text is the
// one that refuses them. The hellos written out by hand carry version 2, which must be the current
// one: a hello of another version is decoded without its later bytes being judged, and would be
// accepted here.
TEST(NetProtocol, TheHostRefusesEveryMalformedGuestMessage) {
    const Bytes hello = encode(Hello{protocolVersion, "ABC234"});
    const Bytes key = encode(Keys{5, {{HostEvent::Type::keyDown, PcKey::a, false}}});
    // The count says 17 and 17 events of three bytes do follow, 57 bytes in all. Length and count
    // agree, so only the limit on events in one message can refuse it.
    Bytes seventeen = bytesOf({0x03, 0, 0, 0, 0, 17});
    for (int i = 0; i < 17; ++i)
        seventeen = withTail(seventeen, {0, 0x1E, 0});
    const Malformed cases[] = {
        {"nothing", {}},
        {"an unknown type", bytesOf({0x07, 0, 0, 0})},
        {"a host's message", encode(Welcome{})},
        {"a host's screen", encode(*changedRows(Frame{}, patternFrame(2), true))},
        {"a hello without its magic", bytesOf({0x01, 'V', 'L', 'K', 'X', 0, 2, 1, 'A', 0})},
        {"a hello cut short", Bytes(hello.begin(), hello.end() - 1)},
        {"a hello with bytes after it", withTail(hello, {0})},
        {"a hello with no code", bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 2, 0, 0})},
        {"a code with a dash", bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 2, 3, 'A', '-', 'B', 0})},
        {"a code too long", withTail(bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 2, 17}),
                                     {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
                                      'A', 'A', 'A', 'A', 'A', 0})},
        {"a hello with an unknown wish", bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 2, 1, 'A', 2})},
        {"the first version's single key", bytesOf({0x02, 0, 0x1E, 0})},
        {"keys cut short", Bytes(key.begin(), key.end() - 1)},
        {"keys with bytes after them", withTail(key, {0})},
        {"keys without a count", bytesOf({0x03, 0, 0, 0, 1})},
        {"no keys at all", bytesOf({0x03, 0, 0, 0, 1, 0})},
        {"more keys than a message holds", seventeen},
        {"fewer keys than counted", bytesOf({0x03, 0, 0, 0, 1, 2, 0, 0x1E, 0})},
        {"a key neither down nor up", bytesOf({0x03, 0, 0, 0, 1, 1, 2, 0x1E, 0})},
        {"no key at all", bytesOf({0x03, 0, 0, 0, 1, 1, 0, 0x00, 0})},
        {"a key no PC has", bytesOf({0x03, 0, 0, 0, 1, 1, 0, 0x55, 0})},
        {"a grey key that does not exist", bytesOf({0x03, 0, 0, 0, 1, 1, 0, 0xFF, 0})},
        {"unknown key flags", bytesOf({0x03, 0, 0, 0, 1, 1, 0, 0x1E, 2})},
        {"a good key after a bad one", bytesOf({0x03, 0, 0, 0, 1, 2, 0, 0x55, 0, 0, 0x1E, 0})},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(decodeJoinMessage(bytes)) << what;
}

TEST(NetProtocol, TheGuestRefusesEveryMalformedHostMessage) {
    Bytes tone = encode(ToneMessage{10.0, Tone{10.5, 440, 0.1}});
    // Puts a double into a copy of the valid tone. The type is at byte 0, the time of sending at
    // 1, the start at 9, the two-byte frequency at 17 and the length at 19, so each offset used
    // below spoils one field and leaves the others valid.
    const auto toneWith = [&](std::size_t at, double v) {
        Bytes b = tone;
        putF64(b, at, v);
        return b;
    };
    Bytes tooHigh = tone;
    // 440 is 0x01B8; with the high byte replaced it reads 0x80B8, which is 32952.
    tooHigh[17] = 0x80;  // 32768 Hz and more
    const Bytes rows = encode(*changedRows(Frame{}, patternFrame(3), false));
    Bytes brokenStream = rows;
    // The stream starts at byte 30 with two bytes of zlib header, so byte 34 lies beyond them: the
    // header still looks right and the damage has to be noticed in unpacking.
    brokenStream[34] ^= 0x55;
    // Exactly one packed row, so that the mask decides whether the amount is right. 0xC0 marks two
    // rows and leaves it one short; 0x80 marks one, and there a byte is added to make it too long.
    const Bytes oneRow(packedRowBytes, 0x1B);
    const Malformed cases[] = {
        {"nothing", {}},
        {"a guest's key", encode(Keys{0, {{HostEvent::Type::keyDown, PcKey::a, false}}})},
        {"a welcome cut short", bytesOf({0x81, 0, 2})},
        {"a welcome for an unknown role", bytesOf({0x81, 0, 2, 2})},
        {"the first version's welcome", bytesOf({0x81, 0, 1})},
        {"a refusal for no reason", bytesOf({0x82, 0, 0, 1, 0})},
        {"a refusal for an unknown reason", bytesOf({0x82, 9, 0, 1, 0})},
        {"a refusal for reason 6", bytesOf({0x82, 6, 0, 1, 0})},
        {"a refusal with a control character", bytesOf({0x82, 2, 0, 1, 2, 'a', 0x1B})},
        {"a refusal longer than it says", bytesOf({0x82, 2, 0, 1, 5, 'a'})},
        {"rows with no row marked", rowsWith({}, oneRow)},
        {"rows fewer than marked", rowsWith({0xC0}, oneRow)},
        {"rows more than marked", rowsWith({0x80}, withTail(oneRow, {0}))},
        {"rows in a broken stream", brokenStream},
        {"rows with bytes after the stream", withTail(rows, {0})},
        {"rows without their mask", bytesOf({0x83, 0, 0, 0, 0, 0xFF, 0xFF})},
        {"rows without their key count", bytesOf({0x83, 0, 0})},
        {"a tone cut short", Bytes(tone.begin(), tone.end() - 1)},
        {"a tone above 32767 Hz", tooHigh},
        {"a tone sent at no time", toneWith(1, std::numeric_limits<double>::quiet_NaN())},
        {"a tone starting before midnight", toneWith(9, -1.0)},
        {"a tone that lasts for ever", toneWith(19, std::numeric_limits<double>::infinity())},
        {"a tone of negative length", toneWith(19, -0.1)},
        {"a silence at no time", bytesOf({0x85, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0})},
        {"keys seen cut short", bytesOf({0x86, 0, 0, 1})},
        {"keys seen with bytes after it", bytesOf({0x86, 0, 0, 0, 1, 0})},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(decodeShareMessage(bytes)) << what;
}

TEST(NetProtocol, SessionCodesAreShortFreshAndTypedInAnyCase) {
    std::set<std::string> codes;
    for (int i = 0; i < 20; ++i) {
        const std::string code = makeSessionCode();
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_of("01OI"), std::string::npos) << code;
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char c) {
            return std::isdigit(c) || std::isupper(c);
        })) << code;
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 15u) << "codes repeat: not random";
    EXPECT_TRUE(sameCode("k7qxm2", "K7QXM2"));
    // The beginning of the right code must not pass for the whole, nor may a difference in the
    // last character alone go unnoticed.
    EXPECT_FALSE(sameCode("K7QXM", "K7QXM2"));
    EXPECT_FALSE(sameCode("K7QXM3", "K7QXM2"));
}

struct EndpointCase {
    const char* text;
    bool listen;
    const char* address;  // nullptr: refused
    int port;
    const char* complaint = "";  // what the refusal says besides the text typed
};

TEST(NetEndpoint, HostAndJoinTakeWhatPlayersType) {
    // The two parsers differ in what may be left out. A host may type a bare port, even 0; a guest
    // may leave out the port and gets defaultPort, but a bare 4000 or a port of 0 is refused.
    // Brackets are taken off an IPv4 address or a name, while IPv6 is refused with a complaint of
    // its own.
    const EndpointCase cases[] = {
        {"4000", true, "", 4000},
        {"0", true, "", 0},
        {"127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"box.lan:65535", true, "box.lan", 65535},
        {"[192.168.1.20]:4000", true, "192.168.1.20", 4000},
        {"65536", true, nullptr, 0},
        {"-1", true, nullptr, 0},
        {":4000", true, nullptr, 0},
        {"127.0.0.1:", true, nullptr, 0},
        {"port", true, nullptr, 0},
        {"[::]:4000", true, nullptr, 0, "IPv6"},
        {"127.0.0.1:4000", false, "127.0.0.1", 4000},
        {"box.lan", false, "box.lan", defaultPort},
        {"[192.168.1.20]:4000", false, "192.168.1.20", 4000},
        {"[box.lan]", false, "box.lan", defaultPort},
        {"box.lan:0", false, nullptr, 0},
        {"box.lan:x", false, nullptr, 0},
        {":4000", false, nullptr, 0},
        {"4000", false, nullptr, 0},
        {"", false, nullptr, 0},
        {"::1", false, nullptr, 0, "::1 is an IPv6 address"},
        {"[::1]:4000", false, nullptr, 0, "::1 is an IPv6 address"},
        {"[fe80::1%eth0]", false, nullptr, 0, "fe80::1%eth0 is an IPv6 address"},
        {"2001:db8::7", false, nullptr, 0, "IPv4 only"},
        {"[::1", false, nullptr, 0, "no closing ]"},
        {"[10.0.0.1]x", false, nullptr, 0, "after the ]"},
    };
    for (const auto& c : cases) {
        const auto parsed = c.listen ? parseListenEndpoint(c.text) : parseJoinEndpoint(c.text);
        // A refusal holds an error text and no address, so the failure is asserted before error()
        // is read, and the loop moves on before the lines that need a value.
        if (c.address == nullptr) {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_NE(parsed.error().find(std::string("\"") + c.text + "\""), std::string::npos)
                << "the complaint names what was typed: " << parsed.error();
            EXPECT_NE(parsed.error().find(c.complaint), std::string::npos) << parsed.error();
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->address, c.address) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

TEST(NetEndpoint, PrivateAddressesAreToldFromPublicOnes) {
    const std::pair<const char*, bool> cases[] = {
        {"10.1.2.3", true},      {"172.16.0.1", true},   {"172.31.255.255", true},
        {"172.32.0.1", false},   {"192.168.77.2", true}, {"192.169.0.1", false},
        {"100.64.0.9", true},    {"169.254.3.4", true},  {"8.8.8.8", false},
        {"198.51.100.1", false}, {"127.0.0.1", false},   {"box.lan", false},
    };
    for (const auto& [address, isPrivate] : cases)
        EXPECT_EQ(isPrivateAddress(address), isPrivate) << address;
    EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(isLoopbackAddress("127.9.8.7"));
    EXPECT_FALSE(isLoopbackAddress("10.0.0.1"));
}
