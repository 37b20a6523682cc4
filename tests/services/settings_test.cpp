// SPDX-License-Identifier: GPL-3.0-or-later
// The settings from every source: the config file, the VELKARDS_* variables and
// the command line, each over the one before, and every fault in them named
// with its place while the rest is used.
#include "services/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/command_line.h"
#include "services/config_file.h"
#include "services/config_text.h"
#include "services/key_names.h"

namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// The returned function holds a reference to the map and hands out pointers into its strings, so
// the map must outlive it and stay unchanged while a pointer is in use. An absent name gives null,
// but a variable set to nothing gives a pointer to an empty string, so the code under test can
// tell the two apart.
EnvironmentLookUp lookUpIn(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

// A fresh folder for config files, removed afterwards.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the folders of different tests in one run apart. Clearing the
        // folder before making it drops whatever a run that broke off before TearDown left there,
        // which could otherwise be read as a config file.
        dir_ = fs::temp_directory_path() /
               ("velkards-settings-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // This folder is named but not made, so a test has no default config file until it writes
        // one. The look-up given to the program sees just this map, so HOME here takes the place
        // of the real home of whoever runs the tests.
        environment_["HOME"] = (dir_ / "home").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Makes the folders on the way, replaces a file already there and writes the bytes exactly as
    // given. The stream is a temporary, closed at the end of its statement, so the text is on disk
    // before the path is returned and a following start() can read it.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Where the default config file lies under the test's HOME as long as XDG_CONFIG_HOME is not
    // set. Tests compare the paths the program prints with it and read what it wrote there.
    fs::path homeConfig() const { return dir_ / "home" / ".config" / "velkards" / "velkards.conf"; }

    // The program started with these words; what it said goes to out_ and err_.
    StartUp start(std::vector<std::string> words) {
        // The program's name goes in before any pointer is taken: inserting moves the strings and
        // may reallocate the vector, which would leave pointers taken earlier dangling. The words
        // must not change from here until startUpSettings returns.
        words.insert(words.begin(), "velkards");
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        // A test may call start() several times. Each run begins with empty streams, so out_ and
        // err_ tell of the latest run alone, and a test that needs earlier output must copy it
        // first.
        out_.str("");
        err_.str("");
        return startUpSettings("velkards", static_cast<int>(argv.size()), argv.data(),
                               lookUpIn(environment_), out_, err_);
    }

    // Root of everything a test writes; TearDown removes it with its contents.
    fs::path dir_;
    // Read afresh by each start(), so a variable set halfway through a test counts for the later
    // runs, and those set earlier stay in force.
    Environment environment_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// The complaints as the terminal shows them.
std::string said(const SettingsReport& report) {
    // Goes through the program's own printing, so tests that search this text see the same
    // wording, prefix and line breaks as a user. A report without complaints gives an empty
    // string, which is how tests check that nothing was wrong.
    std::ostringstream err;
    printComplaints(err, "velkards", report.complaints);
    return err.str();
}

}  // namespace

// googletest finds this by the argument's namespace when a comparison of complaints fails. It
// stands outside the unnamed namespace because that kind of look-up would not find it in there.
// The line number is printed even when it is 0, as it is for a variable.
void PrintTo(const SettingsComplaint& c, std::ostream* out) {
    *out << c.where << ":" << c.line << ": " << c.what;
}

namespace {

// Reads the text onto default settings, with no file, variable or command line involved. The
// complaints argument is overwritten, not added to, and the text is called test.conf in the
// messages, so the first line's faults begin with test.conf:1.
Settings fromText(const std::string& text, std::string& complaints) {
    Settings s;
    SettingsReport report;
    applyConfigText(s, text, "test.conf", report);
    complaints = said(report);
    return s;
}

// Each row gives the variables, the whole Settings they must lead to and whether a complaint is
// due. Comparing whole Settings also catches a bad value that disturbs some other setting.
TEST(SettingsEnvironment, TodaysVariablesSetTheGameAndBadValuesKeepTheDefault) {
    struct Case {
        Environment environment;
        Settings expected;
        bool complaint;
    };
    const Settings defaults;
    // The rows cover the edges: volume 0 is a value and not the same as unset, an empty value
    // counts as unset and draws no complaint, 17 and 101 lie one past the upper limits of 16 and
    // 100, and 2x shows that a number with something after it is refused whole instead of being
    // read as 2.
    const Case cases[] = {
        {{}, defaults, false},
        {{{"VELKARDS_SCALE", "3"},
          {"VELKARDS_ASPECT", "1"},
          {"VELKARDS_VOLUME", "80"},
          {"VELKARDS_FILTER", "0"},
          {"VELKARDS_FULLSCREEN", "1"},
          {"VELKARDS_NO_IDLE", "1"},
          {"VELKARDS_LATENCY_LOG", "keys.log"},
          {"VELKARDS_REPEAT", "each"}},
         {.player = {.display = {.scale = 3, .aspect = true, .fullscreen = true},
                     .sound = {.volume = 80, .filter = false},
                     .input = {.repeat = KeyRepeat::each}},
          .probes = {.noIdle = true, .latencyLog = "keys.log"}},
         false},
        {{{"VELKARDS_VOLUME", "0"}}, {.player = {.sound = {.volume = 0}}}, false},
        {{{"VELKARDS_SCALE", ""}}, defaults, false},
        {{{"VELKARDS_SCALE", "17"}}, defaults, true},
        {{{"VELKARDS_SCALE", "2x"}}, defaults, true},
        {{{"VELKARDS_VOLUME", "101"}}, defaults, true},
        {{{"VELKARDS_VOLUME", "-1"}}, defaults, true},
        {{{"VELKARDS_ASPECT", "maybe"}}, defaults, true},
        {{{"VELKARDS_FILTER", "2"}}, defaults, true},
        {{{"VELKARDS_REPEAT", "all"}}, defaults, true},
        {{{"VELKARDS_DATA", "/no/such/folder"}}, defaults, true},
    };
    for (const Case& c : cases) {
        SettingsReport report;
        const Settings s = settingsFromEnvironment(report, lookUpIn(c.environment));
        const std::string errors = said(report);
        const std::string about = c.environment.empty() ? "(none)"
                                                        : c.environment.begin()->first + "=" +
                                                              c.environment.begin()->second;
        EXPECT_EQ(s, c.expected) << about;
        EXPECT_EQ(!errors.empty(), c.complaint) << about << ": " << errors;
        // Every row that expects a complaint holds exactly one variable, so the map's first entry
        // is the faulty one. A row with two variables would need to say which of them is meant.
        if (c.complaint) {
            EXPECT_NE(errors.find(c.environment.begin()->first), std::string::npos)
                << "the message names the variable: " << errors;
        }
    }
}

TEST(ConfigFile, TheDocumentedExampleSetsEverything) {
    std::string complaints;
    // Besides plain values, the text has a comment after a value, a key name in lower case and a
    // line that begins with spaces; each must be read without a complaint.
    const Settings s = fromText(
        "[display]\n"
        "scale = 3\n"
        "aspect = 0\n"
        "fullscreen = 0\n"
        "[sound]\n"
        "volume = 25\n"
        "filter = 1\n"
        "[input]\n"
        "repeat = each          ; pc: only the key pressed last repeats; each: every held key\n"
        "[keys]\n"
        "; an input on the left becomes the emulated PC key on the right\n"
        "W = E\n"
        "pad1.up = E\n"
        "  kp8 = up\n",
        complaints);
    EXPECT_EQ(complaints, "");
    // Only what differs from the defaults is listed. The text also sets aspect, fullscreen, volume
    // and filter, but to their default values, and pad1.up = E is absent here too because that pad
    // input already plays E by default.
    Settings expected{.player = {.display = {.scale = 3}, .input = {.repeat = KeyRepeat::each}}};
    expected.player.input.keys.set(HostInput::keyboard(PcKey::w), PcKey::e);
    expected.player.input.keys.set(HostInput::keyboard(PcKey::keypad8), PcKey::up);
    EXPECT_EQ(s, expected);
    // Mapping W to E adds a second input for E. It does not swap the two keys or take E away from
    // its own key.
    EXPECT_EQ(s.player.input.keys.map(HostInput::keyboard(PcKey::e)), PcKey::e) << "E stays E too";
}

TEST(ConfigFile, EachFaultNamesItsLineAndTheRestIsUsed) {
    struct Case {
        std::string text;
        // Searched for as a part of the output, so a row may cause further complaints. The row
        // with huge, for one, also draws the one about scale being set again.
        std::string complaint;  // part of the message
    };
    const Case cases[] = {
        {"[display]\nscale = 3\nscale = huge\n",
         "test.conf:3: [display] scale: \"huge\" is not a whole number from 0 to 16; using 3"},
        {"[display]\nzoom = 2\nscale = 3\n", "test.conf:2: [display] zoom: no such setting"},
        {"[network]\nport = 1\nhost = x\n[display]\nscale = 3\n",
         "test.conf:2: no section [network] is known"},
        {"scale = 2\n[display]\nscale = 3\n", "test.conf:1: scale is outside any [section]"},
        {"[display]\n[display\nscale = 3\n",
         "test.conf:2: [display has no closing ]; read as [display]"},
        {"[display]\nscale = 3\nno equals\n",
         "test.conf:3: neither NAME = VALUE nor a [section]; the line is ignored"},
        {"[display]\nscale = 2\nscale = 3\n",
         "test.conf:3: [display] scale is set again (first on line 2); the last one is used"},
        {"[display]\nscale = 3\n" + std::string(300, 'x') + " = 1\n",
         "test.conf:3: [display] " + std::string(300, 'x') + ": no such setting"},
        {"[display]\nscale = 3\n[keys]\nShift = E\n", "test.conf:4: [keys] Shift: no such key"},
        {"[display]\nscale = 3\n[keys]\n! = E\n", "test.conf:4: [keys] !: no such key"},
        {"[display]\nscale = 3\n[keys]\nW = up-left\n",
         "test.conf:4: [keys] W = up-left: no such PC key"},
        {"[display]\nscale = 3\n[keys]\nW = E\nw = R\n",
         "test.conf:5: [keys] W is mapped again (first on line 4); the last one is used"},
    };
    for (const Case& c : cases) {
        std::string complaints;
        const Settings s = fromText(c.text, complaints);
        EXPECT_NE(complaints.find(c.complaint), std::string::npos) << c.text << "\ngave:\n"
                                                                   << complaints;
        // Several rows would give something else if the fault were handled differently: the 2
        // outside any section must not count, the repeated scale must end on its last value, and
        // huge must leave the 3 before it in force.
        EXPECT_EQ(s.player.display.scale, 3) << c.text;
    }
}

TEST(SettingsReport, ComplaintsComeBackAsRecordsOfWhereTheLineAndWhat) {
    SettingsReport report;
    Settings s;
    applyConfigText(s, "[display]\nscale = 3\nscale = huge\n", "box", report);
    // Applied to the same settings and the same report, so its complaint follows those of the
    // text. Null for every other name means that those variables are not set. Volume was not
    // touched before, so the message names its default, 25.
    applyEnvironment(
        s,
        [](const char* name) {
            return std::string_view(name) == "VELKARDS_VOLUME" ? "loud" : nullptr;
        },
        report);
    const std::vector<SettingsComplaint> expected{
        {"box", 3, "[display] scale is set again (first on line 2); the last one is used"},
        {"box", 3, "[display] scale: \"huge\" is not a whole number from 0 to 16; using 3"},
        {"VELKARDS_VOLUME", 0, "\"loud\" is not a whole number from 0 to 100; using 25"},
    };
    EXPECT_EQ(report.complaints, expected);
    // The desktop's terminal: the program, the place with its line, what.
    EXPECT_EQ(complaintLine("velkards", expected[1]),
              "velkards: box:3: [display] scale: \"huge\" is not a whole number from 0 to 16; "
              "using 3");
    // A line number of 0 stands for a place without lines, such as a variable, and is left out of
    // the printed form. The program's name is the caller's choice, so another program can use the
    // same records.
    EXPECT_EQ(complaintLine("velkards-script", expected[2]),
              "velkards-script: VELKARDS_VOLUME: \"loud\" is not a whole number from 0 to 100; "
              "using 25");
}

TEST(ConfigFile, TwoInputsMayPlayOneKeyAndTheLastMappingOfAnInputWins) {
    std::string complaints;
    const Settings s = fromText("[keys]\nW = E\nI = E\nK = X\nk = NONE\n", complaints);
    const InputMap& keys = s.player.input.keys;
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::w)), PcKey::e);
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::i)), PcKey::e);
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::k)), PcKey::none);
    EXPECT_EQ(complaints.find("line 2"), std::string::npos) << "W and I on E is fine";
    EXPECT_NE(complaints.find("test.conf:5: [keys] K is mapped again (first on line 4)"),
              std::string::npos)
        << complaints;
}

