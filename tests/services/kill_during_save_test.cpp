// SPDX-License-Identifier: GPL-3.0-or-later
// A player's arena file survives the program being killed in the middle of a
// save. Child processes run the real editor, saving one arena over the other in
// a loop, and are killed with SIGKILL at random moments; after every kill the
// file must be one of the two arenas, whole, and nothing the kills leave behind
// may show up where the game lists or opens arena files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "game/arena/arena_file.h"
#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/virtual_host.h"
#include "services/posix_file_system.h"
#include "support/file_contents.h"

namespace fs = std::filesystem;

namespace {

constexpr int kills = 200;

std::string arenaText(bool wallAtCorner) {
    std::string text;
    for (int n = 0; n < arenaFileCells; ++n)
        text += (n == 0 && wallAtCorner) ? "1\r\n" : "0\r\n";
    return text;
}
const std::string withWall = arenaText(true);
const std::string withoutWall = arenaText(false);

// The child: the whole game in `dir`, in the editor, toggling the wall at (1, 1)
// and saving ARENA after each toggle, for ever. After each save it writes one
// byte to `progress`.
[[noreturn]] void saveForEver(const fs::path& dir, int progress) {
    PosixFileSystem disk(FilePlaces{.current = dir, .data = {".", VELKARDS_DATA_DIR}});
    VirtualHost host(VirtualHost::Options{.toneCap = 0, .keepFrames = false, .files = &disk});
    Game game(host);
    const PcKey loop[] = {PcKey::e, PcKey::tab, PcKey::x, PcKey::s, PcKey::a,
                          PcKey::r, PcKey::e,   PcKey::n, PcKey::a, PcKey::enter};
    std::size_t next = 0;
    bool entered = false;
    host.setDriver([&] {
        host.setTimeLimit(host.now() + hangMargin);
        PcKey key = PcKey::e;  // the menu's "E" first
        if (entered) {
            if (next > 0 && loop[next - 1] == PcKey::enter) {
                const char saved = 1;
                if (::write(progress, &saved, 1) != 1) ::_exit(3);
            }
            if (next == std::size(loop)) next = 0;
            key = loop[next++];
        }
        entered = true;
        host.keyDown(key);
        host.keyUp(key);
    });
    host.setTimeLimit(host.now() + hangMargin);
    runGame(game);
    ::_exit(4);  // the loop never ends by itself
}

TEST(KillDuringSave, TheArenaFileIsAlwaysTheOldOrTheNewOneWhole) {
    std::string path = (fs::temp_directory_path() / "velkards-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(path.data()), nullptr);
    const fs::path dir = path;
    std::ofstream(dir / "ARENA.VLK", std::ios::binary) << withWall;

    std::mt19937 rng(20240601);
    long savesSeen = 0;
    for (int kill = 0; kill < kills && !HasFailure(); ++kill) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            saveForEver(dir, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);

        // Let a few saves finish, then strike at a random point of the next.
        const int wholeSaves = static_cast<int>(rng() % 3);
        for (int i = 0; i < wholeSaves; ++i) {
            char b;
            if (::read(pipeEnds[0], &b, 1) != 1) break;
            ++savesSeen;
        }
        volatile unsigned spun = 0;
        for (unsigned i = rng() % 3'000'000; i > 0; --i)
            spun = spun + 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child ended by itself (status " << status << ")";

        const std::string now = readFile(dir / "ARENA.VLK");
        ASSERT_TRUE(now == withWall || now == withoutWall)
            << "after kill " << kill + 1 << " ARENA.VLK holds " << now.size() << " bytes";
    }

    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() != "ARENA.VLK") ++leftovers;
    }
    std::cout << kills << " kills, " << savesSeen << " saves finished while watched, " << leftovers
              << " unfinished temporary files left\n";
    EXPECT_GT(savesSeen, kills / 2);

    // What the kills left behind is invisible to the game: the listing shows
    // ARENA alone and the arena loads whole.
    {
        PosixFileSystem disk(FilePlaces{.current = dir});
        VirtualHost host(VirtualHost::Options{.files = &disk});
        Machine pc(host);
        const auto lines = pc.files().listing("*.VLK");
        ASSERT_TRUE(lines.ok());
        // Between the directory line and the free bytes: the names, ARENA alone.
        ASSERT_GE(lines->size(), 3u);
        std::string names;
        for (std::size_t i = 1; i + 1 < lines->size(); ++i)
            names += (*lines)[i];
        names.erase(names.find_last_not_of(' ') + 1);
        EXPECT_EQ(names, "ARENA   .VLK");
        int cells = 0;
        EXPECT_TRUE(readArenaFile(pc, "ARENA.VLK", [&](int, int, std::int16_t) { ++cells; }));
        EXPECT_EQ(cells, arenaFileCells);
    }
    fs::remove_all(dir);
}

}  // namespace
