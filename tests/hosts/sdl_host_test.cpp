// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host on SDL's own dummy drivers: no screen or sound card needed.
#include "hosts/sdl/sdl_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/sdl/display_layout.h"
#include "hosts/sdl/renderer_order.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/terminal_text.h"
#include "pc/speaker.h"

namespace {

// The keypad keys and the arrow keys are separate on both sides, so KP_8 and UP must not become
// the same key. A key that a PC keyboard lacks gives none.
TEST(SdlKeys, KeysAreTakenByWhereTheySit) {
    struct KeyCase {
        SDL_Scancode scancode;
        PcKey key;
    };
    constexpr KeyCase cases[] = {
        {SDL_SCANCODE_E, PcKey::e},
        {SDL_SCANCODE_D, PcKey::d},
        {SDL_SCANCODE_S, PcKey::s},
        {SDL_SCANCODE_F, PcKey::f},
        {SDL_SCANCODE_TAB, PcKey::tab},
        {SDL_SCANCODE_KP_8, PcKey::keypad8},
        {SDL_SCANCODE_KP_5, PcKey::keypad5},
        {SDL_SCANCODE_KP_4, PcKey::keypad4},
        {SDL_SCANCODE_KP_6, PcKey::keypad6},
        {SDL_SCANCODE_KP_ENTER, PcKey::keypadEnter},
        {SDL_SCANCODE_RETURN, PcKey::enter},
        {SDL_SCANCODE_ESCAPE, PcKey::escape},
        {SDL_SCANCODE_Q, PcKey::q},
        {SDL_SCANCODE_Z, PcKey::z},
        {SDL_SCANCODE_1, PcKey::digit1},
        {SDL_SCANCODE_0, PcKey::digit0},
        {SDL_SCANCODE_F1, PcKey::f1},
        {SDL_SCANCODE_F10, PcKey::f10},
        {SDL_SCANCODE_F12, PcKey::f12},
        {SDL_SCANCODE_UP, PcKey::up},
        {SDL_SCANCODE_LEFT, PcKey::left},
        {SDL_SCANCODE_DELETE, PcKey::del},
        {SDL_SCANCODE_KP_0, PcKey::keypad0},
        {SDL_SCANCODE_NUMLOCKCLEAR, PcKey::numLock},
        {SDL_SCANCODE_LSHIFT, PcKey::leftShift},
        {SDL_SCANCODE_SPACE, PcKey::space},
        {SDL_SCANCODE_LGUI, PcKey::none},
        {SDL_SCANCODE_UNKNOWN, PcKey::none},
    };
    for (auto [scancode, key] : cases) {
        EXPECT_EQ(pcKeyOf(scancode), key) << SDL_GetScancodeName(scancode);
    }
    // SDL_NUM_SCANCODES is one past the last valid code, so this asks for a value that is out of
    // range and must give none.
    EXPECT_EQ(pcKeyOf(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), PcKey::none);
}

TEST(TerminalText, CodePage437BecomesUtf8) {
    struct TextCase {
        std::string cp437;
        std::string utf8;
    };
    // Both sides are plain bytes. 0x97 becomes the two bytes of ù and each line-drawing code
    // becomes three, so the result can be longer than the input. ASCII stays as it is.
    const TextCase cases[] = {
        {"Files dati mancanti o incompleti.", "Files dati mancanti o incompleti."},
        {"S\x97", "S\xC3\xB9"},  // Sù
        {"VELOCITA'", "VELOCITA'"},
        {"\xC4\xB3", "\xE2\x94\x80\xE2\x94\x82"},  // ─│
        {"\xE1", "\xC3\x9F"},                      // ß
        {"", ""},
    };
    for (const auto& [cp437, utf8] : cases)
        EXPECT_EQ(cp437ToUtf8(cp437), utf8) << cp437;
}

TEST(DisplayLayout, PictureIsAWholeMultipleCentredWithBars) {
    // The size of the area to draw in, and whether the picture is stretched to 4:3, which makes
    // its unit 320 by 240 instead of 320 by 200.
    struct LayoutCase {
        int w, h;
        bool aspect;
        PixelRect rect;
    };
    // For 1000 by 700 the plain picture fits three times, 960 by 600, leaving bars of 20 and 50.
    // Stretched, only twice 240 fits in 700, so it is 640 by 480 with bars of 180 and 110. An area
    // too small for 320 by 200 gets the half size of 160 by 100, centred in the same way.
    constexpr LayoutCase cases[] = {
        {320, 200, false, {0, 0, 320, 200}},        {640, 400, false, {0, 0, 640, 400}},
        {1000, 700, false, {20, 50, 960, 600}},     {1000, 700, true, {180, 110, 640, 480}},
        {1920, 1080, false, {160, 40, 1600, 1000}}, {1920, 1080, true, {320, 60, 1280, 960}},
        {160, 100, false, {0, 0, 160, 100}},        {160, 200, false, {0, 50, 160, 100}},
        {320, 100, false, {80, 0, 160, 100}},
    };
    for (auto [w, h, aspect, rect] : cases) {
        EXPECT_EQ(pictureRect(w, h, aspect), rect) << w << "x" << h << " aspect " << aspect;
    }
}

TEST(DisplayLayout, DefaultScaleFitsMostOfTheDesktop) {
    struct ScaleCase {
        int w, h;
        bool aspect;
        int scale;
    };
    // The default is smaller than what would just fit: 1920 by 1080 has room for 5 times 200 rows
    // but gets 4, and 640 by 480 gets 1 although 2 would fit. It never goes below 1.
    constexpr ScaleCase cases[] = {
        {1920, 1080, false, 4}, {1920, 1080, true, 3}, {2560, 1440, false, 6},
        {1024, 768, false, 2},  {640, 480, false, 1},  {320, 200, false, 1},
    };
    for (auto [w, h, aspect, scale] : cases) {
        EXPECT_EQ(defaultScale(w, h, aspect), scale) << w << "x" << h << " aspect " << aspect;
    }
}

TEST(DisplayLayout, LargestScaleFitsTheWholeArea) {
    struct ScaleCase {
        int w, h;
        bool aspect;
        int scale;
    };
    // Here the whole area counts, up to the last pixel: 960 by 600 gives 3, but 959 across gives
    // 2. With the aspect on, 480 rows hold two of 240 and 479 only one. The last row shows the
    // lower limit of 1 where not even that fits.
    constexpr ScaleCase cases[] = {
        {1280, 1024, false, 4}, {1280, 1024, true, 4}, {1024, 768, false, 3},
        {1024, 768, true, 3},   {960, 600, false, 3},  {959, 600, false, 2},
        {640, 480, true, 2},    {640, 479, true, 1},   {200, 100, false, 1},
    };
    for (auto [w, h, aspect, scale] : cases) {
        EXPECT_EQ(largestScale(w, h, aspect), scale) << w << "x" << h << " aspect " << aspect;
    }
}

TEST(RendererOrder, AskedFirstThenSoftwareThenTheAccelerated) {
    struct OrderCase {
        std::vector<std::string> drivers;
        const char* asked;
        // Indexes into `drivers`, in the order they are to be tried, each of them once.
        std::vector<int> order;
    };
    const std::vector<std::string> sdl = {"opengl", "opengles2", "software"};
    // The driver asked for comes first, whatever the case of its letters, then software, then the
    // others in their listed order. With "opengles2" that is 1, 2, 0. A list without software
    // keeps its order, and an empty one gives an empty order.
    const OrderCase cases[] = {
        {sdl, "", {2, 0, 1}},
        {sdl, "opengles2", {1, 2, 0}},
        {sdl, "OpenGL", {0, 2, 1}},
        {sdl, "software", {2, 0, 1}},
        {sdl, "vulkan", {2, 0, 1}},  // not there: as if none were asked for
        {{"opengl", "opengles2"}, "", {0, 1}},
        {{}, "opengl", {}},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(rendererOrder(c.drivers, c.asked), c.order) << "asked \"" << c.asked << "\"";
    }
}

// A host on SDL's dummy drivers.
class SdlHostTest : public ::testing::Test {
protected:
    // Must run before the host is made, because SDL reads these variables when it starts a driver.
    // They belong to the process and outlast the test, so a test can't rely on what another left
    // behind.
    static void useDrivers(const char* video, const char* audio) {
        setenv("SDL_VIDEODRIVER", video, 1);
        setenv("SDL_AUDIODRIVER", audio, 1);
    }