TEST(ConfigFile, JunkIsSkippedQuietlyEnoughAndNeverStopsTheRest) {
    std::string junk = "[display]\nscale = 3\n";
    for (int i = 0; i < 5000; ++i) {
        junk += "[section" + std::to_string(i) + "]\nname = value\n";
        // The length is given because the literal holds a zero byte: without it the string would
        // end after two bytes and lose the equals sign, the 0x7f and the line break. With the two
        // lines above, 5000 rounds make 15000 lines of junk.
        junk += std::string("\x01\xff\x00=\x7f\n", 6);
    }
    junk += "[sound]\nvolume = 50\n";
    std::string complaints;
    const Settings s = fromText(junk, complaints);
    EXPECT_EQ(s.player.display.scale, 3);
    EXPECT_EQ(s.player.sound.volume, 50) << "what is valid after the junk is used too";
    // The number of lines shown is bounded however many faults there are, and a closing line says
    // that more were found. Without the bound a damaged file would flood the terminal and hide the
    // first, useful complaints.
    EXPECT_LT(std::count(complaints.begin(), complaints.end(), '\n'), 25) << complaints;
    EXPECT_NE(complaints.find("more faults; they are not shown"), std::string::npos);
}

TEST_F(SettingsFiles, FilesThatCannotBeReadAreNamedAndTheGameStartsOnTheRest) {
    environment_["VELKARDS_SCALE"] = "2";
    struct Case {
        std::string config;
        std::string complaint;
    };
    // 10 << 20 is 10485760, so the comment line in the middle alone is 10 MiB, about ten times the
    // 1024 KiB that a config file may have.
    const fs::path big =
        write("big.conf", "[display]\nscale = 5\n" + std::string(10 << 20, ';') + "\nscale = 6\n");
    // Four ways to fail: nothing there, a folder, a file that can be opened but not read, and one
    // that is too long. On Linux /proc/self/mem opens like a plain file, but a read from its start
    // fails since nothing is mapped at address 0, so it tests the error of reading and not that of
    // opening.
    const Case cases[] = {
        {(dir_ / "missing.conf").string(), "missing.conf: cannot read it: no such file"},
        {dir_.string(), ": is a folder, not a settings file"},
        {"/proc/self/mem", "/proc/self/mem: cannot read it"},
        {big.string(), "big.conf: is longer than 1024 KiB"},
    };
    for (const Case& c : cases) {
        const StartUp s = start({"--config", c.config, "--volume", "40"});
        // An unset exit status means that the game goes on to start; a value means that the
        // program ends with it. A config file that cannot be read is therefore reported but does
        // not stop the game, even when it was named with --config.
        EXPECT_FALSE(s.exitStatus) << c.config;
        EXPECT_NE(err_.str().find(c.complaint), std::string::npos)
            << c.config << " gave: " << err_.str();
        EXPECT_EQ(s.settings.player.display.scale, 2) << "the variable still counts";
        EXPECT_EQ(s.settings.player.sound.volume, 40) << "the command line still counts";
    }
}

