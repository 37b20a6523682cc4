// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the program's start to its first frame on the screen: the real game
// on the SDL host, ended as soon as that frame is presented.
//   VELKARDS_BENCH_T0=<start, ns of CLOCK_REALTIME> first_frame
// The start is taken by the caller just before exec, so loading the program and
// its libraries counts too; without it the time since main() is printed.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "hosts/sdl/sdl_host.h"
#include "services/command_line.h"
#include "services/game_start.h"

namespace {

double realtimeSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The SDL host, with a stopwatch on the first present; the game is then asked to
// quit, as when the window is closed.
class FirstFrameHost final : public Host {
public:
    explicit FirstFrameHost(SdlHost& host) : host_(host) {}

    double now() override { return host_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override {
        if (presentedAt_ > 0) return {HostEvent::Type::quit, PcKey::none};
        return host_.waitForEvent(deadline, forInput);
    }
    bool openDisplay() override {
        openingAt_ = realtimeSeconds();
        const bool ok = host_.openDisplay();
        openedAt_ = realtimeSeconds();
        return ok;
    }
    void closeDisplay() override { host_.closeDisplay(); }
    void present(const Frame& frame) override {
        if (presentedAt_ == 0) presentingAt_ = realtimeSeconds();
        host_.present(frame);
        if (presentedAt_ == 0) presentedAt_ = realtimeSeconds();
    }
    void startTone(const Tone& tone) override { host_.startTone(tone); }
    void stopSound() override { host_.stopSound(); }
    void writeTerminal(std::string_view line) override { host_.writeTerminal(line); }
    FileSystem& fileSystem() override { return host_.fileSystem(); }

    double openingAt() const { return openingAt_; }
    double openedAt() const { return openedAt_; }
    double presentingAt() const { return presentingAt_; }
    double presentedAt() const { return presentedAt_; }

private:
    SdlHost& host_;
    double openingAt_ = 0;
    double openedAt_ = 0;
    double presentingAt_ = 0;
    double presentedAt_ = 0;
};

}  // namespace

int main() {
    const char* t0Text = std::getenv("VELKARDS_BENCH_T0");
    const double t0 = t0Text != nullptr ? std::atof(t0Text) / 1e9 : realtimeSeconds();
    const double mainAt = realtimeSeconds();
    const Settings settings = environmentSettings("velkards", std::cerr);
    SdlHost sdl(settings.player.display, settings.player.sound, settings.probes);
    const double hostAt = realtimeSeconds();
    FirstFrameHost host(sdl);
    if (const Result<int> played =
            startGame(host, {.disk = &sdl.files(), .dataDirectory = VELKARDS_DATA_DIR});
        !played) {
        std::cerr << "first_frame: " << played.error() << "\n";
        return 1;
    }
    if (host.presentedAt() == 0) {
        std::cerr << "first_frame: no frame was presented\n";
        return 1;
    }
    const auto ms = [t0](double t) { return (t - t0) * 1000.0; };
    std::printf("%.2f\n", ms(host.presentedAt()));
    // Where the time went, for VELKARDS_BENCH_STAGES=1.
    if (const char* stages = std::getenv("VELKARDS_BENCH_STAGES"); stages && *stages == '1') {
        std::fprintf(stderr,
                     "main %.2f, host made %.2f, display opening %.2f, opened %.2f, "
                     "first present begun %.2f, done %.2f (ms after start)\n",
                     ms(mainAt), ms(hostAt), ms(host.openingAt()), ms(host.openedAt()),
                     ms(host.presentingAt()), ms(host.presentedAt()));
    }
    return 0;
}