    static SDL_Event keyEvent(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE,
                              bool repeat = false) {
        // Zeroed first, so the fields not set below don't hold stray values.
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        return e;
    }

    // The next event the host reports, or none once everything queued is seen.
    static HostEvent next(SdlHost& host) { return host.waitForEvent(host.now() + 0.01, true); }
};

TEST_F(SdlHostTest, ClockIsTheTimeOfDayAndNeverGoesBack) {
    useDrivers("dummy", "dummy");
    SdlHost host({});
    const double first = host.now();
    EXPECT_GE(first, 0.0);
    // Only the first reading has to lie within the day. The later ones need only not fall, which
    // also holds if the test runs across midnight.
    EXPECT_LT(first, 86400.0);
    double last = first;
    for (int i = 0; i < 1000; ++i) {
        const double t = host.now();
        ASSERT_GE(t, last);
        last = t;
    }
}

TEST_F(SdlHostTest, DisplayOpensLazilyShowsFramesAndCloses) {
    useDrivers("dummy", "dummy");
    SdlHost host({.scale = 2});
    EXPECT_FALSE(host.displayOpen()) << "no window before the graphics mode";
    ASSERT_TRUE(host.openDisplay());
    EXPECT_TRUE(host.displayOpen());
    // A second open while the window is there must succeed without closing it or making another.
    EXPECT_TRUE(host.openDisplay()) << "opening twice keeps the one window";
    Frame frame{};
    frame[0] = 3;
    host.present(frame);
    host.closeDisplay();
    EXPECT_FALSE(host.displayOpen());
    // There is nothing to compare here: the check is that the call returns.
    host.present(frame);  // after the window is gone: nothing happens
    ASSERT_TRUE(host.openDisplay()) << "the display can be opened again";
}

TEST_F(SdlHostTest, NoVideoMeansNoDisplay) {
    useDrivers("nonexistent", "dummy");
    SdlHost host({});
    EXPECT_FALSE(host.openDisplay());
    EXPECT_FALSE(host.displayOpen());
    // Waiting without a window still lets the time pass.
    const double deadline = host.now() + 0.005;
    // With no window to get events from, the wait must still last to its deadline. A caller that
    // waits in a loop would otherwise spin.
    EXPECT_EQ(host.waitForEvent(deadline, true).type, HostEvent::Type::none);
    EXPECT_GE(host.now(), deadline);
}

// Without DISPLAY or WAYLAND_DISPLAY SDL would pick a driver that shows
// nothing; unless asked for by name that is no display at all.
TEST_F(SdlHostTest, ADriverThatShowsNothingIsNoDisplayUnlessAskedFor) {
    // With an error_code, exists() reports a problem there instead of throwing; it then returns
    // false and the test goes on.
    std::error_code error;
    if (std::filesystem::exists("/dev/dri", error)) {
        GTEST_SKIP() << "a console display (/dev/dri) could really show the game here";
    }
    // All three have to go: either display variable could lead SDL to a real window, and a named
    // video driver would count as asked for.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // Capturing starts before the host exists, so nothing it says while being made is missed.
        testing::internal::CaptureStderr();
        SdlHost host({.scale = 1});
        EXPECT_FALSE(host.openDisplay());
        const std::string complaint = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(host.displayOpen());
        EXPECT_NE(complaint.find("no display"), std::string::npos) << complaint;
    }
    // The last entry is a list. With no X display to reach, SDL moves on from x11 to offscreen,
    // which was named and so counts as a display. The variable is set before each host is made.
    for (const char* asked : {"offscreen", "dummy", "x11,offscreen"}) {
        setenv("SDL_VIDEODRIVER", asked, 1);
        SdlHost host({.scale = 1});
        EXPECT_TRUE(host.openDisplay()) << asked;
    }
}

