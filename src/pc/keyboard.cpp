// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/keyboard.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint8_t scrollLockFlag = 0x10;

constexpr std::uint8_t code(PcKey key) {
    return static_cast<std::uint8_t>(key);
}

// The scan code the BIOS reports: grey keys share their code with the keypad.
constexpr std::uint8_t scanOf(PcKey key) {
    return code(key) & 0x7F;
}

bool isModifier(PcKey key) {
    switch (key) {
        case PcKey::leftShift:
        case PcKey::rightShift:
        case PcKey::leftCtrl:
        case PcKey::rightCtrl:
        case PcKey::leftAlt:
        case PcKey::rightAlt:
        case PcKey::numLock:
        case PcKey::capsLock:
        case PcKey::scrollLock:
            return true;
        default:
            return false;
    }
}

bool isLetter(PcKey key) {
    const std::uint8_t c = code(key);
    return (c >= code(PcKey::q) && c <= code(PcKey::p)) ||
           (c >= code(PcKey::a) && c <= code(PcKey::l)) ||
           (c >= code(PcKey::z) && c <= code(PcKey::m));
}

// The US legends of the typing keys: unshifted and shifted character.
struct Legend {
    char plain = 0;
    char shifted = 0;
};

constexpr std::array<Legend, 0x3A> legends = [] {
    std::array<Legend, 0x3A> t{};
    const char* plainRow1 = "1234567890-=";
    const char* shiftRow1 = "!@#$%^&*()_+";
    for (int i = 0; i < 12; ++i)
        t[0x02 + i] = {plainRow1[i], shiftRow1[i]};
    const char* plainRow2 = "qwertyuiop[]";
    const char* shiftRow2 = "QWERTYUIOP{}";
    for (int i = 0; i < 12; ++i)
        t[0x10 + i] = {plainRow2[i], shiftRow2[i]};
    const char* plainRow3 = "asdfghjkl;'`";
    const char* shiftRow3 = "ASDFGHJKL:\"~";
    for (int i = 0; i < 12; ++i)
        t[0x1E + i] = {plainRow3[i], shiftRow3[i]};
    t[0x2B] = {'\\', '|'};
    const char* plainRow4 = "zxcvbnm,./";
    const char* shiftRow4 = "ZXCVBNM<>?";
    for (int i = 0; i < 10; ++i)
        t[0x2C + i] = {plainRow4[i], shiftRow4[i]};
    t[0x37] = {'*', '*'};
    t[0x39] = {' ', ' '};
    return t;
}();

// Keypad keys that are digits under NumLock and cursor keys without it.
std::optional<char> keypadDigit(PcKey key) {
    switch (key) {
        case PcKey::keypad7:
            return '7';
        case PcKey::keypad8:
            return '8';
        case PcKey::keypad9:
            return '9';
        case PcKey::keypad4:
            return '4';
        case PcKey::keypad5:
            return '5';
        case PcKey::keypad6:
            return '6';
        case PcKey::keypad1:
            return '1';
        case PcKey::keypad2:
            return '2';
        case PcKey::keypad3:
            return '3';
        case PcKey::keypad0:
            return '0';
        case PcKey::keypadPeriod:
            return '.';
        default:
            return std::nullopt;
    }
}

// Cursor keys as they reach the buffer: (0, their scan code), whether grey or on
// the keypad with NumLock off.
std::optional<std::uint8_t> cursorScan(PcKey key) {
    switch (key) {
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
            return scanOf(key);
        default:
            return std::nullopt;
    }
}

// Ctrl with a cursor key, as the AT BIOS reports it.
std::optional<std::uint8_t> ctrlCursorScan(std::uint8_t scan) {
    switch (scan) {
        case 0x4B:
            return 115;  // left
        case 0x4D:
            return 116;  // right
        case 0x4F:
            return 117;  // end
        case 0x51:
            return 118;  // page down
        case 0x47:
            return 119;  // home
        case 0x49:
            return 132;  // page up
        default:
            return std::nullopt;
    }
}

