// SPDX-License-Identifier: GPL-3.0-or-later
// The config file reader: any text leaves every setting in its range, never
// stops the reading, and a file written from the result reads back as the same
// settings without a complaint.
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "services/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::ostringstream complaints;
    Settings settings;
    applyConfigText(settings, text, "fuzz.conf", SettingsReport{complaints});

    if (settings.scale < 0 || settings.scale > maxScale) std::abort();
    if (settings.volume < 0 || settings.volume > 100) std::abort();
    if (settings.repeat != KeyRepeat::pc && settings.repeat != KeyRepeat::each) std::abort();
    // Only the file's own settings: the rest has no place in it.
    if (settings.noIdle || !settings.latencyLog.empty() || !settings.dataDirectory.empty())
        std::abort();

    std::ostringstream again;
    Settings back;
    applyConfigText(back, configText(settings), "written.conf", SettingsReport{again});
    if (!again.str().empty() || !(back == settings)) std::abort();
    return 0;
}
