// SPDX-License-Identifier: GPL-3.0-or-later
// The script runner's parser: any text either parses into commands the runner
// can carry out, or is refused with the line of its first fault.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "services/script.h"

// Hands the input bytes to parseScript once and aborts, which the fuzzer reports as a crash, if
// the result breaks a rule. A refusal must carry a message and a line that lies inside the text,
// and nothing else is then checked. An accepted script must have a start time within one day,
// commands in line order, and usable arguments for the kinds that take them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedScript parsed = parseScript(text);

    // Counts from 1, so a text with one newline has 2 lines even when nothing follows it.
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (parsed.error) {
        if (parsed.error->line < 1 || parsed.error->line > lines) std::abort();
        if (parsed.error->message.empty()) std::abort();
        return 0;
    }

    const Script& script = parsed.script;
    if (!(script.startTime >= 0 && script.startTime < 86400)) std::abort();
    int previousLine = 0;
    for (const ScriptCommand& command : script.commands) {
        // Equal line numbers pass; only a step back, or a line past the end of the text, aborts.
        if (command.line < previousLine || command.line > lines) std::abort();
        previousLine = command.line;
        using Kind = ScriptCommand::Kind;
        switch (command.kind) {
            case Kind::key:
            case Kind::down:
            case Kind::up:
                if (command.key.key == PcKey::none) std::abort();
                break;
            case Kind::wait:
                if (!std::isfinite(command.seconds) || command.seconds < 0) std::abort();
                break;
            case Kind::ticks:
                if (command.ticks < 0) std::abort();
                break;
            case Kind::shot:
                if (command.file.empty()) std::abort();
                break;
            case Kind::text:
            case Kind::arena:
            case Kind::quit:
                break;
            default:
                std::abort();
        }
    }
    return 0;
}