// Function keys: plain, Shift, Ctrl and Alt give four separate code ranges.
std::optional<std::uint8_t> functionScan(PcKey key, bool shift, bool ctrl, bool alt) {
    const std::uint8_t c = code(key);
    if (c >= code(PcKey::f1) && c <= code(PcKey::f10)) {
        const int i = c - code(PcKey::f1);
        if (alt) return static_cast<std::uint8_t>(104 + i);
        if (ctrl) return static_cast<std::uint8_t>(94 + i);
        if (shift) return static_cast<std::uint8_t>(84 + i);
        return c;
    }
    if (key == PcKey::f11 || key == PcKey::f12) {
        const int i = key == PcKey::f11 ? 0 : 1;
        if (alt) return static_cast<std::uint8_t>(139 + i);
        if (ctrl) return static_cast<std::uint8_t>(137 + i);
        if (shift) return static_cast<std::uint8_t>(135 + i);
        return static_cast<std::uint8_t>(133 + i);
    }
    return std::nullopt;
}

Keystroke ascii(char c, PcKey key) {
    return {static_cast<std::uint8_t>(c), scanOf(key)};
}
Keystroke extendedKey(std::uint8_t scan) {
    return {0, scan};
}

}  // namespace

void Keyboard::press(PcKey key, double now, bool repeatsAlone) {
    if (key == PcKey::none) return;
    if (held_[code(key)]) return;  // the host's own auto-repeat
    held_[code(key)] = true;

    if (repeatsAlone || mode_ == KeyRepeat::each) {
        // Shift and the locks give nothing to repeat, and here take nothing over.
        if (!isModifier(key)) ownRepeats_.push_back({key, now + typematicDelay});
    } else {
        // Like the AT keyboard, the key pressed last takes over the repeat, even
        // a shift or lock key, which repeats without giving anything.
        repeating_ = key;
        repeatAt_ = now + typematicDelay;
    }

    switch (key) {
        case PcKey::numLock:
            locks_ ^= numLockFlag;
            return;
        case PcKey::capsLock:
            locks_ ^= capsLockFlag;
            return;
        case PcKey::scrollLock:
            locks_ ^= scrollLockFlag;
            return;
        default:
            break;
    }
    if (isModifier(key)) return;
    if (const auto k = translate(key)) push(*k);
}

void Keyboard::release(PcKey key, double /*now*/) {
    if (key == PcKey::none) return;
    held_[code(key)] = false;
    if (repeating_ == key) repeating_ = PcKey::none;
    std::erase_if(ownRepeats_, [key](const OwnRepeat& r) { return r.key == key; });
}

double Keyboard::nextRepeat() const {
    double next = std::numeric_limits<double>::infinity();
    if (repeating_ != PcKey::none && !isModifier(repeating_)) next = repeatAt_;
    for (const OwnRepeat& r : ownRepeats_)
        next = std::min(next, r.at);
    return next;
}

// Every repeat due, in the order they fell due: the typematic first, then the
// keys repeating on their own in the order they were pressed.
void Keyboard::repeatUntil(double now) {
    for (;;) {
        double* due = nullptr;
        PcKey key = PcKey::none;
        if (repeating_ != PcKey::none && !isModifier(repeating_) && repeatAt_ <= now) {
            due = &repeatAt_;
            key = repeating_;
        }
        for (OwnRepeat& r : ownRepeats_) {
            if (r.at <= now && (due == nullptr || r.at < *due)) {
                due = &r.at;
                key = r.key;
            }
        }
        if (due == nullptr) return;
        if (const auto k = translate(key)) push(*k);
        *due += typematicPeriod;
    }
}

