// SPDX-License-Identifier: GPL-3.0-or-later
// The player's keys on the real SDL host: letters by the user's layout, every
// other key by its place, then the input map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_keys.h"

namespace {

// Both tests build their keys here; the value-initialised struct leaves the modifiers at zero, so
// only place and symbol can decide the result.
SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    return k;
}

TEST(SdlKeyboard, LettersFollowTheLayoutAndEveryOtherKeyItsPlace) {
    struct Case {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        PcKey key;
    };
    // A Latin letter in sym beats the scancode: place Q with sym a gives a. Where sym is no such
    // letter, as with & or 0x0430, the scancode decides, giving digit1 and f.
    const Case cases[] = {
        {"US A", SDL_SCANCODE_A, SDLK_a, PcKey::a},
        {"AZERTY: A where US has Q", SDL_SCANCODE_Q, SDLK_a, PcKey::a},
        {"AZERTY: Q where US has A", SDL_SCANCODE_A, SDLK_q, PcKey::q},
        {"AZERTY: M where US has ;", SDL_SCANCODE_SEMICOLON, SDLK_m, PcKey::m},
        {"QWERTZ: Z where US has Y", SDL_SCANCODE_Y, SDLK_z, PcKey::z},
        {"AZERTY: & on the 1 key is the 1 key", SDL_SCANCODE_1, SDLK_AMPERSAND, PcKey::digit1},
        {"Cyrillic letter: the key at its place", SDL_SCANCODE_F, 0x0430, PcKey::f},
        {"keypad", SDL_SCANCODE_KP_8, SDLK_KP_8, PcKey::keypad8},
        {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, PcKey::pause},
        {"no such key on a PC", SDL_SCANCODE_LGUI, SDLK_LGUI, PcKey::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostKeyOf(keysym(c.scancode, c.sym)), c.key) << c.what;
}

// The state is derived from the type, so a press and its release can't contradict themselves.
SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym = keysym(scancode, sym);
    return e;
}

TEST(SdlKeyboard, TheInputMapTurnsKeysIntoThePcsKeysAndReleasesMatchTheirPress) {
    // SDL picks its drivers when a subsystem starts, so both variables must be set before the host
    // is built; the final 1 overwrites a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlHost host({.scale = 1});
    InputMap map;
    // The map is keyed by the key after layout is applied: place Z with sym w counts as W and so
    // plays E.
    map.set(HostInput::keyboard(PcKey::w), PcKey::e);
    map.set(HostInput::keyboard(PcKey::f1), PcKey::none);
    host.setInputMap(map);
    ASSERT_TRUE(host.openDisplay());
    // W's release carries sym z and shares only its scancode with the press. Resolved afresh it
    // would come out as Z and leave E held down.
    std::vector<SDL_Event> events = {
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Z, SDLK_w),  // AZERTY's W
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_F1, SDLK_F1),
        // The layout switched while W was held: its release still lets go of E.
        keyEvent(SDL_KEYUP, SDL_SCANCODE_Z, SDLK_z),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, SDLK_PAUSE),
    };
    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // number on failure, so only 1 will do.
    for (SDL_Event& e : events)
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

    // The deadline is taken anew at each call, 10 ms ahead, so a missing event shows up as none
    // instead of hanging the test.
    const auto next = [&host] { return host.waitForEvent(host.now() + 0.01, true); };
    HostEvent e = next();
    EXPECT_EQ(e.type, HostEvent::Type::keyDown);
    EXPECT_EQ(e.key, PcKey::e);
    e = next();
    EXPECT_EQ(e.type, HostEvent::Type::keyUp) << "F1 plays nothing";
    EXPECT_EQ(e.key, PcKey::e);
    e = next();
    EXPECT_EQ(e.type, HostEvent::Type::keyDown);
    EXPECT_EQ(e.key, PcKey::pause);
    // Five events went in and three came out, F1's pair being swallowed; a fourth wait shows that
    // nothing else was made up.
    EXPECT_EQ(next().type, HostEvent::Type::none);
}

}  // namespace