TEST_F(SdlHostTest, ARendererThatCannotStartGivesWayToTheNext) {
    // SDL's dummy video has no GPU: the renderers asked for fail, software draws.
    for (const char* asked : {"opengl", "opengles2", "software", "nonexistent"}) {
        useDrivers("dummy", "dummy");
        setenv("SDL_RENDER_DRIVER", asked, 1);
        SdlHost host({.scale = 1});
        ASSERT_TRUE(host.openDisplay()) << asked;
        // Whatever was asked for, the drawing ends up with software, so this shows the fallback
        // and not only that the window opened.
        EXPECT_EQ(host.rendererName(), "software") << asked;
        Frame frame{};
        frame[0] = 3;
        // Only the drawing is captured; complaints about renderers that failed to start came
        // earlier, in openDisplay().
        testing::internal::CaptureStderr();
        host.present(frame);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "drawing works with " << asked;
    }
    // Left in place, the variable would choose the renderer for the tests that run after this one
    // in the same process.
    unsetenv("SDL_RENDER_DRIVER");
}

TEST_F(SdlHostTest, NoSoundDeviceRunsSilently) {
    useDrivers("dummy", "nonexistent");
    // The complaint is expected from the constructor itself, so the capture closes right after it.
    testing::internal::CaptureStderr();
    SdlHost host({});
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host.soundAvailable());
    EXPECT_NE(complaint.find("no sound"), std::string::npos) << complaint;
    // Both calls must simply return without a device, so the game needn't ask whether there is
    // sound before it plays.
    host.startTone({host.now(), 440, 0.5});
    host.stopSound();
}

