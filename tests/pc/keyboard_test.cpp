// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Drives a Keyboard with scripted presses, releases and lock states at explicit times in seconds,
// then pops its buffer and compares the keystrokes with what a PC program would read. Translation
// is checked from a table, one fresh Keyboard per row, and the later tests check the lock toggles,
// the limited buffer and key repeat. Time moves only through the arguments, so nothing sleeps:
// repeats enter the buffer when repeatUntil is called, and nextRepeat tells when the next is due.
// Infinity there means that no repeat is pending.
constexpr double never = std::numeric_limits<double>::infinity();

// What the game sees of a keystroke: a character, or 0 and a scan code.
struct Seen {
    int ascii;
    int scan;  // checked only for extended keys
};
// The scan code is 0 because drain() writes 0 for ordinary keys too, so both fields can be
// compared in every row.
constexpr Seen ch(char c) {
    return {static_cast<unsigned char>(c), 0};
}
constexpr Seen ext(int scan) {
    return {0, scan};
}

// One row means exactly one keystroke: the held modifiers must add nothing to the buffer
// themselves.
struct TranslateCase {
    PcKey key;
    // A bit set of numLockFlag and capsLockFlag, put in place with setLocks rather than by
    // pressing the lock keys.
    std::uint8_t locks;
    std::vector<PcKey> held;  // modifiers down while the key is pressed
    Seen seen;
};