TEST_F(SettingsFiles, EachSourceOverridesTheOneBefore) {
    // The settings are spread so that each shows one step: scale is in the file, the variable and
    // the command line (3, 4, 5), volume in the file and the variable (60, 70), aspect and filter
    // in the file alone.
    write("home/.config/velkards/velkards.conf",
          "[display]\nscale = 3\naspect = 1\n[sound]\nvolume = 60\nfilter = 0\n");
    environment_["VELKARDS_VOLUME"] = "70";
    environment_["VELKARDS_SCALE"] = "4";
    const StartUp s = start({"--scale", "5"});
    // A value replaced by a later source is no fault, unlike a name set twice within one file,
    // which is reported.
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(s.settings.player.display.scale, 5) << "the command line over the variable";
    EXPECT_EQ(s.settings.player.sound.volume, 70) << "the variable over the file";
    EXPECT_TRUE(s.settings.player.display.aspect) << "the file over the default";
    EXPECT_FALSE(s.settings.player.sound.filter);

    // The variables from above stay set, so the checks that follow use aspect and fullscreen,
    // which no variable touches. The file under HOME is still there with aspect = 1; reading
    // aspect as off shows that it was not read as well.
    environment_["XDG_CONFIG_HOME"] = (dir_ / "xdg").string();
    write("xdg/velkards/velkards.conf", "[display]\naspect = 0\nfullscreen = 1\n");
    const StartUp xdg = start({});
    EXPECT_FALSE(xdg.settings.player.display.aspect) << "XDG_CONFIG_HOME's file, not ~/.config's";
    EXPECT_TRUE(xdg.settings.player.display.fullscreen);

    // The file sets filter alone, while the one under XDG_CONFIG_HOME still asks for fullscreen.
    // Fullscreen being off proves that the named file is read instead of the default one and not
    // on top of it.
    const fs::path named = write("named.conf", "[sound]\nfilter = 0\n");
    const StartUp chosen = start({"--config", named.string()});
    EXPECT_FALSE(chosen.settings.player.sound.filter);
    EXPECT_FALSE(chosen.settings.player.display.fullscreen) << "--config replaces the default file";
}

