// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/key_reference.h"

#include <algorithm>
#include <string_view>

namespace {

// What a pad's default key does on the game's screens, for the pads' table.
std::string_view padKeyDoes(PcKey key) {
    // The text returned points into gameKeys' static table, so it stays valid after the call.
    for (const GameKey& known : gameKeys()) {
        if (known.key == key) return known.does;
    }
    // A key the table lacks, PcKey::none among them, has no description, and its row in the pads'
    // table ends after the key columns.
    return "";
}

std::string padded(std::string text, std::size_t width) {
    // Text already at or over the width is kept whole rather than cut, which would push the later
    // columns to the right.
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace

const std::vector<GameKey>& gameKeys() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The texts also appear in the pads' table of keysHelp.
    static const std::vector<GameKey> keys{
        {PcKey::e, "player 1 up; arena editor; teleporters"},
        {PcKey::d, "player 1 down"},
        {PcKey::s, "player 1 left; starts a match"},
        {PcKey::f, "player 1 right"},
        {PcKey::tab, "player 1 fire"},
        {PcKey::keypad8, "player 2 up"},
        {PcKey::keypad5, "player 2 down"},
        {PcKey::keypad4, "player 2 left"},
        {PcKey::keypad6, "player 2 right"},
        {PcKey::keypadEnter, "player 2 fire"},
        {PcKey::p, "parameters; points to win"},
        {PcKey::i, "help pages"},
        {PcKey::x, "quits; back to the menu"},
        {PcKey::v, "speed"},
        {PcKey::g, "blade range"},
        {PcKey::t, "time limit"},
        {PcKey::a, "arena"},
        {PcKey::space, "goes on: next page, scores a hit"},
        {PcKey::escape, "leaves a match; quits"},
        {PcKey::pause, "stops the game until the next key"},
    };
    return keys;
}

std::vector<std::string> keysHelp() {
    // The key lists here are written by hand, not taken from gameKeys, so a changed key must be
    // changed in both. The last line heads the table built below: its columns start after 2 blanks
    // and are 22, 9 and 9 wide, as in the padded calls.
    std::vector<std::string> lines{
        "Keys (letters in either case):",
        "  player 1    E up, D down, S left, F right, Tab fire",
        "  player 2    keypad 8 up, 5 down, 4 left, 6 right, keypad Enter fire (or the",
        "              main row's 8 5 4 6 and Enter)",
        "  main menu   P parameters, I help pages, S start a match, E arena editor,",
        "              X or Esc quit",
        "  parameters  P points to win (1-9), V speed (1-3), G blade range, T time",
        "              limit, A arena, E teleporters (0-3), L load an arena, Space back",
        "  a match     Tab, then Enter starts a round; Space scores a hit and goes",
        "              on; Esc leaves the match",
        "  Pause       stops the game until the next key (a pad's Guide too)",
        "  Alt+Enter   full screen or back; closing the window ends the game",
        "",
        "Pads: up to two. The first plugged in is pad 1 and plays player 1, the next",
        "pad 2 and player 2 (--pad1 and --pad2 name them instead). A direction held",
        "repeats on its own. Their buttons:",
        "  CONTROL               PAD 1    PAD 2    ON THE SCREENS",
    };
    // A fresh map, so the table shows the defaults whatever the config file has changed.
    const InputMap defaults;
    // The cast needs PadControl's values to run from 0 without gaps up to padControlCount - 1.
    for (int c = 0; c < padControlCount; ++c) {
        const auto control = static_cast<PadControl>(c);
        const PcKey first = defaults.map(HostInput::padInput(0, control));
        const PcKey second = defaults.map(HostInput::padInput(1, control));
        // Drops the five characters of "pad1.", since one row serves both pads: "pad1.up" becomes
        // "up".
        std::string name(padInputName(0, control).substr(5));
        // Counts on the directions coming first in PadControl, with right the last of them. The
        // longest result, "right (d-pad, stick)", has 20 characters and still fits the column of
        // 22.
        if (control <= PadControl::right) name += " (d-pad, stick)";
        std::string line =
            "  " + padded(name, 22) + padded(pcKeyName(first), 9) + padded(pcKeyName(second), 9);
        // Pad 1's key decides the description; pad 2's is used only where pad 1 has none.
        const std::string_view does = padKeyDoes(first != PcKey::none ? first : second);
        // The directions and a play a different player's keys on each pad, so one description
        // cannot serve the row: up would read "player 1 up; ..." for pad 2 as well.
        if (control > PadControl::right && control != PadControl::a) line += does;
        // Without a description the padding of the last column would be left as trailing blanks.
        // The loop stops at the latest at the control's name.
        while (line.ends_with(' '))
            line.pop_back();
        lines.push_back(line);
    }
    // The empty string at the end sets the key map's text apart from the pads' notes.
    lines.insert(lines.end(),
                 {
                     "B and the right shoulder are player 1's S and E, so pad 2 has none. Naming",
                     "an arena (to load or save it) needs the keyboard.",
                     "",
                 });
    for (const std::string& line : keyMapHelp())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> keyMapHelp() {
    // The names are listed by hand, so a word added to the key tables has to be added here too.
    // The lines carry no comment signs of their own, since keysHelp prints them as they are.
    return {
        "The key map, the config file's [keys] section: a line INPUT = PCKEY makes",
        "the input on the left (a key of this keyboard, or a pad's control) play the",
        "emulated PC's key on the right; NONE plays nothing. A key not named is itself.",
        "Key names (any letter case): a letter, the key with that label; a digit or",
        "- = [ ] \\ ; ' ` , . /, the key at that place on a US keyboard; TAB ENTER",
        "ESC SPACE BACKSPACE UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL F1-F12",
        "KP0-KP9 KPENTER KPSTAR KPMINUS KPPLUS KPDOT KPSLASH PAUSE; SEMICOLON EQUALS",
        "LBRACKET RBRACKET for ; = [ ]; and the modifiers LSHIFT RSHIFT LCTRL RCTRL",
        "LALT RALT CAPSLOCK NUMLOCK SCROLLLOCK, which can be mapped too: a modifier",
        "mapped to another key no longer shifts (RSHIFT = KPENTER makes Right Shift",
        "player 2's fire); Alt+Enter stays the full-screen key. Pads: pad1.CONTROL or",
        "pad2.CONTROL, CONTROL one of up down left right a b x y start back guide",
        "leftshoulder rightshoulder lefttrigger righttrigger leftstick rightstick (the",
        "sticks pressed in) rightstickup rightstickdown rightstickleft rightstickright.",
    };
}