// SDL's disk driver plays into a file (32-bit float, mono, as the host asks),
// at about the pace of a real device, silence included.
class SoundCapture {
public:
    // Make this object before the host, since the host's SDL takes the drivers and the file name
    // from these variables. Being declared first, it is also destroyed last, so the file is
    // removed only after the host has gone.
    SoundCapture() : path_(std::filesystem::temp_directory_path() / uniqueName()) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    }
    ~SoundCapture() {
        // The error_code form doesn't throw, which a destructor must not do, and a file that was
        // never written is no problem.
        std::error_code error;
        std::filesystem::remove(path_, error);
    }
    // A copy would remove the same file a second time, or while the other object still needs it.
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Samples played so far.
    std::size_t played() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(path_, error);
        // No file yet counts as nothing played. The division drops a sample that is only partly
        // written.
        return error ? 0 : static_cast<std::size_t>(bytes / sizeof(float));
    }
    std::vector<float> samples() const {
        std::vector<float> out(played());
        std::ifstream in(path_, std::ios::binary);
        in.read(reinterpret_cast<char*>(out.data()),
                static_cast<std::streamsize>(out.size() * sizeof(float)));
        // The file may be read while it is still growing, so the vector is cut to what was really
        // read, in whole samples.
        out.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
        return out;
    }

private:
    static std::string uniqueName() {
        // The process number keeps test programs running at once apart, and the clock value keeps
        // apart the captures within one process.
        return "velkards-sound-" + std::to_string(getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".raw";
    }
    std::filesystem::path path_;
};

