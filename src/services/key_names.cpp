// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/key_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// Translates between text and PC keys in both directions by searching constant tables from front
// to back. A one-character name goes from keyByName to keyForCharacter, which also says whether
// Shift is needed; a longer one is put in capitals and looked up among the words. keyName goes the
// other way over the same tables, trying words, letters, digits and punctuation in that order, so
// a new row serves both directions.
struct Named {
    std::string_view name;
    PcKey key;
};

// Names here must be in capitals, because keyByName compares them with its input in capitals. A
// key listed here and among the punctuation is named by its word: keyName gives SEMICOLON, not
// ";".
constexpr Named namedKeys[] = {
    {"TAB", PcKey::tab},
    {"ENTER", PcKey::enter},
    {"ESC", PcKey::escape},
    {"SPACE", PcKey::space},
    {"BACKSPACE", PcKey::backspace},
    {"UP", PcKey::up},
    {"DOWN", PcKey::down},
    {"LEFT", PcKey::left},
    {"RIGHT", PcKey::right},
    {"HOME", PcKey::home},
    {"END", PcKey::end},
    {"PGUP", PcKey::pageUp},
    {"PGDN", PcKey::pageDown},
    {"INS", PcKey::insert},
    {"DEL", PcKey::del},
    {"F1", PcKey::f1},
    {"F2", PcKey::f2},
    {"F3", PcKey::f3},
    {"F4", PcKey::f4},
    {"F5", PcKey::f5},
    {"F6", PcKey::f6},
    {"F7", PcKey::f7},
    {"F8", PcKey::f8},
    {"F9", PcKey::f9},
    {"F10", PcKey::f10},
    {"F11", PcKey::f11},
    {"F12", PcKey::f12},
    {"KP0", PcKey::keypad0},
    {"KP1", PcKey::keypad1},
    {"KP2", PcKey::keypad2},
    {"KP3", PcKey::keypad3},
    {"KP4", PcKey::keypad4},
    {"KP5", PcKey::keypad5},
    {"KP6", PcKey::keypad6},
    {"KP7", PcKey::keypad7},
    {"KP8", PcKey::keypad8},
    {"KP9", PcKey::keypad9},
    {"KPENTER", PcKey::keypadEnter},
    {"PAUSE", PcKey::pause},
    // Words for the keys whose characters an INI file reads as its own syntax.
    {"SEMICOLON", PcKey::semicolon},
    {"EQUALS", PcKey::equals},
    {"LBRACKET", PcKey::leftBracket},
    {"RBRACKET", PcKey::rightBracket},
    {"LSHIFT", PcKey::leftShift},
    {"RSHIFT", PcKey::rightShift},
    {"LCTRL", PcKey::leftCtrl},
    {"RCTRL", PcKey::rightCtrl},
    {"LALT", PcKey::leftAlt},
    {"RALT", PcKey::rightAlt},
    {"CAPSLOCK", PcKey::capsLock},
    {"NUMLOCK", PcKey::numLock},
    {"SCROLLLOCK", PcKey::scrollLock},
    {"KPSTAR", PcKey::keypadMultiply},
    {"KPMINUS", PcKey::keypadMinus},
    {"KPPLUS", PcKey::keypadPlus},
    {"KPDOT", PcKey::keypadPeriod},
    {"KPSLASH", PcKey::keypadDivide},
};

// Punctuation of the US layout: the plain character, the shifted one, the key.
struct Punctuation {
    // Also what keyName returns for the key when no word names it.
    char plain;
    char shifted;
    PcKey key;
};

constexpr Punctuation punctuation[] = {
    {'-', '_', PcKey::minus},        {'=', '+', PcKey::equals},     {'[', '{', PcKey::leftBracket},
    {']', '}', PcKey::rightBracket}, {'\\', '|', PcKey::backslash}, {';', ':', PcKey::semicolon},
    {'\'', '"', PcKey::apostrophe},  {'`', '~', PcKey::grave},      {',', '<', PcKey::comma},
    {'.', '>', PcKey::period},       {'/', '?', PcKey::slash},
};

// The position of a character is its digit: '%' stands at 5, so it is the 5 key with Shift.
constexpr std::string_view shiftedDigits = ")!@#$%^&*(";  // over 0, 1, ..., 9

// Indexed by distance from 'A', so the order must stay alphabetical.
constexpr std::array<PcKey, 26> letterKeys{
    PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g, PcKey::h, PcKey::i,
    PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n, PcKey::o, PcKey::p, PcKey::q, PcKey::r,
    PcKey::s, PcKey::t, PcKey::u, PcKey::v, PcKey::w, PcKey::x, PcKey::y, PcKey::z,
};

// Takes 0 to 9 and relies on digit1 to digit9 having consecutive values in PcKey: 7 becomes digit1
// + 6. Zero is answered apart because the sum would land one before digit1.
PcKey digitKey(int digit) {
    if (digit == 0) return PcKey::digit0;
    return static_cast<PcKey>(static_cast<int>(PcKey::digit1) + digit - 1);
}

}  // namespace

std::optional<KeyChord> keyForCharacter(char c) {
    // The <cctype> functions are undefined for negative values, which a plain char above 127 can
    // have.
    const auto u = static_cast<unsigned char>(c);
    // Both 'q' and 'Q' give index 16 and no Shift.
    if (std::isalpha(u)) return KeyChord{letterKeys[std::toupper(u) - 'A'], false};
    if (std::isdigit(u)) return KeyChord{digitKey(c - '0'), false};
    if (c == ' ') return KeyChord{PcKey::space, false};
    if (const auto at = shiftedDigits.find(c); at != std::string_view::npos) {
        return KeyChord{digitKey(static_cast<int>(at)), true};
    }
    for (const Punctuation& p : punctuation) {
        if (c == p.plain) return KeyChord{p.key, false};
        if (c == p.shifted) return KeyChord{p.key, true};
    }
    return std::nullopt;
}

std::optional<KeyChord> keyByName(std::string_view name) {
    if (name.size() == 1) {
        if (name[0] == ' ') return std::nullopt;  // a blank is written SPACE
        return keyForCharacter(name[0]);
    }
    // An empty name also comes this way and matches no word.
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const Named& n : namedKeys) {
        if (upper == n.name) return KeyChord{n.key, false};
    }
    return std::nullopt;
}

std::optional<std::string> keyName(PcKey key) {
    if (key == PcKey::none) return std::nullopt;
    for (const Named& n : namedKeys) {
        if (n.key == key) return std::string(n.name);
    }
    for (std::size_t i = 0; i < letterKeys.size(); ++i) {
        if (letterKeys[i] == key) return std::string(1, static_cast<char>('A' + i));
    }
    for (int digit = 0; digit <= 9; ++digit) {
        if (digitKey(digit) == key) return std::string(1, static_cast<char>('0' + digit));
    }
    // Only the plain character is returned, so reading the name back with keyByName gives the same
    // key without Shift.
    for (const Punctuation& p : punctuation) {
        if (p.key == key) return std::string(1, p.plain);
    }
    return std::nullopt;
}