// Rows are independent, so their order is free. Shift and CapsLock cancel out on letters: Z with
// both gives 'z'. Ctrl gives a letter's place in the alphabet whatever CapsLock says, so C is 3
// and Z is 26.
const std::vector<TranslateCase> translateCases = {
    // letters, Shift, CapsLock, both
    {PcKey::a, 0, {}, ch('a')},
    {PcKey::a, 0, {PcKey::leftShift}, ch('A')},
    {PcKey::z, capsLockFlag, {}, ch('Z')},
    {PcKey::z, capsLockFlag, {PcKey::rightShift}, ch('z')},
    {PcKey::e, numLockFlag | capsLockFlag, {}, ch('E')},
    // CapsLock leaves everything but letters alone
    {PcKey::digit1, capsLockFlag, {}, ch('1')},
    {PcKey::semicolon, capsLockFlag, {}, ch(';')},
    // main-row digits and the US shifted legends
    {PcKey::digit0, 0, {}, ch('0')},
    {PcKey::digit2, 0, {PcKey::leftShift}, ch('@')},
    {PcKey::digit9, 0, {PcKey::leftShift}, ch('(')},
    {PcKey::minus, 0, {PcKey::leftShift}, ch('_')},
    {PcKey::equals, 0, {}, ch('=')},
    {PcKey::leftBracket, 0, {PcKey::leftShift}, ch('{')},
    {PcKey::apostrophe, 0, {PcKey::leftShift}, ch('"')},
    {PcKey::grave, 0, {PcKey::leftShift}, ch('~')},
    {PcKey::backslash, 0, {}, ch('\\')},
    {PcKey::slash, 0, {PcKey::leftShift}, ch('?')},
    {PcKey::comma, 0, {PcKey::leftShift}, ch('<')},
    // control keys
    {PcKey::backspace, 0, {}, ch(8)},
    {PcKey::tab, 0, {}, ch(9)},
    {PcKey::tab, 0, {PcKey::leftShift}, ext(15)},
    {PcKey::enter, 0, {}, ch(13)},
    {PcKey::keypadEnter, numLockFlag, {}, ch(13)},
    {PcKey::keypadEnter, 0, {}, ch(13)},
    {PcKey::escape, 0, {}, ch(27)},
    {PcKey::space, 0, {}, ch(' ')},
    // extended keys
    {PcKey::up, 0, {}, ext(72)},
    {PcKey::down, numLockFlag, {}, ext(80)},
    {PcKey::left, 0, {}, ext(75)},
    {PcKey::right, 0, {PcKey::leftShift}, ext(77)},
    {PcKey::home, 0, {}, ext(71)},
    {PcKey::end, 0, {}, ext(79)},
    {PcKey::pageUp, 0, {}, ext(73)},
    {PcKey::pageDown, 0, {}, ext(81)},
    {PcKey::insert, 0, {}, ext(82)},
    {PcKey::del, 0, {}, ext(83)},
    {PcKey::f1, 0, {}, ext(59)},
    {PcKey::f10, 0, {}, ext(68)},
    {PcKey::f11, 0, {}, ext(133)},
    {PcKey::f12, 0, {}, ext(134)},
    // keypad with NumLock on: digits, Shift turns them back into cursor keys
    {PcKey::keypad8, numLockFlag, {}, ch('8')},
    {PcKey::keypad2, numLockFlag, {}, ch('2')},
    {PcKey::keypad4, numLockFlag, {}, ch('4')},
    {PcKey::keypad6, numLockFlag, {}, ch('6')},
    {PcKey::keypad0, numLockFlag, {}, ch('0')},
    {PcKey::keypad5, numLockFlag | capsLockFlag, {}, ch('5')},
    {PcKey::keypadPeriod, numLockFlag, {}, ch('.')},
    {PcKey::keypad8, numLockFlag, {PcKey::leftShift}, ext(72)},
    // keypad with NumLock off: cursor keys, Shift gives digits
    {PcKey::keypad7, 0, {}, ext(71)},
    {PcKey::keypad8, 0, {}, ext(72)},
    {PcKey::keypad9, 0, {}, ext(73)},
    {PcKey::keypad4, 0, {}, ext(75)},
    {PcKey::keypad5, 0, {}, ext(76)},
    {PcKey::keypad6, 0, {}, ext(77)},
    {PcKey::keypad1, 0, {}, ext(79)},
    {PcKey::keypad2, 0, {}, ext(80)},
    {PcKey::keypad3, 0, {}, ext(81)},
    {PcKey::keypad0, 0, {}, ext(82)},
    {PcKey::keypadPeriod, 0, {}, ext(83)},
    {PcKey::keypad3, 0, {PcKey::rightShift}, ch('3')},
    // the keypad's operator keys type their characters whatever NumLock says
    {PcKey::keypadDivide, 0, {}, ch('/')},
    {PcKey::keypadMultiply, 0, {}, ch('*')},
    {PcKey::keypadMinus, numLockFlag, {}, ch('-')},
    {PcKey::keypadPlus, 0, {}, ch('+')},
    // Ctrl and Alt as the BIOS has them
    {PcKey::c, 0, {PcKey::leftCtrl}, ch(3)},
    {PcKey::z, capsLockFlag, {PcKey::rightCtrl}, ch(26)},
    {PcKey::x, 0, {PcKey::leftAlt}, ext(45)},
    {PcKey::digit1, 0, {PcKey::leftAlt}, ext(120)},
    {PcKey::f1, 0, {PcKey::leftShift}, ext(84)},
};

// Empties the buffer, oldest keystroke first. An ordinary key's scan code is replaced by 0, so
// tests don't depend on it.
std::vector<Seen> drain(Keyboard& kb) {
    std::vector<Seen> out;
    while (const auto k = kb.pop())
        out.push_back({k->ascii, k->extended() ? k->scan : 0});
    return out;
}

std::string describe(const TranslateCase& c) {
    std::string s = "key 0x" + std::to_string(static_cast<int>(c.key)) + " locks " +
                    std::to_string(c.locks) + " held";
    for (PcKey h : c.held)
        s += " " + std::to_string(static_cast<int>(h));
    return s;
}

TEST(Keyboard, KeysBecomeTheCharactersAndCodesOfAPc) {
    for (const TranslateCase& c : translateCases) {
        Keyboard kb;
        kb.setLocks(c.locks);
        // The modifiers go down first and stay down, since the key is translated with the shift
        // state at its press.
        for (PcKey h : c.held)
            kb.press(h, 0);
        kb.press(c.key, 0);
        const std::vector<Seen> got = drain(kb);
        // Must be an ASSERT: with an empty result, got[0] below would read past the end. It also
        // ends the whole test at the first such row.
        ASSERT_EQ(got.size(), 1u) << describe(c);
        EXPECT_EQ(got[0].ascii, c.seen.ascii) << describe(c);
        EXPECT_EQ(got[0].scan, c.seen.scan) << describe(c);
    }
}

