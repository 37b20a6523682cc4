// SPDX-License-Identifier: GPL-3.0-or-later
// The config file reader: any text leaves every setting in its range, never
// stops the reading, and a file written from the result reads back as the same
// settings without a complaint.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/config_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsReport complaints;
    Settings settings;
    applyConfigText(settings, text, "fuzz.conf", complaints);

    const PlayerSettings& player = settings.player;
    if (player.display.scale < 0 || player.display.scale > maxScale) std::abort();
    if (player.sound.volume < 0 || player.sound.volume > 100) std::abort();
    if (player.input.repeat != KeyRepeat::pc && player.input.repeat != KeyRepeat::each)
        std::abort();
    // Only the file's own settings: the rest has no place in it.
    if (settings.probes != ProbeSettings{} || !player.files.dataDirectory.empty()) std::abort();

    SettingsReport again;
    Settings back;
    applyConfigText(back, configText(settings), "written.conf", again);
    if (!again.complaints.empty() || !(back == settings)) std::abort();
    return 0;
}
