// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/dom_keys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using Entry = std::pair<std::string_view, PcKey>;

// clang-format off
constexpr std::array<Entry, 104> domCodes{{
    {"Escape", PcKey::escape},
    {"Digit1", PcKey::digit1}, {"Digit2", PcKey::digit2}, {"Digit3", PcKey::digit3},
    {"Digit4", PcKey::digit4}, {"Digit5", PcKey::digit5}, {"Digit6", PcKey::digit6},
    {"Digit7", PcKey::digit7}, {"Digit8", PcKey::digit8}, {"Digit9", PcKey::digit9},
    {"Digit0", PcKey::digit0},
    {"Minus", PcKey::minus}, {"Equal", PcKey::equals}, {"Backspace", PcKey::backspace},
    {"Tab", PcKey::tab},
    {"KeyQ", PcKey::q}, {"KeyW", PcKey::w}, {"KeyE", PcKey::e}, {"KeyR", PcKey::r},
    {"KeyT", PcKey::t}, {"KeyY", PcKey::y}, {"KeyU", PcKey::u}, {"KeyI", PcKey::i},
    {"KeyO", PcKey::o}, {"KeyP", PcKey::p},
    {"BracketLeft", PcKey::leftBracket}, {"BracketRight", PcKey::rightBracket},
    {"Enter", PcKey::enter}, {"ControlLeft", PcKey::leftCtrl},
    {"KeyA", PcKey::a}, {"KeyS", PcKey::s}, {"KeyD", PcKey::d}, {"KeyF", PcKey::f},
    {"KeyG", PcKey::g}, {"KeyH", PcKey::h}, {"KeyJ", PcKey::j}, {"KeyK", PcKey::k},
    {"KeyL", PcKey::l},
    {"Semicolon", PcKey::semicolon}, {"Quote", PcKey::apostrophe},
    {"Backquote", PcKey::grave}, {"ShiftLeft", PcKey::leftShift},
    {"Backslash", PcKey::backslash},
    {"IntlBackslash", PcKey::backslash},  // the extra key of ISO keyboards
    {"KeyZ", PcKey::z}, {"KeyX", PcKey::x}, {"KeyC", PcKey::c}, {"KeyV", PcKey::v},
    {"KeyB", PcKey::b}, {"KeyN", PcKey::n}, {"KeyM", PcKey::m},
    {"Comma", PcKey::comma}, {"Period", PcKey::period}, {"Slash", PcKey::slash},
    {"ShiftRight", PcKey::rightShift}, {"NumpadMultiply", PcKey::keypadMultiply},
    {"AltLeft", PcKey::leftAlt}, {"Space", PcKey::space}, {"CapsLock", PcKey::capsLock},
    {"F1", PcKey::f1}, {"F2", PcKey::f2}, {"F3", PcKey::f3}, {"F4", PcKey::f4},
    {"F5", PcKey::f5}, {"F6", PcKey::f6}, {"F7", PcKey::f7}, {"F8", PcKey::f8},
    {"F9", PcKey::f9}, {"F10", PcKey::f10},
    {"NumLock", PcKey::numLock}, {"ScrollLock", PcKey::scrollLock},
    {"Numpad7", PcKey::keypad7}, {"Numpad8", PcKey::keypad8}, {"Numpad9", PcKey::keypad9},
    {"NumpadSubtract", PcKey::keypadMinus},
    {"Numpad4", PcKey::keypad4}, {"Numpad5", PcKey::keypad5}, {"Numpad6", PcKey::keypad6},
    {"NumpadAdd", PcKey::keypadPlus},
    {"Numpad1", PcKey::keypad1}, {"Numpad2", PcKey::keypad2}, {"Numpad3", PcKey::keypad3},
    {"Numpad0", PcKey::keypad0}, {"NumpadDecimal", PcKey::keypadPeriod},
    {"F11", PcKey::f11}, {"F12", PcKey::f12},
    {"NumpadEnter", PcKey::keypadEnter}, {"ControlRight", PcKey::rightCtrl},
    {"NumpadDivide", PcKey::keypadDivide}, {"AltRight", PcKey::rightAlt},
    {"Home", PcKey::home}, {"ArrowUp", PcKey::up}, {"PageUp", PcKey::pageUp},
    {"ArrowLeft", PcKey::left}, {"ArrowRight", PcKey::right}, {"End", PcKey::end},
    {"ArrowDown", PcKey::down}, {"PageDown", PcKey::pageDown},
    {"Insert", PcKey::insert}, {"Delete", PcKey::del},
    {"Pause", PcKey::pause},
}};
// clang-format on

constexpr std::array<PcKey, 26> letters{
    PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g, PcKey::h, PcKey::i,
    PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n, PcKey::o, PcKey::p, PcKey::q, PcKey::r,
    PcKey::s, PcKey::t, PcKey::u, PcKey::v, PcKey::w, PcKey::x, PcKey::y, PcKey::z,
};

// Searches the table instead of comparing against a range, so nothing here depends on how the
// PcKey values are numbered.
bool isLetterKey(PcKey key) {
    return std::find(letters.begin(), letters.end(), key) != letters.end();
}

}  // namespace

// The match is exact and case-sensitive, and a code outside the table, such as "F13", falls
// through to PcKey::none. Two codes may share a key, as "Backslash" and "IntlBackslash" do, so the
// mapping can't be turned round to recover the code.
PcKey pcKeyOfDomCode(std::string_view code) {
    for (const auto& [name, key] : domCodes) {
        if (name == code) return key;
    }
    return PcKey::none;
}

// The place decides first whether the typed text counts at all. On AZERTY, code "KeyQ" with key
// "a" is placed on Q, may be a letter, and becomes PcKey::a; "Semicolon" with "m" becomes
// PcKey::m. "Digit1" with "&" stays PcKey::digit1, as does any digit row key whatever it types.
HostInput domKeyInput(std::string_view code, std::string_view key) {
    const PcKey placed = pcKeyOfDomCode(code);
    // Only a key that sits where the PC has a letter or a digit row key takes its
    // letter from the layout (AZERTY's A is on the PC's Q, QWERTZ's Z on its Y);
    // the keypad, Space and the rest keep their places whatever they type.
    const bool mayBeLetter = isLetterKey(placed) || placed == PcKey::semicolon ||
                             placed == PcKey::comma || placed == PcKey::leftBracket;
    // The size is in bytes. Named keys such as "Dead" are longer than one, and so is a letter
    // outside ASCII in UTF-8, so a Cyrillic layout's "KeyA" skips this block and stays PcKey::a by
    // its place.
    if (mayBeLetter && key.size() == 1) {
        const char c = key[0];
        // The offset from 'a' is the index into the table, which must therefore stay in
        // alphabetical order: 'c' gives 2, PcKey::c.
        if (c >= 'a' && c <= 'z')
            return HostInput::keyboard(letters[static_cast<std::size_t>(c - 'a')]);
        // With Shift or Caps Lock the browser reports the capital. It gives the same key as the
        // small letter, so a press and its release still match when Shift changes between them;
        // the case itself is not passed on.
        if (c >= 'A' && c <= 'Z')
            return HostInput::keyboard(letters[static_cast<std::size_t>(c - 'A')]);
    }
    // Also reached when a letter place types a one-byte character that is no letter, such as ";"
    // on "KeyZ" in Dvorak, which stays PcKey::z. For a code the table lacks, the input is built
    // from PcKey::none even if the key types a letter.
    return HostInput::keyboard(placed);
}