TEST(Keyboard, ExtendedKeysCarryCodeZero) {
    Keyboard kb;
    kb.press(PcKey::up, 0);
    kb.press(PcKey::q, 0);
    const auto up = kb.pop();
    const auto q = kb.pop();
    // Both pops must have given a key before either is dereferenced.
    ASSERT_TRUE(up && q);
    EXPECT_TRUE(up->extended());
    EXPECT_FALSE(q->extended());
}

TEST(Keyboard, LockKeysToggleTheirBitAndNeverReachTheBuffer) {
    Keyboard kb;
    kb.setLocks(numLockFlag | capsLockFlag);
    // Starting with both locks on, this leaves only CapsLock. The keypad 8 that follows is
    // therefore a cursor key, and the A typed after CapsLock goes off is lower case.
    kb.press(PcKey::numLock, 0);
    kb.release(PcKey::numLock, 0);
    EXPECT_EQ(kb.locks(), capsLockFlag);
    kb.press(PcKey::keypad8, 0);
    kb.release(PcKey::keypad8, 0);
    kb.press(PcKey::capsLock, 0);
    kb.release(PcKey::capsLock, 0);
    EXPECT_EQ(kb.locks(), 0);
    kb.press(PcKey::a, 0);
    kb.press(PcKey::numLock, 0);
    EXPECT_EQ(kb.locks(), numLockFlag);
    kb.press(PcKey::numLock, 0.2);  // still held: host auto-repeat, no second toggle
    EXPECT_EQ(kb.locks(), numLockFlag);

    // Two keystrokes from six presses: the four lock presses leave none. Scan code 72 shows that
    // keypad 8 was translated with NumLock already off.
    const std::vector<Seen> got = drain(kb);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].scan, 72);
    EXPECT_EQ(got[1].ascii, 'a');
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
    Keyboard kb;
    const std::string typed = "abcdefghijklmnopqrst";
    const PcKey keys[] = {PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g,
                          PcKey::h, PcKey::i, PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n,
                          PcKey::o, PcKey::p, PcKey::q, PcKey::r, PcKey::s, PcKey::t};
    for (PcKey k : keys) {
        kb.press(k, 0);
        // Released at once, so that no key is left repeating and only the 20 presses compete for
        // room.
        kb.release(k, 0);
    }
    EXPECT_EQ(kb.size(), Keyboard::capacity);
    std::string got;
    for (const Seen& s : drain(kb))
        got += static_cast<char>(s.ascii);
    // The oldest keys are kept: "a" to "o" stay, and "p" to "t", which found the buffer full, are
    // lost.
    EXPECT_EQ(got, typed.substr(0, 15));

    // Once there is room again, keys are taken.
    kb.press(PcKey::z, 1);
    EXPECT_EQ(drain(kb).size(), 1u);
}

// Runs through all 256 codes, including any that name no key, under four lock states and five sets
// of modifiers. A press may give no keystroke or one, never two, and a keystroke may not have both
// its character and its scan code 0.
TEST(Keyboard, EveryKeyWithEveryShiftStateIsSafe) {
    const std::uint8_t lockStates[] = {0, numLockFlag, capsLockFlag, numLockFlag | capsLockFlag};
    const std::vector<std::vector<PcKey>> shiftStates = {
        {},
        {PcKey::leftShift},
        {PcKey::leftCtrl},
        {PcKey::rightAlt},
        {PcKey::leftCtrl, PcKey::leftAlt, PcKey::rightShift}};
    for (std::uint8_t locks : lockStates) {
        for (const auto& held : shiftStates) {
            for (int code = 0; code < 256; ++code) {
                Keyboard kb;
                kb.setLocks(locks);
                for (PcKey h : held)
                    kb.press(h, 0);
                // When the code is one of the modifiers already held, this is a second press of a
                // held key.
                kb.press(static_cast<PcKey>(code), 0);
                if (const auto k = kb.pop()) {
                    EXPECT_TRUE(k->ascii != 0 || k->scan != 0) << code;
                }
                EXPECT_TRUE(kb.empty()) << code;
            }
        }
    }
}