// Waits (a generous backstop, not a pace) until `done` holds.
template <typename Condition>
bool eventually(Condition done) {
    // The steady clock doesn't jump when the system time is set. The ten seconds pass in full only
    // when the condition never comes true.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Where sound is heard in [from, end): the first and one past the last sample
// above a whisper, or {end, end} when there is none.
std::pair<std::size_t, std::size_t> soundIn(const std::vector<float>& s, std::size_t from) {
    // The size stands for "none found yet". Once a sample is loud enough, `first` stays and `last`
    // moves on, so quiet samples between the two, as at each zero crossing of a wave, don't end
    // the sound. Loud samples at 100 and 300 give {100, 301}.
    std::size_t first = s.size();
    std::size_t last = s.size();
    for (std::size_t i = from; i < s.size(); ++i) {
        if (std::abs(s[i]) > 0.01f) {
            if (first == s.size()) first = i;
            last = i + 1;
        }
    }
    return {first, first == s.size() ? s.size() : last};
}

// Counts the steps from below zero to zero or above, one for each period. Eleven of them bound ten
// periods, so if they span 480 samples the result is 10 * 48000 / 480 = 1000 Hz.
double frequencyIn(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two crossings bound no period, and dividing by the distance between them would be
    // dividing by zero.
    return crossings < 2 ? 0 : (crossings - 1) * 48000.0 / static_cast<double>(last - first);
}

TEST(SdlHostSound, TonesPlayInFullAndTheDeviceRestsBetweenThem) {
    SoundCapture capture;
    SdlHost host({}, {.volume = 100});
    ASSERT_TRUE(host.soundAvailable());
    EXPECT_TRUE(host.soundPaused()) << "nothing to play yet";
    constexpr double latencyBound = 0.06;  // two buffers, a margin, and file buffering

    for (int frequency : {1000, 700}) {
        // The second tone has to wait until the first has died away, or their samples would run
        // together and neither length could be measured.
        ASSERT_TRUE(eventually([&] { return host.soundPaused(); }));
        // Where the file stood when the tone was asked for: the search begins here, and the delay
        // is counted from here.
        const std::size_t queuedAt = capture.played();
        host.startTone({host.now(), frequency, 0.2});
        EXPECT_FALSE(host.soundPaused()) << "a tone wakes the device";
        ASSERT_TRUE(eventually([&] { return host.soundPaused(); }))
            << "the device rests once the tone has died away";
        // The silence SDL plays meanwhile, so the tone's place can be seen.
        const std::size_t pausedAt = capture.played();
        // Another 9600 samples, 0.2 seconds, get the end of the tone into the file and leave
        // silence behind it for the last check.
        ASSERT_TRUE(eventually([&] { return capture.played() > pausedAt + 9600; }));

        const std::vector<float> s = capture.samples();
        const auto [begin, end] = soundIn(s, queuedAt);
        ASSERT_LT(begin, s.size()) << frequency << " Hz: nothing was played";
        const double delay = static_cast<double>(begin - queuedAt) / 48000;
        const double length = static_cast<double>(end - begin) / 48000;
        EXPECT_LE(delay, latencyBound) << frequency << " Hz starts late";
        EXPECT_NEAR(length, 0.2, 0.03) << frequency << " Hz is not played in full";
        // Ten milliseconds are left out at each end, where the tone fades. The expected value
        // comes from pitFrequencyOf, since the speaker's timer can't make every frequency exactly,
        // and it may be off by 5 percent.
        EXPECT_NEAR(frequencyIn(s, begin + 480, end - 480), pitFrequencyOf(frequency),
                    frequency * 0.05);
        EXPECT_LT(std::abs(s[begin]), 0.1f) << "the tone fades in from its first sample";
        // soundIn gives the size of the vector when it finds nothing from `end` on.
        EXPECT_EQ(soundIn(s, end).first, s.size()) << "only silence after it";
    }
}

TEST(SdlHostSound, StopSilencesATonePlaying) {
    SoundCapture capture;
    SdlHost host({}, {.volume = 100});
    ASSERT_TRUE(host.soundAvailable());
    const std::size_t queuedAt = capture.played();
    host.startTone({host.now(), 500, 2.0});
    // Queued to follow the first, so stopping has to drop a tone that has not begun as well as cut
    // the one playing.
    host.startTone({host.now() + 2.0, 800, 2.0});
    ASSERT_TRUE(eventually([&] {
        const std::vector<float> s = capture.samples();
        // True once a tenth of a second has been written after the first audible sample. While
        // nothing is heard, `first` equals the size and the condition stays false.
        return soundIn(s, queuedAt).first + 4800 < s.size();
    })) << "the tone is heard";
    host.stopSound();
    const std::size_t stoppedBy = capture.played();
    ASSERT_TRUE(eventually([&] { return host.soundPaused(); }));
    const std::size_t pausedAt = capture.played();
    ASSERT_TRUE(eventually([&] { return capture.played() > pausedAt + 4800; }));

    const std::vector<float> s = capture.samples();
    const auto [begin, end] = soundIn(s, queuedAt);
    // A tenth of a second is allowed for sound already handed to the device when the stop came.
    EXPECT_LE(end, stoppedBy + 4800) << "sound goes on after the stop";
    EXPECT_LT(static_cast<double>(end - begin) / 48000, 1.5) << "the tone was not cut short";
    EXPECT_EQ(soundIn(s, end).first, s.size()) << "and the queued tone never plays";
}

// After a longer silence the device is closed (its thread, which plays
// silence while paused, stops waking), and the next tone opens it again. The
// disk driver starts its file anew when it opens.
TEST(SdlHostSound, AfterASilenceTheDeviceClosesAndTheNextToneIsPlayedOnItsSample) {
    SoundCapture capture;
    SdlHost host({}, {.volume = 100});
    ASSERT_TRUE(host.soundAvailable());
    host.startTone({host.now(), 1000, 0.2});
    ASSERT_TRUE(eventually([&] { return !host.soundDeviceOpen(); }))
        << "the device stays open through a long silence";
    // A closed device also reports itself as paused, so soundPaused() alone can't tell whether the
    // device is open.
    EXPECT_TRUE(host.soundPaused());
    const std::size_t closedWith = capture.played();
    ASSERT_GT(closedWith, 9600u) << "the first tone was played";
    // An open device would write about 4800 samples of silence in this time, so an unchanged count
    // means that it is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(capture.played(), closedWith) << "a closed device plays on";

    host.startTone({host.now(), 700, 0.2});
    EXPECT_FALSE(host.soundPaused()) << "a tone wakes the device";
    // Both have to hold: paused alone would also be true of a device that is still closed.
    ASSERT_TRUE(eventually([&] { return host.soundDeviceOpen() && host.soundPaused(); }));
    ASSERT_TRUE(eventually([&] {
        const std::size_t played = capture.played();
        // The new file starts from nothing, so a count below the old one shows that it was begun
        // again. More than 14400 samples leaves room for the whole tone and a tenth of a second of
        // silence.
        return played < closedWith && played > 9600 + 4800;
    })) << "the device was opened again";

    const std::vector<float> s = capture.samples();
    // From sample 0, since the old file's positions mean nothing in the new one.
    const auto [begin, end] = soundIn(s, 0);
    ASSERT_LT(begin, s.size()) << "nothing was played";
    EXPECT_NEAR(static_cast<double>(end - begin) / 48000, 0.2, 0.03) << "not played in full";
    EXPECT_NEAR(frequencyIn(s, begin + 480, end - 480), pitFrequencyOf(700), 700 * 0.05);
    // The audio clock runs behind the host's by a little more than two
    // buffers; a device open again within that time still plays the tone on
    // the sample an open one would have. One that took longer would have
    // begun with the tone itself.
    EXPECT_GT(static_cast<double>(begin) / 48000, 0.003) << "the device opened too late";
}

// Sound starts after the first frame; a tone the game plays before that
// waits for the device and is played whole.
TEST(SdlHostSound, AToneBeforeTheSoundHasStartedIsPlayedWhole) {
    SoundCapture capture;
    SdlHost host({.scale = 1}, {.volume = 100});
    ASSERT_TRUE(host.openDisplay());
    host.startTone({host.now(), 1000, 0.2});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // With no device opened there is no file either, and played() gives 0 for that.
    EXPECT_EQ(capture.played(), 0u) << "the sound started before the first wait";
    // It is this wait that lets the sound start. The tone was asked for at least 60 milliseconds
    // earlier and must not lose that much of its beginning.
    host.waitForEvent(host.now() + 0.01, true);
    ASSERT_TRUE(host.soundAvailable());
    ASSERT_TRUE(eventually([&] { return host.soundPaused(); }));
    const std::size_t pausedAt = capture.played();
    ASSERT_TRUE(eventually([&] { return capture.played() > pausedAt + 4800; }));

    const std::vector<float> s = capture.samples();
    const auto [begin, end] = soundIn(s, 0);
    ASSERT_LT(begin, s.size()) << "nothing was played";
    EXPECT_NEAR(static_cast<double>(end - begin) / 48000, 0.2, 0.03) << "not played in full";
    EXPECT_LT(std::abs(s[begin]), 0.1f) << "the tone fades in from its first sample";
}

TEST_F(SdlHostTest, KeysReachTheGameOnceAndHostKeysNever) {
    useDrivers("dummy", "dummy");
    SdlHost host({.scale = 1});
    ASSERT_TRUE(host.openDisplay());
    // Of the seven events only three reach the game: the press and release of W, and the keypad's
    // Enter. The repeat, both halves of Alt+Enter and the key without a PC counterpart are
    // swallowed.
    std::vector<SDL_Event> events = {
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, KMOD_NONE, true),  // SDL's own repeat
        keyEvent(SDL_KEYUP, SDL_SCANCODE_W),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT),  // Alt+Enter: full screen
        keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LGUI),  // no such key on a PC
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER),
    };
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on an error.
    for (SDL_Event& e : events)
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

    HostEvent e = next(host);
    EXPECT_EQ(e.type, HostEvent::Type::keyDown);
    EXPECT_EQ(e.key, PcKey::w);
    e = next(host);
    EXPECT_EQ(e.type, HostEvent::Type::keyUp);
    EXPECT_EQ(e.key, PcKey::w);
    e = next(host);
    EXPECT_EQ(e.type, HostEvent::Type::keyDown);
    EXPECT_EQ(e.key, PcKey::keypadEnter);
    // Nothing is left over, so the swallowed keys did not merely arrive late.
    EXPECT_EQ(next(host).type, HostEvent::Type::none);
    EXPECT_TRUE(host.fullscreen());
}