TEST_F(SettingsFiles, NoFileAndNoOptionIsTheGameAsItAlwaysWas) {
    const StartUp s = start({});
    // Compares everything at once, so a source that changes a setting without being asked to shows
    // up here, whichever setting it is.
    EXPECT_EQ(s.settings, Settings{});
    EXPECT_FALSE(s.exitStatus);
    EXPECT_EQ(err_.str(), "") << "a missing default file is no fault";
    EXPECT_EQ(out_.str(), "");
}

TEST_F(SettingsFiles, EveryOptionSetsItsSetting) {
    // Mixes switches without a value, on/off words, numbers and names. The folder for --data has
    // to exist, as the option refuses one that does not.
    const StartUp s = start({"--scale", "3", "--aspect", "--fullscreen", "--volume", "80",
                             "--filter", "off", "--repeat", "each", "--data", dir_.string(),
                             "--no-idle", "--latency-log", "keys.log"});
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(s.settings,
              (Settings{.player = {.display = {.scale = 3, .aspect = true, .fullscreen = true},
                                   .sound = {.volume = 80, .filter = false},
                                   .input = {.repeat = KeyRepeat::each},
                                   .files = {.dataDirectory = dir_}},
                        .probes = {.noIdle = true, .latencyLog = "keys.log"}}));
    EXPECT_FALSE(s.exitStatus);

    // Aspect is off by default, so --aspect=0 would prove nothing by itself. With the file turning
    // it on, the option has to turn it off again. The next check mixes the two spellings, --scale
    // 2 and --scale=4, which must count as the same option.
    write("home/.config/velkards/velkards.conf", "[display]\naspect = 1\n");
    EXPECT_FALSE(start({"--aspect=0"}).settings.player.display.aspect)
        << "a switch can be turned off";
    EXPECT_EQ(start({"--scale", "2", "--scale=4"}).settings.player.display.scale, 4)
        << "the last one counts";
}

TEST_F(SettingsFiles, BadOptionsAreNamedAndTheRestIsUsed) {
    struct Case {
        std::vector<std::string> words;
        std::string complaint;
    };
    // Each row carries --volume 40 beside the fault, before or after it, to show that its
    // neighbours still count. An option's name is not taken as a value: in --scale --aspect and
    // --config --volume 40 the first lacks its value and the second keeps its own meaning. An
    // unknown option, however, takes the word after it into its complaint, as in --zoom 3.
    const Case cases[] = {
        {{"--volume", "40", "--scale"}, "velkards: --scale: needs a value (N); it is ignored"},
        {{"--volume", "40", "--scale", "--aspect"}, "velkards: --scale: needs a value (N)"},
        {{"--volume", "40", "--scale=big"},
         "velkards: --scale: \"big\" is not a whole number from 0 to 16; using 0"},
        {{"--volume", "40", "--filter", "maybe"}, "velkards: --filter: \"maybe\" must be 0 or 1"},
        {{"--volume", "40", "--repeat", "all"}, "velkards: --repeat: \"all\" must be pc or each"},
        {{"--zoom", "3", "--volume", "40"},
         "velkards: --zoom 3: no such option (see --help); it is ignored"},
        {{"--volume", "40", "arena.are"}, "velkards: arena.are: unexpected word; it is ignored"},
        {{"--config", "--volume", "40"}, "velkards: --config: needs a FILE"},
        {{"--volume", "40", "--data", "/no/such/folder"},
         "velkards: --data: \"/no/such/folder\" "
         "is not a directory; the default is used"},
    };
    for (const Case& c : cases) {
        const StartUp s = start(c.words);
        EXPECT_FALSE(s.exitStatus) << c.words[0] << ": the game starts";
        EXPECT_NE(err_.str().find(c.complaint), std::string::npos)
            << c.complaint << "\ngave: " << err_.str();
        EXPECT_EQ(s.settings.player.sound.volume, 40) << c.complaint;
        // No row gives a scale that can be used, so it must stay at its default, 0, including in
        // the rows where --scale itself is the faulty option.
        EXPECT_EQ(s.settings.player.display.scale, 0) << c.complaint;
    }
}