// Typematic: keys held from time 0, the times at which keystrokes arrive.
std::vector<double> arrivalTimes(Keyboard& kb, double until) {
    std::vector<double> times;
    // Steps from one due time to the next, so each keystroke is recorded with its own time. It
    // ends when nothing repeats, as infinity is beyond any finite limit, and it relies on
    // repeatUntil(t) moving nextRepeat past t.
    for (double t = kb.nextRepeat(); t <= until; t = kb.nextRepeat()) {
        kb.repeatUntil(t);
        while (kb.pop())
            times.push_back(t);
    }
    return times;
}

TEST(Keyboard, HeldKeyRepeatsAfterHalfASecondThenAbout11ASecond) {
    Keyboard kb;
    kb.press(PcKey::d, 10.0);
    ASSERT_TRUE(kb.pop());
    // One millisecond before the first repeat is due, to show that the delay runs from the press
    // at 10.0 and not from 0.
    kb.repeatUntil(10.499);
    EXPECT_TRUE(kb.empty());
    EXPECT_DOUBLE_EQ(kb.nextRepeat(), 10.5);

    const std::vector<double> times = arrivalTimes(kb, 12.5);
    ASSERT_EQ(times.size(), 22u);  // 2 s of repeating at 10.9 a second, plus the first
    EXPECT_DOUBLE_EQ(times.front(), 10.5);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i] - times[i - 1], 1 / 10.9, 1e-9);
    }
}

TEST(Keyboard, RepeatsDueTogetherAllArrive) {
    Keyboard kb;
    kb.press(PcKey::e, 0);
    kb.pop();
    // Due by then are the repeats at 0.5 and at one, two and three periods later, so four. The
    // extra 0.01 absorbs rounding and is far shorter than a period.
    kb.repeatUntil(0.5 + 3 * typematicPeriod + 0.01);
    EXPECT_EQ(kb.size(), 4u);
}

TEST(Keyboard, OnlyTheLastPressedKeyRepeatsAndReleaseStopsIt) {
    Keyboard kb;
    kb.press(PcKey::e, 0);
    kb.press(PcKey::f, 0.3);
    // Removes the two presses, so that the loop below sees repeats alone.
    drain(kb);
    // F's own half second, counted from 0.3; E's repeat, due at 0.5, is gone.
    EXPECT_DOUBLE_EQ(kb.nextRepeat(), 0.8);
    kb.repeatUntil(1.0);
    for (const Seen& s : drain(kb))
        EXPECT_EQ(s.ascii, 'f');

    // Letting go of F stops the repeat; E, still held, does not start again.
    kb.release(PcKey::f, 1.0);
    EXPECT_EQ(kb.nextRepeat(), never);
    kb.repeatUntil(5.0);
    EXPECT_TRUE(kb.empty());

    // Releasing a key that is not repeating changes nothing.
    kb.press(PcKey::s, 6.0);
    // E is still down from the start of the test, so this is a real release, yet S keeps its time
    // of 6.5.
    kb.release(PcKey::e, 6.1);
    EXPECT_DOUBLE_EQ(kb.nextRepeat(), 6.5);
}

// A host's own auto-repeat may report a held key again. Such presses neither type nor move the
// repeat, which stays at 0.5 instead of 0.8 or 0.9.
TEST(Keyboard, SecondPressOfAHeldKeyIsIgnored) {
    Keyboard kb;
    kb.press(PcKey::e, 0);
    kb.press(PcKey::e, 0.3);
    kb.press(PcKey::e, 0.4);
    EXPECT_EQ(kb.size(), 1u);
    EXPECT_DOUBLE_EQ(kb.nextRepeat(), 0.5);  // the repeat is not restarted either
}

TEST(Keyboard, ShiftAndLockKeysNeverRepeat) {
    Keyboard kb;
    // The keys are not released between rounds, so each is also checked with the earlier ones
    // still down.
    for (PcKey k : {PcKey::leftShift, PcKey::capsLock, PcKey::leftCtrl}) {
        kb.press(k, 0);
        EXPECT_EQ(kb.nextRepeat(), never);
    }
    kb.repeatUntil(10);
    EXPECT_TRUE(kb.empty());
}

