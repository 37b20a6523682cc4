// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_keys.h"

#include <array>

namespace {

// Finds the PC key for an SDL key by two routes, its place on the keyboard or the letter on its
// label. A table built at compile time answers for the place, and hostKeyOf tries the label first
// and falls back to that table. SDL scan codes given no entry here keep PcKey's zero value, so
// that value has to be PcKey::none for them to count as no key.
constexpr std::array<PcKey, SDL_NUM_SCANCODES> makeTable() {
    std::array<PcKey, SDL_NUM_SCANCODES> t{};
    constexpr PcKey letters[26] = {
        PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g, PcKey::h, PcKey::i,
        PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n, PcKey::o, PcKey::p, PcKey::q, PcKey::r,
        PcKey::s, PcKey::t, PcKey::u, PcKey::v, PcKey::w, PcKey::x, PcKey::y, PcKey::z,
    };
    // The letters go through a list, so nothing here needs PcKey to hold them in alphabetical
    // order; only SDL's scan codes have to run from A to Z.
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = letters[i];
    // SDL counts 1-9 then 0, as the keys sit; so do the PC's scan codes.
    for (int i = 0; i < 10; ++i) {
        // Relies on PcKey having its ten digits in a row from digit1: at i = 9, SDL_SCANCODE_0
        // gets digit1 + 9.
        t[SDL_SCANCODE_1 + i] = static_cast<PcKey>(static_cast<int>(PcKey::digit1) + i);
    }
    for (int i = 0; i < 10; ++i) {
        // Needs f1 to f10 to be consecutive in PcKey; F11 and F12 are set by name and may lie
        // anywhere.
        t[SDL_SCANCODE_F1 + i] = static_cast<PcKey>(static_cast<int>(PcKey::f1) + i);
    }
    t[SDL_SCANCODE_F11] = PcKey::f11;
    t[SDL_SCANCODE_F12] = PcKey::f12;

    t[SDL_SCANCODE_ESCAPE] = PcKey::escape;
    t[SDL_SCANCODE_MINUS] = PcKey::minus;
    t[SDL_SCANCODE_EQUALS] = PcKey::equals;
    t[SDL_SCANCODE_BACKSPACE] = PcKey::backspace;
    t[SDL_SCANCODE_TAB] = PcKey::tab;
    t[SDL_SCANCODE_LEFTBRACKET] = PcKey::leftBracket;
    t[SDL_SCANCODE_RIGHTBRACKET] = PcKey::rightBracket;
    t[SDL_SCANCODE_RETURN] = PcKey::enter;
    t[SDL_SCANCODE_LCTRL] = PcKey::leftCtrl;
    t[SDL_SCANCODE_SEMICOLON] = PcKey::semicolon;
    t[SDL_SCANCODE_APOSTROPHE] = PcKey::apostrophe;
    t[SDL_SCANCODE_GRAVE] = PcKey::grave;
    t[SDL_SCANCODE_LSHIFT] = PcKey::leftShift;
    t[SDL_SCANCODE_BACKSLASH] = PcKey::backslash;
    t[SDL_SCANCODE_NONUSHASH] = PcKey::backslash;  // the same place on ISO keyboards
    t[SDL_SCANCODE_COMMA] = PcKey::comma;
    t[SDL_SCANCODE_PERIOD] = PcKey::period;
    t[SDL_SCANCODE_SLASH] = PcKey::slash;
    t[SDL_SCANCODE_RSHIFT] = PcKey::rightShift;
    t[SDL_SCANCODE_LALT] = PcKey::leftAlt;
    t[SDL_SCANCODE_SPACE] = PcKey::space;
    t[SDL_SCANCODE_CAPSLOCK] = PcKey::capsLock;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = PcKey::numLock;
    t[SDL_SCANCODE_SCROLLLOCK] = PcKey::scrollLock;

    t[SDL_SCANCODE_KP_MULTIPLY] = PcKey::keypadMultiply;
    t[SDL_SCANCODE_KP_MINUS] = PcKey::keypadMinus;
    t[SDL_SCANCODE_KP_PLUS] = PcKey::keypadPlus;
    t[SDL_SCANCODE_KP_DIVIDE] = PcKey::keypadDivide;
    t[SDL_SCANCODE_KP_ENTER] = PcKey::keypadEnter;
    t[SDL_SCANCODE_KP_PERIOD] = PcKey::keypadPeriod;
    // SDL's keypad scan codes stay the same whatever Num Lock says, so these are keypad keys in
    // either state, apart from the separate Home, arrow and other keys below.
    t[SDL_SCANCODE_KP_0] = PcKey::keypad0;
    t[SDL_SCANCODE_KP_1] = PcKey::keypad1;
    t[SDL_SCANCODE_KP_2] = PcKey::keypad2;
    t[SDL_SCANCODE_KP_3] = PcKey::keypad3;
    t[SDL_SCANCODE_KP_4] = PcKey::keypad4;
    t[SDL_SCANCODE_KP_5] = PcKey::keypad5;
    t[SDL_SCANCODE_KP_6] = PcKey::keypad6;
    t[SDL_SCANCODE_KP_7] = PcKey::keypad7;
    t[SDL_SCANCODE_KP_8] = PcKey::keypad8;
    t[SDL_SCANCODE_KP_9] = PcKey::keypad9;

    t[SDL_SCANCODE_RCTRL] = PcKey::rightCtrl;
    t[SDL_SCANCODE_RALT] = PcKey::rightAlt;
    t[SDL_SCANCODE_HOME] = PcKey::home;
    t[SDL_SCANCODE_UP] = PcKey::up;
    t[SDL_SCANCODE_PAGEUP] = PcKey::pageUp;
    t[SDL_SCANCODE_LEFT] = PcKey::left;
    t[SDL_SCANCODE_RIGHT] = PcKey::right;
    t[SDL_SCANCODE_END] = PcKey::end;
    t[SDL_SCANCODE_DOWN] = PcKey::down;
    t[SDL_SCANCODE_PAGEDOWN] = PcKey::pageDown;
    t[SDL_SCANCODE_INSERT] = PcKey::insert;
    t[SDL_SCANCODE_DELETE] = PcKey::del;
    t[SDL_SCANCODE_PAUSE] = PcKey::pause;
    return t;
}

constexpr auto table = makeTable();

constexpr std::array<PcKey, 26> letterKeys{
    PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g, PcKey::h, PcKey::i,
    PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n, PcKey::o, PcKey::p, PcKey::q, PcKey::r,
    PcKey::s, PcKey::t, PcKey::u, PcKey::v, PcKey::w, PcKey::x, PcKey::y, PcKey::z,
};

}  // namespace

PcKey pcKeyOf(SDL_Scancode scancode) {
    // Checked before the table is indexed, so a scan code out of range gives no key instead of a
    // read outside the array.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return PcKey::none;
    return table[scancode];
}

PcKey hostKeyOf(const SDL_Keysym& key) {
    // SDL's key codes for letters are the lower-case characters, even with Shift held, so the
    // index runs from 0 to 25. On a QWERTZ layout the key at SDL_SCANCODE_Y is labelled Z: its sym
    // is 122, 122 - 97 = 25, and the result is PcKey::z where the table would give PcKey::y.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return letterKeys[key.sym - SDLK_a];
    return pcKeyOf(key.scancode);
}
