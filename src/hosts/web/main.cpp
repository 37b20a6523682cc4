// SPDX-License-Identifier: GPL-3.0-or-later
// The game in a browser page: the arena folder mounted over the page's storage
// (the host keeps the game's files there), and the page's events handed to the
// host.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game.h"
#include "hosts/web/arena_upload.h"
#include "hosts/web/page_messages.h"
#include "hosts/web/web_file_system.h"
#include "hosts/web/web_host.h"
#include "opponent/computer_players.h"
#include "services/config_text.h"
#include "services/game_start.h"
#include "services/settings.h"

extern "C" {
// Mounts the page's storage over `folder` and fills it; the sample arenas in
// `samples` are copied in on the first visit. 0 when the storage cannot be used.
int velkards_mount_storage(const char* folder, const char* samples);
// The game has ended with `status`; returns once the player asks for another.
void velkards_game_over(int status);
// The page address's settings ("volume=40&repeat=each"); the caller frees it.
char* velkards_page_settings();
// What the player put in the page's settings box: a config file's text, as the
// desktop game reads it; the caller frees it.
char* velkards_page_config();
void velkards_page_says(const char* text);
void velkards_set_aspect(int on);
}

namespace {

constexpr const char* sampleFolder = "/samples";

// The page's handlers reach the host through these; the game runs on the same
// thread, so they only ever run while it waits.
WebHost* host = nullptr;
Game* game = nullptr;
std::array<char, 256> textBuffer{};
std::string answer;
int audioSampleRate = 0;  // once the page may sound: every game after that sounds

// Settings as the desktop's config file has them (the page's settings box or
// the address's key map), read by the desktop's own reader. Its complaints go
// to `messages`, each naming where (with the line when `numbered`) and what.
void applyPageConfig(Settings& settings, const std::string& text, std::string_view where,
                     bool numbered, std::vector<SettingsMessage>& messages) {
    SettingsReport report;
    applyConfigText(settings, text, where, report);
    for (const SettingsComplaint& complaint : report.complaints) {
        std::string line = complaint.where;
        if (numbered && complaint.line > 0) line += ":" + std::to_string(complaint.line);
        messages.push_back({numbered ? complaint.line : 0, line + ": " + complaint.what});
    }
}

std::string takeText(char* given) {
    std::string text = given != nullptr ? given : "";
    std::free(given);
    return text;
}

// The settings a page can have: first the settings box's, then the address's,
// with the desktop's names and values (?volume=40&filter=off&repeat=each&aspect=on,
// keys=W:E,pad1.up:E for the key map, opponent=normal for the computer to play
// player 2, with opponent_side=1 or both). Window size, full screen and data
// folder belong to the desktop and are not read from the address.
Settings pageSettings(bool& aspectGiven) {
    Settings settings;
    std::vector<SettingsMessage> messages;
    applyPageConfig(settings, takeText(velkards_page_config()), "settings box", true, messages);
    aspectGiven = settings.player.display.aspect != DisplaySettings{}.aspect;
    const std::string query = takeText(velkards_page_settings());
    for (std::size_t start = 0; start < query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "on" : pair.substr(equals + 1);
        // The page's own.
        if (name.empty() || name == "clock" || name == "touch" || name == "pads" ||
            name == "offline") {
            continue;
        }
        if (name == "keys") {
            // INPUT:PCKEY,INPUT:PCKEY: the config file's [keys] lines.
            std::string lines = "[keys]\n";
            for (const char c : value)
                lines += c == ','   ? std::string("\n")
                         : c == ':' ? std::string(" = ")
                                    : std::string(1, c);
            applyPageConfig(settings, lines, "keys in the address", false, messages);
            continue;
        }
        const SettingOption* option = nullptr;
        for (const std::string_view section : {"display", "sound", "input", "players"}) {
            if (const SettingOption* o = findSetting(section, name); o != nullptr) option = o;
        }
        if (option == nullptr || option->name == "scale" || option->name == "fullscreen") {
            messages.push_back({0, "The page has no setting \"" + name + "\"."});
            continue;
        }
        if (const Result<void> applied = applySetting(settings, *option, value); !applied) {
            messages.push_back({0, addressComplaint(name, value, applied.error())});
        }
        if (option->name == "aspect") aspectGiven = true;
    }
    if (!messages.empty()) velkards_page_says(pageMessageText(std::move(messages)).c_str());
    return settings;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* velkards_text_buffer() {
    return textBuffer.data();
}

// The text buffer holds the event's code, a NUL, its key, a NUL.
EMSCRIPTEN_KEEPALIVE void velkards_key(int down) {
    if (host == nullptr) return;
    textBuffer.back() = '\0';
    const std::string code(textBuffer.data());
    const std::string key(textBuffer.data() + std::min(code.size() + 1, textBuffer.size() - 1));
    host->domKey(code, key, down != 0);
}

EMSCRIPTEN_KEEPALIVE void velkards_focus_lost() {
    if (host != nullptr) host->releaseAllKeys();
}

EMSCRIPTEN_KEEPALIVE void velkards_page_hidden() {
    if (host != nullptr && game != nullptr) host->pageHidden(game->pc.paused());
}

EMSCRIPTEN_KEEPALIVE void velkards_audio_start(int sampleRate) {
    audioSampleRate = sampleRate;
    if (host != nullptr) host->startAudio(sampleRate);
}

// A control of an on-screen pad: `control` as PadControl numbers it.
EMSCRIPTEN_KEEPALIVE void velkards_touch_pad(int pad, int control, int down) {
    if (host == nullptr || control < 0 || control >= padControlCount) return;
    host->touchPad(pad, static_cast<PadControl>(control), down != 0);
}

EMSCRIPTEN_KEEPALIVE const float* velkards_audio_render(int count) {
    return host != nullptr ? host->renderAudio(count) : nullptr;
}

EMSCRIPTEN_KEEPALIVE int velkards_audio_may_rest() {
    return host == nullptr || host->audioMayRest() ? 1 : 0;
}

// The text buffer holds the upload's name, a NUL, the file holding its bytes.
// The answer is "+" and the name to keep it under, or "-" and why it is refused.
EMSCRIPTEN_KEEPALIVE const char* velkards_check_upload() {
    textBuffer.back() = '\0';
    const std::string name(textBuffer.data());
    const std::string file(textBuffer.data() + std::min(name.size() + 1, textBuffer.size() - 1));
    const UploadVerdict verdict = checkUploadedArena(name, file);
    answer = verdict.accepted ? "+" + verdict.storedName : "-" + verdict.message;
    return answer.c_str();
}

}  // extern "C"

namespace {

// One game, from its start to the player's leaving it.
int playGame(const PlayerSettings& player) {
    WebHost webHost{player.input.keys, player.sound};
    if (audioSampleRate != 0) webHost.startAudio(audioSampleRate);
    host = &webHost;

    GameSetup setup{.repeat = player.input.repeat};
    // The computer player, when the page asks for one, beside the page's own
    // keys; when a person takes its side back the page's status line says so.
    setup.besides = computer::computerPlayers(
        player.players.opponent, player.players.opponentSide,
        static_cast<std::uint32_t>(webHost.now() * 1000),
        [](std::string_view line) { velkards_page_says((std::string(line) + ".").c_str()); });
    setup.ready = [](Game& started) { game = &started; };
    const Result<int> played = startGame(webHost, setup);
    game = nullptr;
    host = nullptr;
    if (!played) std::fprintf(stderr, "velkards: %s\n", played.error().c_str());
    return played ? *played : 1;
}

}  // namespace

int main() {
    const bool stored =
        velkards_mount_storage(std::string(pageArenaFolder).c_str(), sampleFolder) != 0;
    if (!stored)
        std::fprintf(stderr, "velkards: no storage; arenas last only while the page is open\n");

    // The clock starts once the folder is there, as a PC's does once it is on.
    bool aspectGiven = false;
    const PlayerSettings player = pageSettings(aspectGiven).player;
    if (aspectGiven) velkards_set_aspect(player.display.aspect ? 1 : 0);
    // Leaving the game on a page is no reason to close it: the page offers
    // another game, started afresh in place, with the arenas as they are.
    for (;;)
        velkards_game_over(playGame(player));
}
