// SPDX-License-Identifier: GPL-3.0-or-later
// The settings from every source: the config file, the VELKARDS_* variables and
// the command line, each over the one before, and every fault in them named
// with its place while the rest is used.
#include "services/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "services/command_line.h"
#include "services/config_file.h"
#include "services/config_text.h"

namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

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
        dir_ = fs::temp_directory_path() /
               ("velkards-settings-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        environment_["HOME"] = (dir_ / "home").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path homeConfig() const { return dir_ / "home" / ".config" / "velkards" / "velkards.conf"; }

    // The program started with these words; what it said goes to out_ and err_.
    StartUp start(std::vector<std::string> words) {
        words.insert(words.begin(), "velkards");
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        out_.str("");
        err_.str("");
        return startUpSettings("velkards", static_cast<int>(argv.size()), argv.data(),
                               lookUpIn(environment_), out_, err_);
    }

    fs::path dir_;
    Environment environment_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// The complaints as the terminal shows them.
std::string said(const SettingsReport& report) {
    std::ostringstream err;
    printComplaints(err, "velkards", report.complaints);
    return err.str();
}

Settings fromText(const std::string& text, std::string& complaints) {
    Settings s;
    SettingsReport report;
    applyConfigText(s, text, "test.conf", report);
    complaints = said(report);
    return s;
}

TEST(SettingsEnvironment, TodaysVariablesSetTheGameAndBadValuesKeepTheDefault) {
    struct Case {
        Environment environment;
        Settings expected;
        bool complaint;
    };
    const Settings defaults;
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
        if (c.complaint) {
            EXPECT_NE(errors.find(c.environment.begin()->first), std::string::npos)
                << "the message names the variable: " << errors;
        }
    }
}

TEST(ConfigFile, TheDocumentedExampleSetsEverything) {
    std::string complaints;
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
    Settings expected{.player = {.display = {.scale = 3}, .input = {.repeat = KeyRepeat::each}}};
    expected.player.input.keys.set(HostInput::keyboard(PcKey::w), PcKey::e);
    expected.player.input.keys.set(HostInput::keyboard(PcKey::keypad8), PcKey::up);
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.player.input.keys.map(HostInput::keyboard(PcKey::e)), PcKey::e) << "E stays E too";
}

TEST(ConfigFile, EachFaultNamesItsLineAndTheRestIsUsed) {
    struct Case {
        std::string text;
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
        EXPECT_EQ(s.player.display.scale, 3) << c.text;
    }
}

TEST(SettingsReport, ComplaintsComeBackAsRecordsOfWhereTheLineAndWhat) {
    SettingsReport report;
    Settings s;
    applyConfigText(s, "[display]\nscale = 3\nscale = huge\n", "box", report);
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
        junk += std::string("\x01\xff\x00=\x7f\n", 6);
    }
    junk += "[sound]\nvolume = 50\n";
    std::string complaints;
    const Settings s = fromText(junk, complaints);
    EXPECT_EQ(s.player.display.scale, 3);
    EXPECT_EQ(s.player.sound.volume, 50) << "what is valid after the junk is used too";
    EXPECT_LT(std::count(complaints.begin(), complaints.end(), '\n'), 25) << complaints;
    EXPECT_NE(complaints.find("more faults; they are not shown"), std::string::npos);
}

TEST_F(SettingsFiles, FilesThatCannotBeReadAreNamedAndTheGameStartsOnTheRest) {
    environment_["VELKARDS_SCALE"] = "2";
    struct Case {
        std::string config;
        std::string complaint;
    };
    const fs::path big =
        write("big.conf", "[display]\nscale = 5\n" + std::string(10 << 20, ';') + "\nscale = 6\n");
    const Case cases[] = {
        {(dir_ / "missing.conf").string(), "missing.conf: cannot read it: no such file"},
        {dir_.string(), ": is a folder, not a settings file"},
        {"/proc/self/mem", "/proc/self/mem: cannot read it"},
        {big.string(), "big.conf: is longer than 1024 KiB"},
    };
    for (const Case& c : cases) {
        const StartUp s = start({"--config", c.config, "--volume", "40"});
        EXPECT_FALSE(s.exitStatus) << c.config;
        EXPECT_NE(err_.str().find(c.complaint), std::string::npos)
            << c.config << " gave: " << err_.str();
        EXPECT_EQ(s.settings.player.display.scale, 2) << "the variable still counts";
        EXPECT_EQ(s.settings.player.sound.volume, 40) << "the command line still counts";
    }
}