TEST(Keyboard, PressingShiftTakesTheRepeatOverAsOnAnAtKeyboard) {
    Keyboard kb;
    kb.press(PcKey::a, 0);
    kb.repeatUntil(0.6);
    // Clears the press and the repeats up to 0.6; anything found later would be a repeat that
    // Shift failed to stop.
    drain(kb);
    kb.press(PcKey::leftShift, 0.6);
    EXPECT_EQ(kb.nextRepeat(), never);
    kb.repeatUntil(2);
    EXPECT_TRUE(kb.empty());
}

// A is pressed at 0.1 under Shift and gives 'A'. Its repeat at 0.6 comes after Shift is up and
// gives 'a', so the character is worked out anew for each repeat, and releasing Shift does not end
// A's repeat.
TEST(Keyboard, RepeatsFollowTheShiftStateOfTheirMoment) {
    Keyboard kb;
    kb.press(PcKey::leftShift, 0);
    kb.press(PcKey::a, 0.1);
    kb.release(PcKey::leftShift, 0.2);
    kb.repeatUntil(0.6);
    const std::vector<Seen> got = drain(kb);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].ascii, 'A');
    EXPECT_EQ(got[1].ascii, 'a');
}

// The characters of every keystroke due up to `until`, in the order they came.
std::string typedUntil(Keyboard& kb, double until) {
    // Advances the repeats and empties the buffer, so successive calls give only what is new since
    // the last one. An extended key would show up as a zero character.
    kb.repeatUntil(until);
    std::string typed;
    for (const Seen& s : drain(kb))
        typed += static_cast<char>(s.ascii);
    return typed;
}

TEST(Keyboard, EachHeldKeyRepeatsOnItsOwnWhenAskedTo) {
    Keyboard kb;
    kb.setRepeat(KeyRepeat::each);
    kb.press(PcKey::e, 0);
    kb.press(PcKey::leftShift, 0.1);  // neither repeats nor stops E
    kb.release(PcKey::leftShift, 0.15);
    kb.press(PcKey::f, 0.2);
    EXPECT_EQ(typedUntil(kb, 0.2), "ef");
    // With several keys repeating, nextRepeat gives the earliest: E at 0.5, before F at 0.7.
    EXPECT_DOUBLE_EQ(kb.nextRepeat(), 0.5);
    // E from 0.5, F from 0.7, each at its own 10.9 a second, in time order.
    EXPECT_EQ(typedUntil(kb, 0.5 + 3 * typematicPeriod + 0.01), "eeefe");
    // E's repeats due since the last call, at about 0.87 and 0.96, were not collected yet; the
    // release must drop those as well for the next check to hold.
    kb.release(PcKey::e, 1.0);
    EXPECT_EQ(typedUntil(kb, 2.0).find('e'), std::string::npos) << "released: E stops";
    EXPECT_NE(typedUntil(kb, 3.0).find('f'), std::string::npos) << "F goes on";
}

TEST(Keyboard, AKeyThatRepeatsAloneNeitherTakesNorLosesThePcsRepeat) {
    Keyboard kb;                  // the PC's repeat
    // The third argument makes this one key repeat by itself while the keyboard stays in its
    // default mode.
    kb.press(PcKey::e, 0, true);  // a pad's direction
    kb.press(PcKey::k, 0.1);
    kb.press(PcKey::j, 0.2);  // takes the typematic from K, not from E
    EXPECT_EQ(typedUntil(kb, 0.2), "ekj");
    // By 0.75 E has repeated at 0.5, 0.59 and 0.68, and J at 0.7. K would have been due at 0.6,
    // but J's press ended its repeat.
    const std::string typed = typedUntil(kb, 0.75);
    EXPECT_EQ(typed, "eeej") << "E from 0.5 on its own, J at 0.7; K no more";
    kb.release(PcKey::e, 0.8);
    EXPECT_EQ(typedUntil(kb, 1.5).find('e'), std::string::npos);
}

}  // namespace
