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

Bytes withTail(Bytes b, std::initializer_list<int> tail) {
    for (const int v : tail)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

void putF64(Bytes& b, std::size_t at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

Frame patternFrame(int seed) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i / 7 + static_cast<std::size_t>(seed) * (i % 13)) % 4);
    return f;
}

// A rows message with the given mask and an arbitrary zlib stream after it.
Bytes rowsWith(std::initializer_list<int> maskBytes, const Bytes& payload) {
    Bytes b{0x83};
    Bytes mask(25, 0);
    std::size_t i = 0;
    for (const int m : maskBytes)
        mask[i++] = static_cast<std::uint8_t>(m);
    b.insert(b.end(), mask.begin(), mask.end());
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    Bytes z(size);
    compress(z.data(), &size, payload.data(), static_cast<uLong>(payload.size()));
    z.resize(size);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

}  // namespace

TEST(NetProtocol, GuestMessagesComeOutAsTheyWentIn) {
    const auto hello = decodeJoinMessage(encode(Hello{protocolVersion, "K7QXM2"}));
    ASSERT_TRUE(hello && std::holds_alternative<Hello>(*hello));
    EXPECT_EQ(std::get<Hello>(*hello).code, "K7QXM2");
    EXPECT_EQ(std::get<Hello>(*hello).version, protocolVersion);

    const HostEvent keys[] = {
        {HostEvent::Type::keyDown, PcKey::tab, false},
        {HostEvent::Type::keyUp, PcKey::keypadEnter, false},
        {HostEvent::Type::keyDown, PcKey::e, true},
        {HostEvent::Type::keyDown, PcKey::pause, false},
        {HostEvent::Type::keyUp, PcKey::f12, false},
    };
    for (const HostEvent& event : keys) {
        const auto m = decodeJoinMessage(encode(KeyMessage{event}));
        ASSERT_TRUE(m && std::holds_alternative<KeyMessage>(*m)) << int(event.key);
        const HostEvent got = std::get<KeyMessage>(*m).event;
        EXPECT_EQ(got.type, event.type);
        EXPECT_EQ(got.key, event.key);
        EXPECT_EQ(got.repeatsAlone, event.repeatsAlone);
    }
}

TEST(NetProtocol, HostMessagesComeOutAsTheyWentIn) {
    const auto refusal = decodeShareMessage(
        encode(Refusal{Refusal::Reason::busy, 7, "the host already has a guest"}));
    ASSERT_TRUE(refusal && std::holds_alternative<Refusal>(*refusal));
    EXPECT_EQ(std::get<Refusal>(*refusal).reason, Refusal::Reason::busy);
    EXPECT_EQ(std::get<Refusal>(*refusal).hostVersion, 7);
    EXPECT_EQ(std::get<Refusal>(*refusal).text, "the host already has a guest");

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

    EXPECT_TRUE(decodeShareMessage(encode(Welcome{})));
    EXPECT_TRUE(decodeShareMessage(encode(Silence{100.0})));
}

TEST(NetProtocol, RowsCarryTheScreenAcrossWholeAndThenChangeByChange) {
    const Frame first = patternFrame(1);
    Frame guest{};
    const auto all = changedRows(guest, first, true);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->changed.count(), 200u);
    const auto whole = decodeShareMessage(encode(*all));
    ASSERT_TRUE(whole && std::holds_alternative<Rows>(*whole));
    applyRows(std::get<Rows>(*whole), guest);
    EXPECT_EQ(guest, first);

    Frame second = first;
    for (int x = 100; x < 108; ++x) {
        second[17 * std::size_t{screenWidth} + static_cast<std::size_t>(x)] ^= 3;
        second[199 * std::size_t{screenWidth} + static_cast<std::size_t>(x)] = 2;
    }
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

TEST(NetProtocol, AHelloOfAnotherVersionTellsOnlyItsVersion) {
    // Whatever a later version puts after its version number.
    const Bytes later = bytesOf({0x01, 'V', 'L', 'K', 'D', 0x00, 0x02, 0xFF, 0x00, 0x13});
    const auto m = decodeJoinMessage(later);
    ASSERT_TRUE(m && std::holds_alternative<Hello>(*m));
    EXPECT_EQ(std::get<Hello>(*m).version, 2);
    EXPECT_TRUE(std::get<Hello>(*m).code.empty());
}

struct Malformed {
    const char* what;
    Bytes bytes;
};