TEST_F(SdlHostTest, AltEnterSwitchesBackAndForthAndNeitherEnterReachesTheGame) {
    useDrivers("dummy", "dummy");
    SdlHost host({.scale = 1});
    ASSERT_TRUE(host.openDisplay());
    std::vector<SDL_Event> events = {
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_RALT),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, KMOD_RALT),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT),
        // Alt let go before Enter: the Enter's release is still the host's.
        keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN),
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
    };
    for (SDL_Event& e : events)
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

    // Had the release of the Enter without Alt slipped through, a keyUp would come first here. The
    // host thus has to remember which press it took for itself, not look at Alt again on release.
    const HostEvent e = next(host);
    EXPECT_EQ(e.type, HostEvent::Type::keyDown) << "only the plain Enter reaches the game";
    EXPECT_EQ(e.key, PcKey::enter);
    EXPECT_EQ(next(host).type, HostEvent::Type::none);
    EXPECT_FALSE(host.fullscreen()) << "two switches lead back to the window";
}

TEST_F(SdlHostTest, ClosingTheWindowIsAQuit) {
    useDrivers("dummy", "dummy");
    // SDL can report a closed window in either of two ways, and each must give a quit by itself. A
    // new host for each round keeps the first quit from affecting the second.
    for (Uint32 type : {Uint32{SDL_QUIT}, Uint32{SDL_WINDOWEVENT}}) {
        SdlHost host({.scale = 1});
        ASSERT_TRUE(host.openDisplay());
        SDL_Event e{};
        e.type = type;
        // Read only for the window event; SDL_QUIT has no use for it.
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_EQ(next(host).type, HostEvent::Type::quit) << type;
    }
}