TEST_F(SettingsFiles, EachSourceOverridesTheOneBefore) {
    write("home/.config/velkards/velkards.conf",
          "[display]\nscale = 3\naspect = 1\n[sound]\nvolume = 60\nfilter = 0\n");
    environment_["VELKARDS_VOLUME"] = "70";
    environment_["VELKARDS_SCALE"] = "4";
    const StartUp s = start({"--scale", "5"});
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(s.settings.player.display.scale, 5) << "the command line over the variable";
    EXPECT_EQ(s.settings.player.sound.volume, 70) << "the variable over the file";
    EXPECT_TRUE(s.settings.player.display.aspect) << "the file over the default";
    EXPECT_FALSE(s.settings.player.sound.filter);

    environment_["XDG_CONFIG_HOME"] = (dir_ / "xdg").string();
    write("xdg/velkards/velkards.conf", "[display]\naspect = 0\nfullscreen = 1\n");
    const StartUp xdg = start({});
    EXPECT_FALSE(xdg.settings.player.display.aspect) << "XDG_CONFIG_HOME's file, not ~/.config's";
    EXPECT_TRUE(xdg.settings.player.display.fullscreen);

    const fs::path named = write("named.conf", "[sound]\nfilter = 0\n");
    const StartUp chosen = start({"--config", named.string()});
    EXPECT_FALSE(chosen.settings.player.sound.filter);
    EXPECT_FALSE(chosen.settings.player.display.fullscreen) << "--config replaces the default file";
}

TEST_F(SettingsFiles, NoFileAndNoOptionIsTheGameAsItAlwaysWas) {
    const StartUp s = start({});
    EXPECT_EQ(s.settings, Settings{});
    EXPECT_FALSE(s.exitStatus);
    EXPECT_EQ(err_.str(), "") << "a missing default file is no fault";
    EXPECT_EQ(out_.str(), "");
}

TEST_F(SettingsFiles, EveryOptionSetsItsSetting) {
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
        EXPECT_EQ(s.settings.player.display.scale, 0) << c.complaint;
    }
}

TEST_F(SettingsFiles, HelpListsEveryOptionWithItsDefault) {
    const StartUp s = start({"--help"});
    EXPECT_EQ(s.exitStatus, 0);
    const std::string help = out_.str();
    for (const SettingOption& option : settingOptions()) {
        const auto at = help.find(optionName(option) + " ");
        ASSERT_NE(at, std::string::npos) << optionName(option);
        const std::string line = help.substr(at, help.find('\n', at) - at);
        EXPECT_NE(line.find("(default "), std::string::npos) << line;
        EXPECT_NE(help.find(variableName(option)), std::string::npos) << variableName(option);
    }
    for (const char* other : {"--config FILE", "--write-config [FILE]", "--help", "--version"})
        EXPECT_NE(help.find(other), std::string::npos) << other;
    EXPECT_NE(help.find(homeConfig().string()), std::string::npos) << "where the file is read";

    const StartUp version = start({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(out_.str().rfind("velkards ", 0), 0u) << out_.str();
}

TEST_F(SettingsFiles, WrittenConfigHoldsEverySettingAndReadsBackTheSame) {
    const StartUp written =
        start({"--scale", "3", "--repeat", "each", "--filter", "off", "--write-config"});
    EXPECT_EQ(written.exitStatus, 0);
    EXPECT_NE(out_.str().find(homeConfig().string()), std::string::npos) << out_.str();
    std::ifstream in(homeConfig());
    std::stringstream text;
    text << in.rdbuf();
    for (const SettingOption& option : settingOptions()) {
        if (option.section.empty()) continue;
        EXPECT_NE(text.str().find("\n" + std::string(option.name) + " = "), std::string::npos)
            << option.name;
        EXPECT_NE(text.str().find("; " + std::string(option.help)), std::string::npos)
            << option.name;
    }
    EXPECT_NE(text.str().find("\npad2.a = KPENTER\n"), std::string::npos) << "the pads' keys";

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
    keys.set(HostInput::keyboard(PcKey::f1), PcKey::none);
    keys.set(HostInput::padInput(1, PadControl::b), PcKey::escape);
    keys.set(HostInput::padInput(0, PadControl::up), PcKey::up);
    // Keys an INI file would read as comments, sections or the '=' itself.
    keys.set(HostInput::keyboard(PcKey::semicolon), PcKey::leftBracket);
    keys.set(HostInput::keyboard(PcKey::leftBracket), PcKey::equals);
    keys.set(HostInput::keyboard(PcKey::equals), PcKey::semicolon);
    const fs::path path = dir_ / "deep" / "folder" / "keys.conf";
    const Result<void> written = writeConfigFile(s, path);
    ASSERT_TRUE(written) << written.error();
    SettingsReport report;
    Settings back;
    const Result<void> read = applyConfigFile(back, path, true, report);
    EXPECT_TRUE(read) << read.error();
    EXPECT_EQ(said(report), "");
    EXPECT_EQ(back, s);
}

TEST_F(SettingsFiles, AConfigThatCannotBeWrittenSaysWhy) {
    write("file", "");
    const StartUp s = start({"--write-config", (dir_ / "file" / "velkards.conf").string()});
    EXPECT_EQ(s.exitStatus, 1);
    EXPECT_NE(err_.str().find("velkards: --write-config: cannot"), std::string::npos) << err_.str();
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
        const auto row = readme.find("| `" + name);
        ASSERT_NE(row, std::string::npos) << name << " has no row in the README's table";
        const std::string line = readme.substr(row, readme.find('\n', row) - row);
        EXPECT_NE(line.find("`" + variableName(option) + "`"), std::string::npos) << line;
        if (option.section.empty()) continue;
        EXPECT_NE(
            line.find("`[" + std::string(option.section) + "] " + std::string(option.name) + "`"),
            std::string::npos)
            << line;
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
