// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/protocol.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

namespace net {

namespace {

// 0x02 was version 1's key, one event a message.
enum class Type : std::uint8_t {
    // The first byte of every message. Values below 0x80 go from guest to host and the others from
    // host to guest; each direction has its own decoder, which refuses the other's types.
    hello = 0x01,
    keys = 0x03,
    welcome = 0x81,
    refusal = 0x82,
    rows = 0x83,
    tone = 0x84,
    silence = 0x85,
    keysSeen = 0x86,
};

constexpr std::array<std::uint8_t, 4> helloMagic{'V', 'L', 'K', 'D'};
// One bit a row, so screenHeight must be a multiple of 8, or the last rows would have no place in
// the mask.
constexpr std::size_t rowMaskBytes = screenHeight / 8;
constexpr int maxFrequency = 32767;        // the most the PC's tone call takes
constexpr double maxToneSeconds = 3600.0;  // far beyond any tone of the game
constexpr double maxTimeOfDay = 1.0e7;     // seconds: more than a hundred days of play

class Writer {
public:
    explicit Writer(Type type) { bytes_.push_back(static_cast<std::uint8_t>(type)); }
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    // High byte first: 0x1234 goes out as 0x12, 0x34. The wider numbers are built on the same
    // order.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void u64(std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            u8(static_cast<std::uint8_t>(v >> shift));
    }
    // The bits travel as they are, so a NaN or an infinity would arrive as one; the decoders check
    // for that.
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // The length takes one byte, so `s` may have at most 255 characters. The callers cut to
    // maxCodeLength and maxRefusalText, which both fit.
    void text(std::string_view s) {
        u8(static_cast<std::uint8_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void raw(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    // Moves the bytes out, so this must be the last call on a writer.
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads a message front to back; any read past its end leaves it failed.
class Reader {
public:
    // The reader holds only a view: the message must outlive it and every span that take() and
    // rest() hand out.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    // False after a failed read too, so this one check finds both a message too short and one with
    // bytes left over.
    bool atEnd() const { return ok_ && at_ == bytes_.size(); }
    std::span<const std::uint8_t> rest() const {
        return ok_ ? bytes_.subspan(at_) : bytes_.subspan(0, 0);
    }

    std::uint8_t u8() {
        // A failed reader stays failed and gives zeros, so a decoder can read several fields in a
        // row and check once, before it uses them.
        if (!ok_ || at_ >= bytes_.size()) {
            ok_ = false;
            return 0;
        }
        return bytes_[at_++];
    }
    std::uint16_t u16() {
        // Read in a statement of its own, because C++ does not fix which side of | is evaluated
        // first; two reads in one expression could swap the bytes.
        const auto hi = u8();
        return static_cast<std::uint16_t>((hi << 8) | u8());
    }
    std::uint32_t u32() {
        const std::uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | u8();
        return v;
    }
    double f64() { return std::bit_cast<double>(u64()); }
    std::span<const std::uint8_t> take(std::size_t n) {
        // Compared by subtraction, since at_ never passes the size, while at_ + n could overflow
        // for a huge n.
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            return {};
        }
        const auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    std::optional<std::string> text(std::size_t maxLength, bool (*allowed)(unsigned char)) {
        const std::size_t n = u8();
        const auto chars = take(n);
        // Checked before the string is built; a text too long is refused, not cut.
        if (!ok_ || n > maxLength) return std::nullopt;
        std::string s(chars.begin(), chars.end());
        for (const char c : s) {
            if (!allowed(static_cast<unsigned char>(c))) return std::nullopt;
        }
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// isalnum() is only defined for values an unsigned char can hold, hence the parameter's type.
bool codeCharacter(unsigned char c) {
    return std::isalnum(c) != 0;
}
// From space to tilde: control characters, such as the escape that starts terminal sequences,
// never reach the guest's screen through a refusal.
bool printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

bool timeOfDay(double t) {
    // NaN and infinity are refused along with negative times, so that later clock sums stay
    // finite.
    return std::isfinite(t) && t >= 0 && t <= maxTimeOfDay;
}

std::optional<JoinMessage> decodeHello(Reader& in) {
    const auto magic = in.take(helloMagic.size());
    const std::uint16_t version = in.u16();
    // ok() has to be asked as well: a take() that failed leaves `magic` empty, and std::equal
    // finds an empty range equal to anything.
    if (!in.ok() || !std::equal(magic.begin(), magic.end(), helloMagic.begin()))
        return std::nullopt;
    // Returned with what follows unread and unchecked, so that the host can still answer with a
    // refusal that names both versions.
    if (version != protocolVersion) return Hello{version, {}, Hello::Wish::play};
    const auto code = in.text(maxCodeLength, codeCharacter);
    const std::uint8_t wish = in.u8();
    // The wish is checked before it is cast, so that no value outside the enum gets through.
    if (!code || code->empty() || wish > 1 || !in.atEnd()) return std::nullopt;
    return Hello{version, *code, static_cast<Hello::Wish>(wish)};
}

std::optional<JoinMessage> decodeKeys(Reader& in) {
    Keys keys;
    keys.first = in.u32();
    const std::size_t count = in.u8();
    if (!in.ok() || count == 0 || count > maxKeysPerMessage) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t action = in.u8();
        const std::uint8_t key = in.u8();
        const std::uint8_t flags = in.u8();
        // One bad event refuses the whole message. Only the lowest flag bit has a meaning, and a
        // message with another one set is dropped, so a new flag needs a new protocol version.
        if (!in.ok() || action > 1 || !isPcKey(key) || (flags & ~1u) != 0) return std::nullopt;
        HostEvent event;
        event.type = action == 0 ? HostEvent::Type::keyDown : HostEvent::Type::keyUp;
        event.key = static_cast<PcKey>(key);
        // The flag counts only for a key going down; on a key going up it is ignored, not refused.
        event.repeatsAlone = action == 0 && (flags & 1u) != 0;
        keys.events.push_back(event);
    }
    // The length must fit the count exactly: type, number and count take 6 bytes and each event 3,
    // so two events make 12.
    if (!in.atEnd()) return std::nullopt;
    return keys;
}

std::optional<ShareMessage> decodeRefusal(Reader& in) {
    const std::uint8_t reason = in.u8();
    const std::uint16_t hostVersion = in.u16();
    const auto text = in.text(maxRefusalText, printable);
    // The range matches Refusal::Reason; a reason added there must be let in here, or guests drop
    // the refusal unread.
    if (!text || !in.atEnd() || reason < 1 || reason > 5) return std::nullopt;
    return Refusal{static_cast<Refusal::Reason>(reason), hostVersion, *text};
}

std::optional<ShareMessage> decodeRows(Reader& in) {
    Rows rows;
    rows.keysTaken = in.u32();
    const auto mask = in.take(rowMaskBytes);
    if (!in.ok()) return std::nullopt;
    for (int y = 0; y < screenHeight; ++y) {
        // The top row is the highest bit of the first byte: row 10 is bit 5 of byte 1, the 0x20
        // that encode() sets with 0x80 >> 2.
        if ((mask[static_cast<std::size_t>(y / 8)] >> (7 - y % 8)) & 1)
            rows.changed.set(static_cast<std::size_t>(y));
    }
    if (rows.changed.none()) return std::nullopt;
    const auto compressed = in.rest();
    // The packed rows must fill exactly the space the mask says: a stream that
    // ends short, runs on or is broken is refused.
    const std::size_t expected = rows.changed.count() * packedRowBytes;
    // The size comes from the mask and is at most one full screen, so the compressed data cannot
    // make this buffer grow.
    rows.packedXor.resize(expected);
    // Both sizes go in as limits and come back as what was really written and read, which is why
    // they are compared again after the call.
    auto produced = static_cast<uLongf>(expected);
    auto consumed = static_cast<uLong>(compressed.size());
    if (uncompress2(rows.packedXor.data(), &produced, compressed.data(), &consumed) != Z_OK ||
        produced != expected || consumed != compressed.size()) {
        return std::nullopt;
    }
    return rows;
}

std::optional<ShareMessage> decodeTone(Reader& in) {
    ToneMessage m;
    m.sent_s = in.f64();
    m.tone.start = in.f64();
    m.tone.frequency = in.u16();
    m.tone.duration = in.f64();
    // atEnd() comes first, as the values mean nothing if a read failed. The frequency arrives in
    // 16 bits and could be up to 65535, so its upper limit is needed.
    if (!in.atEnd() || !timeOfDay(m.sent_s) || !timeOfDay(m.tone.start) ||
        m.tone.frequency > maxFrequency || !std::isfinite(m.tone.duration) || m.tone.duration < 0 ||
        m.tone.duration > maxToneSeconds) {
        return std::nullopt;
    }
    return m;
}

}  // namespace

bool isPcKey(std::uint8_t key) {
    // These codes are accepted as one block, without 0; keys above it must be named below. A key
    // missing here makes decodeKeys() drop the whole message it came in.
    if (key >= 0x01 && key <= 0x53) return true;
    switch (static_cast<PcKey>(key)) {
        case PcKey::f11:
        case PcKey::f12:
        case PcKey::keypadEnter:
        case PcKey::rightCtrl:
        case PcKey::keypadDivide:
        case PcKey::rightAlt:
        case PcKey::home:
        case PcKey::up:
        case PcKey::pageUp:
        case PcKey::left:
        case PcKey::right:
        case PcKey::end:
        case PcKey::down:
        case PcKey::pageDown:
        case PcKey::insert:
        case PcKey::del:
        case PcKey::pause:
            return true;
        default:
            return false;
    }
}

bool sameCode(std::string_view a, std::string_view b) {
    // The sizes are compared first, since std::equal takes the length from `a` alone and would
    // read past a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

Bytes encode(const Hello& m) {
    Writer out(Type::hello);
    out.raw(helloMagic);
    out.u16(m.version);
    out.text(m.code.substr(0, maxCodeLength));
    out.u8(static_cast<std::uint8_t>(m.wish));
    return out.take();
}

Bytes encode(const Keys& m) {
    Writer out(Type::keys);
    // Events past the limit are left out without notice, so the caller has to send them in a later
    // message with its own `first`. An empty list gives a message that decodeKeys() refuses.
    const std::size_t count = std::min(m.events.size(), maxKeysPerMessage);
    out.u32(m.first);
    out.u8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const HostEvent& event = m.events[i];
        out.u8(event.type == HostEvent::Type::keyDown ? 0 : 1);
        out.u8(static_cast<std::uint8_t>(event.key));
        out.u8(event.repeatsAlone ? 1 : 0);
    }
    return out.take();
}

Bytes encode(const Welcome& m) {
    Writer out(Type::welcome);
    out.u16(m.version);
    out.u8(static_cast<std::uint8_t>(m.role));
    return out.take();
}

Bytes encode(const Refusal& m) {
    Writer out(Type::refusal);
    out.u8(static_cast<std::uint8_t>(m.reason));
    out.u16(m.hostVersion);
    out.text(std::string_view(m.text).substr(0, maxRefusalText));
    return out.take();
}

Bytes encode(const Rows& m) {
    Writer out(Type::rows);
    out.u32(m.keysTaken);
    std::array<std::uint8_t, rowMaskBytes> mask{};
    for (int y = 0; y < screenHeight; ++y) {
        if (m.changed.test(static_cast<std::size_t>(y)))
            mask[static_cast<std::size_t>(y / 8)] |= static_cast<std::uint8_t>(0x80 >> (y % 8));
    }
    out.raw(mask);
    // The most that zlib can need for this input; compress2() then sets `size` to what it used and
    // the buffer is cut to that.
    uLongf size = compressBound(static_cast<uLong>(m.packedXor.size()));
    Bytes compressed(size);
    compress2(compressed.data(), &size, m.packedXor.data(), static_cast<uLong>(m.packedXor.size()),
              Z_BEST_COMPRESSION);
    compressed.resize(size);
    // No length goes with it: the compressed rows run to the end of the message, so nothing may be
    // added after them.
    out.raw(compressed);
    return out.take();
}

Bytes encode(const ToneMessage& m) {
    Writer out(Type::tone);
    out.f64(m.sent_s);
    out.f64(m.tone.start);
    // A frequency out of range is pulled to the nearest limit, because decodeTone() would drop the
    // whole tone for it.
    out.u16(static_cast<std::uint16_t>(std::clamp(m.tone.frequency, 0, maxFrequency)));
    out.f64(m.tone.duration);
    return out.take();
}

Bytes encode(const Silence& m) {
    Writer out(Type::silence);
    out.f64(m.sent_s);
    return out.take();
}

Bytes encode(const KeysSeen& m) {
    Writer out(Type::keysSeen);
    out.u32(m.next);
    return out.take();
}

std::optional<JoinMessage> decodeJoinMessage(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    // An empty message reads as type 0, which no case names, so it ends in the default like any
    // unknown type.
    switch (static_cast<Type>(in.u8())) {
        case Type::hello:
            return decodeHello(in);
        case Type::keys:
            return decodeKeys(in);
        default:
            return std::nullopt;
    }
}

std::optional<ShareMessage> decodeShareMessage(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    switch (static_cast<Type>(in.u8())) {
        case Type::welcome: {
            const std::uint16_t version = in.u16();
            const std::uint8_t role = in.u8();
            // The version is passed on as it came, without comparing it to ours.
            if (!in.atEnd() || role > 1) return std::nullopt;
            return Welcome{version, static_cast<Welcome::Role>(role)};
        }
        case Type::refusal:
            return decodeRefusal(in);
        case Type::rows:
            return decodeRows(in);
        case Type::tone:
            return decodeTone(in);
        case Type::silence: {
            const double sent = in.f64();
            if (!in.atEnd() || !timeOfDay(sent)) return std::nullopt;
            return Silence{sent};
        }
        case Type::keysSeen: {
            const std::uint32_t next = in.u32();
            if (!in.atEnd()) return std::nullopt;
            return KeysSeen{next};
        }
        default:
            return std::nullopt;
    }
}

}  // namespace net
