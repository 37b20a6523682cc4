/*
 * Builds an SdlSettings by overwriting its built-in defaults with whatever the environment holds
 * that parses and lies in range. One Reader carries the look-up function and the error stream
 * through the whole pass. A value it refuses leaves the field untouched, so the field's own
 * initialiser is the default the messages speak of. Unset and empty numbers and flags both count
 * as no choice and pass without a message.
 */
#include "platform/sdl/sdl_settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "12x" gives 12 with end before the x,
    // so the end test is what refuses it.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class Reader {
public:
    // Both arguments are kept as references and must outlive the reader.
    Reader(std::ostream& errors, const EnvironmentLookUp& lookUp)
        : errors_(errors), lookUp_(lookUp) {}

    void number(const char* name, int low, int high, int& value) {
        const char* text = lookUp_(name);
        if (text == nullptr || *text == '\0') return;
        const auto n = wholeNumber(text);
        if (!n || *n < low || *n > high) {
            errors_ << "velkards: " << name << "=\"" << text << "\" is not a whole number from "
                    << low << " to " << high << "; the default is used\n";
            return;
        }
        value = *n;
    }

    void flag(const char* name, bool& value) {
        const char* text = lookUp_(name);
        if (text == nullptr || *text == '\0') return;
        const std::string_view v = text;
        if (v == "0" || v == "1") {
            value = v == "1";
            return;
        }
        errors_ << "velkards: " << name << "=\"" << text
                << "\" must be 0 or 1; the default is used\n";
    }

private:
    std::ostream& errors_;
    const EnvironmentLookUp& lookUp_;
};

}  // namespace

SdlSettings settingsFromEnvironment(std::ostream& errors, const EnvironmentLookUp& lookUp) {
    SdlSettings s;
    Reader read(errors, lookUp);
    read.number("VELKARDS_SCALE", 1, maxScale, s.scale);
    read.flag("VELKARDS_ASPECT", s.aspect);
    read.number("VELKARDS_VOLUME", 0, 100, s.volume);
    read.flag("VELKARDS_FILTER", s.filter);
    read.flag("VELKARDS_FULLSCREEN", s.fullscreen);
    read.flag("VELKARDS_NO_IDLE", s.noIdle);
    if (const char* log = lookUp("VELKARDS_LATENCY_LOG")) s.latencyLog = log;
    return s;
}

SdlSettings settingsFromEnvironment(std::ostream& errors) {
    return settingsFromEnvironment(errors, [](const char* name) { return std::getenv(name); });
}