std::optional<Keystroke> Keyboard::translate(PcKey key) const {
    if (key == PcKey::none || isModifier(key)) return std::nullopt;

    const bool shift = held_[code(PcKey::leftShift)] || held_[code(PcKey::rightShift)];
    const bool ctrl = held_[code(PcKey::leftCtrl)] || held_[code(PcKey::rightCtrl)];
    const bool alt = held_[code(PcKey::leftAlt)] || held_[code(PcKey::rightAlt)];
    const bool numLock = (locks_ & numLockFlag) != 0;
    const bool capsLock = (locks_ & capsLockFlag) != 0;

    if (const auto f = functionScan(key, shift, ctrl, alt)) return extendedKey(*f);

    // The keypad: digits when NumLock and Shift disagree, cursor keys otherwise.
    if (const auto digit = keypadDigit(key)) {
        if (alt || ctrl) {
            if (const auto c = ctrl ? ctrlCursorScan(scanOf(key)) : std::nullopt) {
                return extendedKey(*c);
            }
            return std::nullopt;
        }
        if (numLock != shift) return ascii(*digit, key);
        return extendedKey(scanOf(key));
    }
    if (const auto scan = cursorScan(key)) {
        if (alt) return std::nullopt;
        if (ctrl) {
            if (const auto c = ctrlCursorScan(*scan)) return extendedKey(*c);
            return std::nullopt;
        }
        return extendedKey(*scan);
    }

    switch (key) {
        case PcKey::escape:
            return ascii(27, key);
        case PcKey::backspace:
            return ascii(ctrl ? 127 : 8, key);
        case PcKey::tab:
            if (alt || ctrl) return std::nullopt;
            return shift ? extendedKey(15) : ascii(9, key);
        case PcKey::enter:
        case PcKey::keypadEnter:
            if (alt) return std::nullopt;
            return ascii(ctrl ? 10 : 13, key);
        case PcKey::keypadDivide:
            if (alt || ctrl) return std::nullopt;
            return ascii('/', key);
        case PcKey::keypadMinus:
            if (alt || ctrl) return std::nullopt;
            return ascii('-', key);
        case PcKey::keypadPlus:
            if (alt || ctrl) return std::nullopt;
            return ascii('+', key);
        default:
            break;
    }

    if (code(key) >= legends.size()) return std::nullopt;
    const Legend legend = legends[code(key)];
    if (legend.plain == 0) return std::nullopt;

    if (alt) {
        // Alt with a letter gives its scan code; with a main-row digit, - or =,
        // codes 120-131.
        if (isLetter(key)) return extendedKey(scanOf(key));
        if (code(key) >= code(PcKey::digit1) && code(key) <= code(PcKey::equals)) {
            return extendedKey(static_cast<std::uint8_t>(120 + code(key) - code(PcKey::digit1)));
        }
        return std::nullopt;
    }
    if (ctrl) {
        if (isLetter(key)) return ascii(static_cast<char>(legend.plain - 'a' + 1), key);
        switch (key) {
            case PcKey::leftBracket:
                return ascii(27, key);
            case PcKey::backslash:
                return ascii(28, key);
            case PcKey::rightBracket:
                return ascii(29, key);
            case PcKey::digit6:
                return ascii(30, key);
            case PcKey::minus:
                return ascii(31, key);
            case PcKey::digit2:
                return extendedKey(3);
            case PcKey::space:
                return ascii(' ', key);
            default:
                return std::nullopt;
        }
    }

    // CapsLock turns letters round the way Shift does; together they cancel.
    const bool upper = isLetter(key) ? shift != capsLock : shift;
    return ascii(upper ? legend.shifted : legend.plain, key);
}

std::optional<Keystroke> Keyboard::pop() {
    if (count_ == 0) return std::nullopt;
    const Keystroke k = buffer_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return k;
}

void Keyboard::push(Keystroke k) {
    if (count_ == capacity) return;  // the BIOS beeps; we just drop it
    buffer_[(head_ + count_) % capacity] = k;
    ++count_;
}