TEST_F(SettingsFiles, HelpListsEveryOptionWithItsDefault) {
    const StartUp s = start({"--help"});
    // Zero here is a status that is set, so the program ends well without starting the game; an
    // unset one would let the game start.
    EXPECT_EQ(s.exitStatus, 0);
    const std::string help = out_.str();
    for (const SettingOption& option : settingOptions()) {
        // The space after the name keeps it from matching the beginning of a longer option's name.
        // The text from there to the end of the line is the option's entry, and the default has to
        // be on that same line.
        const auto at = help.find(optionName(option) + " ");
        ASSERT_NE(at, std::string::npos) << optionName(option);
        const std::string line = help.substr(at, help.find('\n', at) - at);
        EXPECT_NE(line.find("(default "), std::string::npos) << line;
        EXPECT_NE(help.find(variableName(option)), std::string::npos) << variableName(option);
    }
    for (const char* other : {"--config FILE", "--write-config [FILE]", "--help", "--version"})
        EXPECT_NE(help.find(other), std::string::npos) << other;
    // The help shows the path worked out from this run's HOME and not a fixed text, so it must
    // match the test's folder.
    EXPECT_NE(help.find(homeConfig().string()), std::string::npos) << "where the file is read";

    const StartUp version = start({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the output begins with the program's name and a space.
    EXPECT_EQ(out_.str().rfind("velkards ", 0), 0u) << out_.str();
}

TEST_F(SettingsFiles, WrittenConfigHoldsEverySettingAndReadsBackTheSame) {
    // Without a FILE, --write-config writes to the default path. The other options are applied
    // first, so the file holds their values and the program ends with status 0 instead of starting
    // the game.
    const StartUp written =
        start({"--scale", "3", "--repeat", "each", "--filter", "off", "--write-config"});
    EXPECT_EQ(written.exitStatus, 0);
    EXPECT_NE(out_.str().find(homeConfig().string()), std::string::npos) << out_.str();
    std::ifstream in(homeConfig());
    std::stringstream text;
    text << in.rdbuf();
    for (const SettingOption& option : settingOptions()) {
        // An option without a section has no place in the file and is skipped. For the others the
        // line break in front of the key makes sure of a line that counts, since one commented out
        // would begin with a semicolon.
        if (option.section.empty()) continue;
        EXPECT_NE(text.str().find("\n" + fileKeyName(option) + " = "), std::string::npos)
            << option.name;
        EXPECT_NE(text.str().find("; " + std::string(option.help)), std::string::npos)
            << option.name;
    }
    EXPECT_NE(text.str().find("\npad2.a = KPENTER\n"), std::string::npos) << "the pads' keys";

    // No options this time, so the three changed values can come from nowhere but the file just
    // written. The key map was not changed, so the pads' lines, which are written in full, must
    // read back as the default map.
    const StartUp read = start({});
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(read.settings.player.display.scale, 3);
    EXPECT_EQ(read.settings.player.input.repeat, KeyRepeat::each);
    EXPECT_FALSE(read.settings.player.sound.filter);
    EXPECT_EQ(read.settings.player.input.keys, InputMap{});
}

TEST_F(SettingsFiles, KeyMapsSurviveWritingAndReading) {
    Settings s;
    InputMap& keys = s.player.input.keys;
    keys.set(HostInput::keyboard(PcKey::w), PcKey::e);
    // A key that plays nothing needs a line of its own in the file. Were it left out, the reader
    // would keep the default for it and the map would come back different.
    keys.set(HostInput::keyboard(PcKey::f1), PcKey::none);
    keys.set(HostInput::padInput(1, PadControl::b), PcKey::escape);
    keys.set(HostInput::padInput(0, PadControl::up), PcKey::up);
    // Keys an INI file would read as comments, sections or the '=' itself.
    keys.set(HostInput::keyboard(PcKey::semicolon), PcKey::leftBracket);
    // The three mappings form a ring, so the semicolon, the bracket and the equals sign each
    // appear once on the left of a line and once on the right. Written bare, a line starting with
    // a semicolon would be a comment and one with a bracket a section.
    keys.set(HostInput::keyboard(PcKey::leftBracket), PcKey::equals);
    keys.set(HostInput::keyboard(PcKey::equals), PcKey::semicolon);
    // Neither folder exists yet, so writing has to make both of them.
    const fs::path path = dir_ / "deep" / "folder" / "keys.conf";
    const Result<void> written = writeConfigFile(s, path);
    // Stops the test here on failure, as reading a file that was not written would only add
    // misleading errors.
    ASSERT_TRUE(written) << written.error();
    SettingsReport report;
    Settings back;
    const Result<void> read = applyConfigFile(back, path, true, report);
    EXPECT_TRUE(read) << read.error();
    EXPECT_EQ(said(report), "");
    EXPECT_EQ(back, s);
}

TEST_F(SettingsFiles, AConfigThatCannotBeWrittenSaysWhy) {
    // A plain file where a folder is needed makes the path impossible to create for any user.
    // Taking away permissions would not do, since root could still write.
    write("file", "");
    const StartUp s = start({"--write-config", (dir_ / "file" / "velkards.conf").string()});
    EXPECT_EQ(s.exitStatus, 1);
    EXPECT_NE(err_.str().find("velkards: --write-config: cannot"), std::string::npos) << err_.str();
}

TEST(ConfigFile, EveryFaultyLineIsToldInLineOrderAmongTheRest) {
    SettingsReport report;
    Settings s;
    applyConfigText(s,
                    "[display]\n"
                    "scale = huge\n"
                    "just words\n"
                    "[sound\n"
                    "volume = 50\n"
                    "more words\n"
                    "[input]\n"
                    "repeat = all\n"
                    "[keys]\n"
                    "W = \"E\n",
                    "box", report);
    // The whole list is compared, so the order and the number of complaints count as well as the
    // wording. Faults in the form of a line and faults in a value come out together by line and
    // not one kind after the other. Nothing was set before these lines, so the fallbacks named are
    // the defaults, 0 and pc.
    const std::vector<SettingsComplaint> expected{
        {"box", 2, "[display] scale: \"huge\" is not a whole number from 0 to 16; using 0"},
        {"box", 3, "neither NAME = VALUE nor a [section]; the line is ignored"},
        {"box", 4, "[sound has no closing ]; read as [sound]"},
        {"box", 6, "neither NAME = VALUE nor a [section]; the line is ignored"},
        {"box", 8, "[input] repeat: \"all\" must be pc or each; using pc"},
        {"box", 10,
         "W: a value in quotes needs its closing quote, and nothing after it but a comment; "
         "the line is ignored"},
    };
    EXPECT_EQ(report.complaints, expected);
    EXPECT_EQ(s.player.sound.volume, 50) << "the lines after an unclosed [sound are [sound]'s";
}

TEST(ConfigFile, MessagesShowUnprintableBytesEscaped) {
    std::string complaints;
    // The bytes are chosen for what a terminal would do with them: ESC [2J clears the screen and
    // 0x07 rings the bell. 0xC2 0x9B is valid UTF-8, but for a control character, while 0xE2 0x86
    // 0x91 is an ordinary arrow, and 0xFF and a lone 0x9B are not UTF-8 at all.
    fromText(
        "[display]\nscale = \x1b[2J\x07\xff\n[\x9b\x01]\nx = 1\n"
        "[keys]\n\xc2\x9b = E\nW = \xe2\x86\x91\n",
        complaints);
    for (const char c : complaints) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
        // 0x20, although the UTF-8 of the arrow is allowed in the output.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << int(byte) << complaints;
    }
    // Control characters and broken UTF-8 are shown as \x and two hex digits for each byte,
    // whereas the printable arrow passes through as it is.
    for (const char* shown : {"\"\\x1B[2J\\x07\\xFF\"", "[\\x9B\\x01]",
                              "[keys] \\xC2\\x9B:", "W = \xe2\x86\x91: no such PC key"})
        EXPECT_NE(complaints.find(shown), std::string::npos) << shown << " in\n" << complaints;
}

TEST_F(SettingsFiles, EveryValueTheGameTakesSurvivesWritingAndReading) {
    // A path of some 3900 characters that does not exist. Its last part alone is longer than file
    // systems usually allow, so it also shows that --arenas takes a path without looking for it,
    // unlike --data.
    const fs::path arenas = dir_ / ("arenas " + std::string(3900, 'a'));
    struct Case {
        std::string option;
        std::string value;
    };
    // Each value holds something that a plain NAME = VALUE line would lose or misread: spaces at
    // both ends, a semicolon after a space, a line break, quotes, a backslash. The last is exactly
    // as long as a value may be.
    const Case cases[] = {
        {"--arenas", arenas.string()},
        {"--record", " a ;recording\nwith a line break and \"quotes\" "},
        {"--pad1", "8BitDo \\ Pro ; 2"},
        {"--pad2", std::string(maxValueLength, 'x')},
    };
    std::vector<std::string> words;
    for (const auto& [option, value] : cases) {
        words.push_back(option);
        words.push_back(value);
    }
    const fs::path file = dir_ / "written.conf";
    words.push_back("--write-config=" + file.string());
    const StartUp written = start(words);
    EXPECT_EQ(err_.str(), "");
    // The second half reads this file, so there is no point in going on without it.
    ASSERT_EQ(written.exitStatus, 0);

    const StartUp read = start({"--config", file.string()});
    EXPECT_EQ(err_.str(), "") << "the file the game wrote reads back without a fault";
    // First against what the command line gave, then two of the values against the originals, so a
    // value cut short before it was even written does not pass just because both sides lost the
    // same part.
    EXPECT_EQ(read.settings.player, written.settings.player);
    EXPECT_EQ(read.settings.player.files.arenaDirectory, arenas.string());
    // The names are counted from 0 in the array and from 1 in the options, so index 1 is --pad2.
    EXPECT_EQ(read.settings.player.input.pads.names[1], std::string(maxValueLength, 'x'));

    // What the game does not take, no source gives it.
    const StartUp tooLong = start({"--pad2", std::string(maxValueLength + 1, 'x')});
    // One character over the limit, 4097, and the value is refused instead of shortened: the
    // complaint quotes its beginning, and the pad's name stays empty.
    EXPECT_NE(err_.str().find("velkards: --pad2: \"xxxx"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("is longer than 4096 characters"), std::string::npos) << err_.str();
    EXPECT_EQ(tooLong.settings.player.input.pads.names[1], "");
}

TEST_F(SettingsFiles, AFifoOrADeviceAsConfigFileIsRefusedUnopened) {
    const fs::path fifo = dir_ / "fifo.conf";
    // Opening a FIFO to read blocks until someone opens it to write, so a start that simply opened
    // the file would hang. The kind of file has to be found out first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Today's reading must not wait for a writer: if it does, this one lets it
    // go after a while, and the test fails instead of hanging.
    std::atomic<bool> done = false;
    // Waits up to 300 times 10 ms, 3 seconds, which is longer than the 2 seconds the start is
    // allowed, so a start that had to be let go still fails. It uses done and fifo by reference
    // and so must be joined before the test returns.
    std::thread writer([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        // With O_NONBLOCK this opening succeeds only if a reader has the FIFO open or is waiting
        // for it; otherwise it fails at once and the thread ends instead of hanging in its turn.
        // Closing it straight away gives the reader an end of file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const auto started = std::chrono::steady_clock::now();
    const StartUp s = start({"--config", fifo.string(), "--volume", "40"});
    // Measured before done is set and the thread joined, so the thread's last sleep is not counted
    // as part of the start.
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    writer.join();
    EXPECT_LT(took, std::chrono::seconds(2)) << "the start waited for a writer to the FIFO";
    EXPECT_NE(err_.str().find("fifo.conf: is a FIFO, not a settings file; it is not read; the "
                              "defaults are used"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(s.settings.player.sound.volume, 40);

    // /dev/zero never ends, so reading it to the end of the file would not finish. It is refused
    // by its kind, as the FIFO is.
    start({"--config", "/dev/zero"});
    EXPECT_NE(err_.str().find("/dev/zero: is a device, not a settings file"), std::string::npos)
        << err_.str();
}

TEST_F(SettingsFiles, HelpAndTheWrittenFileAreAPlayersCompleteReference) {
    start({"--help"});
    // Copied because the next start() empties out_. A FILE of - sends the config to the output
    // instead of to disk, which is how the second text is taken.
    const std::string help = out_.str();
    start({"--write-config", "-"});
    const std::string file = out_.str();
    // The keys of the players and the menus, Pause, the pads and their buttons,
    // the key map's names, the modifiers among them.
    for (const char* told :
         {"E up, D down, S left, F right, Tab fire", "keypad 8 up", "S start a match", "Pause",
          "Alt+Enter", "LSHIFT RSHIFT LCTRL RCTRL", "LALT RALT CAPSLOCK NUMLOCK", "SCROLLLOCK",
          "no longer shifts", "RSHIFT = KPENTER", "KPENTER", "pad1.CONTROL", "rightstickright",
          "lefttrigger"}) {
        EXPECT_NE(help.find(told), std::string::npos) << "--help: " << told;
    }
    // The searches for the rows begin at the table's heading, since short names such as up or a
    // can also occur in the text before it.
    const auto table = help.find("  CONTROL ");
    ASSERT_NE(table, std::string::npos) << help;
    for (int c = 0; c < padControlCount; ++c) {
        // The name comes with its pad in front, and cutting five characters removes that pad1.
        // part, so pad1.up becomes up, as the table lists each control once for both pads.
        const std::string control = padInputName(0, static_cast<PadControl>(c)).substr(5);
        const InputMap defaults;
        // Controls up to right in the enum are the directions, which the d-pad and the stick
        // share, and their rows say so. The comparison depends on the directions coming first in
        // PadControl.
        const std::string row =
            "\n  " + control + (c <= static_cast<int>(PadControl::right) ? " (d-pad, stick)" : " ");
        const auto at = help.find(row, table);
        ASSERT_NE(at, std::string::npos) << "--help's pads table: " << control;
        // The match begins at the line break before the row, so the row starts one further on and
        // ends before the next break. With the match at 100 and the next break at 140, it is the
        // 39 characters from 101.
        const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        for (int pad = 0; pad < padCount; ++pad) {
            const PcKey key = defaults.map(HostInput::padInput(pad, static_cast<PadControl>(c)));
            EXPECT_NE(line.find(" " + pcKeyName(key)), std::string::npos) << line;
        }
    }
    // The ranges, and what an empty value means.
    for (const SettingOption& option : settingOptions()) {
        Settings s;
        // -1 is out of range for the numeric options, so each refuses it with a message that names
        // its range. Options of another kind may accept it, and their result is dropped on the
        // next line.
        const Result<void> refused = option.set(s, "-1");
        if (option.valueName != "N") continue;
        const std::string& why = refused.error();
        // Takes the limits from the refusal, so help and checking cannot drift apart. From a
        // message ending in "from 0 to 16" this leaves "0 to 16"; the part before the first space
        // is 0, the part after the last is 16, and the help must then say 0-16. It needs a message
        // that ends with the upper limit.
        const std::string range = why.substr(why.find("from ") + 5);
        const std::string low = range.substr(0, range.find(' '));
        const std::string high = range.substr(range.rfind(' ') + 1);
        EXPECT_NE(option.help.find(low + "-" + high), std::string::npos) << option.help;
        EXPECT_NE(help.find(low + "-" + high + ": "), std::string::npos) << option.name;
    }
    EXPECT_NE(help.find("0-16: window size"), std::string::npos);
    EXPECT_NE(help.find("0-100: loudness"), std::string::npos);
    EXPECT_NE(help.find("(default beside the program, else the install's share/velkards)"),
              std::string::npos);
    EXPECT_EQ(help.find("--data DIR                  where the game's own data files are, after "
                        "the current directory (default none)"),
              std::string::npos);
    // The written file: every keyboard line the game uses as a comment, the
    // pads' lines as they are, the dead zone and the pads' names.
    for (const char* told :
         {"\n; E = E ", "\n; TAB = TAB ", "\n; KP8 = KP8 ", "\n; KPENTER = KPENTER", "\n; P = P ",
          "\n; SPACE = SPACE", "\n; PAUSE = PAUSE", "\npad1.b = S\n", "\npad2.b = NONE\n",
          "\npad2.rightstickup = V\n", "\n[pads]\n", "\ndeadzone = 50\n", "\npad1 = \n",
          "RSHIFT LCTRL"}) {
        // A key that plays itself is written as a comment, as in ; E = E, so a player sees the
        // name without the line taking effect. The pads' lines are active even at their defaults.
        EXPECT_NE(file.find(told), std::string::npos) << "the written file: " << told;
    }
    Settings back;
    SettingsReport report;
    // What the game writes with nothing changed must read back as the defaults without a
    // complaint. That holds for the commented keys, the pads' lines that repeat the defaults and
    // the pad names left empty.
    applyConfigText(back, file, "written", report);
    EXPECT_EQ(said(report), "");
    EXPECT_EQ(back, Settings{});
}

TEST(ConfigFile, AMappedModifierPlaysItsKeyAndNoLongerShifts) {
    std::string complaints;
    const Settings s = fromText("[keys]\nRSHIFT = KPENTER\nRCTRL = TAB\nLALT = NONE\n", complaints);
    EXPECT_EQ(complaints, "");
    const InputMap& keys = s.player.input.keys;
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::rightShift)), PcKey::keypadEnter);
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::rightCtrl)), PcKey::tab);
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::leftAlt)), PcKey::none);
    // Left and right modifiers are separate inputs, so mapping RSHIFT does not touch LSHIFT, which
    // still gives itself.
    EXPECT_EQ(keys.map(HostInput::keyboard(PcKey::leftShift)), PcKey::leftShift) << "still itself";
}