TEST(NetProtocol, TheHostRefusesEveryMalformedGuestMessage) {
    const Bytes hello = encode(Hello{protocolVersion, "ABC234"});
    const Bytes key = encode(KeyMessage{{HostEvent::Type::keyDown, PcKey::a, false}});
    const Malformed cases[] = {
        {"nothing", {}},
        {"an unknown type", bytesOf({0x07, 0, 0, 0})},
        {"a host's message", encode(Welcome{})},
        {"a host's screen", encode(*changedRows(Frame{}, patternFrame(2), true))},
        {"a hello without its magic", bytesOf({0x01, 'V', 'L', 'K', 'X', 0, 1, 1, 'A'})},
        {"a hello cut short", Bytes(hello.begin(), hello.end() - 1)},
        {"a hello with bytes after it", withTail(hello, {0})},
        {"a hello with no code", bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 1, 0})},
        {"a code with a dash", bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 1, 3, 'A', '-', 'B'})},
        {"a code too long", withTail(bytesOf({0x01, 'V', 'L', 'K', 'D', 0, 1, 17}),
                                     {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
                                      'A', 'A', 'A', 'A', 'A'})},
        {"a key cut short", Bytes(key.begin(), key.end() - 1)},
        {"a key with bytes after it", withTail(key, {0})},
        {"a key neither down nor up", bytesOf({0x02, 2, 0x1E, 0})},
        {"no key at all", bytesOf({0x02, 0, 0x00, 0})},
        {"a key no PC has", bytesOf({0x02, 0, 0x55, 0})},
        {"a grey key that does not exist", bytesOf({0x02, 0, 0xFF, 0})},
        {"unknown key flags", bytesOf({0x02, 0, 0x1E, 2})},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(decodeJoinMessage(bytes)) << what;
}

TEST(NetProtocol, TheGuestRefusesEveryMalformedHostMessage) {
    Bytes tone = encode(ToneMessage{10.0, Tone{10.5, 440, 0.1}});
    const auto toneWith = [&](std::size_t at, double v) {
        Bytes b = tone;
        putF64(b, at, v);
        return b;
    };
    Bytes tooHigh = tone;
    tooHigh[17] = 0x80;  // 32768 Hz and more
    const Bytes rows = encode(*changedRows(Frame{}, patternFrame(3), false));
    Bytes brokenStream = rows;
    brokenStream[30] ^= 0x55;
    const Bytes oneRow(packedRowBytes, 0x1B);
    const Malformed cases[] = {
        {"nothing", {}},
        {"a guest's key", encode(KeyMessage{{HostEvent::Type::keyDown, PcKey::a, false}})},
        {"a welcome cut short", bytesOf({0x81, 0})},
        {"a refusal for no reason", bytesOf({0x82, 0, 0, 1, 0})},
        {"a refusal for an unknown reason", bytesOf({0x82, 9, 0, 1, 0})},
        {"a refusal with a control character", bytesOf({0x82, 2, 0, 1, 2, 'a', 0x1B})},
        {"a refusal longer than it says", bytesOf({0x82, 2, 0, 1, 5, 'a'})},
        {"rows with no row marked", rowsWith({}, oneRow)},
        {"rows fewer than marked", rowsWith({0xC0}, oneRow)},
        {"rows more than marked", rowsWith({0x80}, withTail(oneRow, {0}))},
        {"rows in a broken stream", brokenStream},
        {"rows with bytes after the stream", withTail(rows, {0})},
        {"rows without their mask", bytesOf({0x83, 0xFF, 0xFF})},
        {"a tone cut short", Bytes(tone.begin(), tone.end() - 1)},
        {"a tone above 32767 Hz", tooHigh},
        {"a tone sent at no time", toneWith(1, std::numeric_limits<double>::quiet_NaN())},
        {"a tone starting before midnight", toneWith(9, -1.0)},
        {"a tone that lasts for ever", toneWith(19, std::numeric_limits<double>::infinity())},
        {"a tone of negative length", toneWith(19, -0.1)},
        {"a silence at no time", bytesOf({0x85, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0})},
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
    EXPECT_FALSE(sameCode("K7QXM", "K7QXM2"));
    EXPECT_FALSE(sameCode("K7QXM3", "K7QXM2"));
}

struct EndpointCase {
    const char* text;
    bool listen;
    const char* address;  // nullptr: refused
    int port;
};

TEST(NetEndpoint, HostAndJoinTakeWhatPlayersType) {
    const EndpointCase cases[] = {
        {"4000", true, "", 4000},
        {"0", true, "", 0},
        {"127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"box.lan:65535", true, "box.lan", 65535},
        {"65536", true, nullptr, 0},
        {"-1", true, nullptr, 0},
        {":4000", true, nullptr, 0},
        {"127.0.0.1:", true, nullptr, 0},
        {"port", true, nullptr, 0},
        {"127.0.0.1:4000", false, "127.0.0.1", 4000},
        {"box.lan", false, "box.lan", defaultPort},
        {"box.lan:0", false, nullptr, 0},
        {"box.lan:x", false, nullptr, 0},
        {":4000", false, nullptr, 0},
        {"4000", false, nullptr, 0},
        {"", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = c.listen ? parseListenEndpoint(c.text) : parseJoinEndpoint(c.text);
        if (c.address == nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            EXPECT_NE(std::get<std::string>(parsed).find(c.text), std::string::npos)
                << "the complaint names what was typed: " << std::get<std::string>(parsed);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Endpoint>(parsed)) << c.text;
        EXPECT_EQ(std::get<Endpoint>(parsed).address, c.address) << c.text;
        EXPECT_EQ(std::get<Endpoint>(parsed).port, c.port) << c.text;
    }
}
