// The game in a browser page: the arena folder kept in the page's storage, the
// data files built into the program, and the page's events handed to the host.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game.h"
#include "platform/web/arena_upload.h"
#include "platform/web/web_host.h"
#include "screens.h"

extern "C" {
// Mounts the page's storage over `folder` and fills it; the sample arenas in
// `samples` are copied in on the first visit. 0 when the storage cannot be used.
int velkards_mount_storage(const char* folder, const char* samples);
// Keeps the finished file `written` in the page's storage as `target`; 0 when
// the storage refused it.
int velkards_store_file(const char* written, const char* target);
void velkards_game_over(int status);
}

namespace {

namespace fs = std::filesystem;

constexpr const char* arenaFolder = "/arenas";
constexpr const char* sampleFolder = "/samples";
constexpr const char* dataFolder = "/data";

// The page's handlers reach the host through these; the game runs on the same
// thread, so they only ever run while it waits.
WebHost* host = nullptr;
std::array<char, 256> textBuffer{};
std::string answer;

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
    if (host != nullptr) host->pageHidden();
}

EMSCRIPTEN_KEEPALIVE void velkards_audio_start(int sampleRate) {
    if (host != nullptr) host->startAudio(sampleRate);
}

EMSCRIPTEN_KEEPALIVE const float* velkards_audio_render(int count) {
    return host != nullptr ? host->renderAudio(count) : nullptr;
}

EMSCRIPTEN_KEEPALIVE int velkards_audio_busy() {
    return host != nullptr && host->audioBusy() ? 1 : 0;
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

int main() {
    // emscripten starts with a umask that lets nobody read a new file; a saved
    // arena gets what a desktop's would.
    ::umask(022);
    const bool stored = velkards_mount_storage(arenaFolder, sampleFolder) != 0;
    if (!stored) std::fprintf(stderr, "velkards: no storage; arenas last only while the page is open\n");
    ::chdir(arenaFolder);

    // The clock starts once the folder is there, as a PC's does once it is on.
    WebHost webHost{InputMap{}};
    host = &webHost;

    Game game(webHost);
    game.dataDirectory = dataFolder;
    // A save is done only once the page's storage holds it: until then the old
    // arena stays, there and in the folder.
    game.pc.files().keepSavesWith([](const fs::path& written, const fs::path& target) {
        return velkards_store_file(fs::absolute(written).c_str(), fs::absolute(target).c_str()) != 0;
    });
    const int status = runGame(game);
    velkards_game_over(status);
    host = nullptr;
    return status;
}