TEST(SettingsReadme, TheKeyMapsNamesAreTheReadmesAndModifiersAreMappable) {
    // VELKARDS_SOURCE_DIR must be a string literal set by the build. If the README cannot be
    // opened the text stays empty, and the test stops at the missing heading.
    std::ifstream in(std::string(VELKARDS_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const auto section = readme.find("### The key map");
    ASSERT_NE(section, std::string::npos);
    // The section runs up to the next heading of the same level. If it is the last one, the search
    // gives npos and the length becomes very large, which substr cuts off at the end of the text.
    const std::string keyMap = readme.substr(section, readme.find("\n### ", section + 1) - section);
    EXPECT_EQ(keyMap.find("always themselves"), std::string::npos) << "they can be mapped";
    for (int k = 1; k < 256; ++k) {
        const auto name = keyName(static_cast<PcKey>(k));
        // Numbers without a key have no name. Names of one character are skipped because a single
        // letter or digit would be found in nearly any text and prove nothing.
        if (!name || name->size() == 1) continue;
        // The function and keypad keys may be described as ranges, so they are not looked for one
        // by one; the ends, F1 and F12, KP0 and KP9, are checked below together with KPENTER.
        if (name->starts_with("F") || name->starts_with("KP") || name == "KPENTER") continue;
        EXPECT_NE(keyMap.find(*name), std::string::npos) << *name;
    }
    for (const char* named : {"F1", "F12", "KP0", "KP9", "KPENTER", "RSHIFT = KPENTER",
                              "no longer shifts", "pad1.", "lefttrigger", "rightstickup"})
        EXPECT_NE(keyMap.find(named), std::string::npos) << named;
    for (int c = 0; c < padControlCount; ++c) {
        const std::string control = padInputName(0, static_cast<PadControl>(c)).substr(5);
        EXPECT_NE(keyMap.find(control), std::string::npos) << control;
    }
}

TEST(SettingsReadme, TheReadmeDocumentsEveryOptionAsHelpDoes) {
    std::ifstream in(std::string(VELKARDS_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    ASSERT_FALSE(readme.empty());
    const Settings defaults;
    for (const SettingOption& option : settingOptions()) {
        const std::string name = optionName(option);
        // The closing backtick is left out of the search because a value's name can stand between
        // the option and it, as in `--config FILE`.
        const auto row = readme.find("| `" + name);
        ASSERT_NE(row, std::string::npos) << name << " has no row in the README's table";
        const std::string line = readme.substr(row, readme.find('\n', row) - row);
        EXPECT_NE(line.find("`" + variableName(option) + "`"), std::string::npos) << line;
        // An option without a section cannot be set in the file, so its row is checked for the
        // variable alone, not for a file key or a default.
        if (option.section.empty()) continue;
        EXPECT_NE(line.find("`[" + std::string(option.section) + "] " + fileKeyName(option) + "`"),
                  std::string::npos)
            << line;
        // The text of the default comes from the option itself, so a changed default fails here
        // until the README follows. Switches give 1 or 0, while the table says on or off, hence
        // the translation. The default is the row's last column: a volume of 25 needs a line
        // ending in | 25 |.
        std::string shown = option.get(defaults);
        if (option.valueName.empty() || option.valueName == "on|off")
            shown = shown == "1" ? "on" : "off";
        EXPECT_TRUE(line.ends_with("| " + shown + " |")) << line << ": the default is " << shown;
    }
    for (const char* other :
         {"`--config FILE`", "`--write-config [FILE]`", "`--help`", "`--version`"})
        EXPECT_NE(readme.find(other), std::string::npos) << other;
}

}  // namespace