TEST_F(SdlHostTest, WaitingEndsAtTheDeadline) {
    for (bool noIdle : {false, true}) {
        useDrivers("dummy", "dummy");
        SdlHost host({.scale = 1}, {}, {.noIdle = noIdle});
        ASSERT_TRUE(host.openDisplay());
        // Opening the window may queue events of its own. They are used up first, so that the
        // timed wait below can end only by its deadline.
        while (next(host).type != HostEvent::Type::none) {
        }
        const double deadline = host.now() + 0.02;
        EXPECT_EQ(host.waitForEvent(deadline, true).type, HostEvent::Type::none);
        // Both ways of waiting, with noIdle and without, may end late but never early.
        EXPECT_GE(host.now(), deadline) << "noIdle " << noIdle;
    }
}

TEST_F(SdlHostTest, TerminalLinesAreUtf8) {
    useDrivers("dummy", "dummy");
    SdlHost host({});
    // Begun after the host is made, so only what writeTerminal prints is compared. Each call adds
    // its own newline, and the text is converted as in the code page test above.
    testing::internal::CaptureStdout();
    host.writeTerminal("Questo programma richiede un adattatore grafico a colori.");
    host.writeTerminal("S\x97");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Questo programma richiede un adattatore grafico a colori.\nS\xC3\xB9\n");
}

}  // namespace
