// The program as a user starts it: options, the default-script search,
// bundling, and what a failure prints.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/command_line.h"
#include "tests/process.h"

namespace runqrl::test {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullptr, removes) environment variables for one scope.
class ScopedEnv {
public:
    // Records each variable's value before changing it, and records nullopt if it was not set, so
    // the destructor can tell "restore" from "remove".
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (auto [name, value] : vars) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    // Puts back each saved value, or removes the variable if it had none when the scope began.
    ~ScopedEnv() {
        for (const auto& [name, old] : saved_) {
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    // Names with their earlier values, in the order they were changed.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CommandLine : public ::testing::Test {
protected:
    // A folder per process id, and SDL drivers that need neither a display nor a sound device, for
    // the programs these tests start.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qrl_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Removes the folder and everything the test wrote or the program made in it.
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Puts the binary's path in front of the words and runs the program with the test folder as
    // its working directory.
    Result runqrl(std::vector<std::string> words) {
        words.insert(words.begin(), RUNQRL_BINARY);
        return run(words, dir);
    }
    fs::path dir;
};

TEST_F(CommandLine, VersionAndHelp) {
    Result v = runqrl({"-v"});
    EXPECT_EQ(v.status, 0);
    // The version line must match exactly, with its trailing newline.
    EXPECT_EQ(v.out, "runqrl 1.22-17z63 2007-11-21\n");
    Result h = runqrl({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out,
              "\n\nRUNQRL - QRL Script parser\n"
              "USAGE runqrl [OPTIONS] file_script\n\n"
              "File_script must be a file with QRL sintax\n\n\n"
              "OPTIONS:\n\n"
              "-v, --version                  Show current version of QRL\n"
              "-?, --help                     Show this help message\n"
              "-dfps, --disable-fps           Disable the fps control\n"
              "-fps x                         Force the program to run at x fps\n"
              "-efskip, --enable-frame-skip   Force the program to skip frames\n"
              "-dfskip, --disable-frame-skip  Force the program not to skip frames\n"
              "-ds, --disable-sound           Disable the sound support\n"
              "-dn, --disable-network         Disable the network support\n"
              "-fs, --fullscreen              Force the program to run in FULLSCREEN mode\n"
              "-win, --window                 Force the program to run in WINDOW mode\n"
              "-w x, --width x                Force the video mode initialization with x width\n"
              "-h x, --height x               Force the video mode initialization with x height\n"
              "--console                      Print the console commands (C_PRINT_*, BR) on standard output\n"
              "--headless                     Render off screen and play audio nowhere (no display needed)\n"
              "--bundle file_script -o output Write a program that runs file_script on its own\n"
              "--check file_script...         Check the scripts (or game folders) without running them\n"
              "\n");
    // An unknown option ends with status 1 and names the option on standard error.
    Result bad = runqrl({"--frobnicate"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Unknown option '--frobnicate'"), std::string::npos);
}

// Adds a program name in front, as a real argv has; the pointers point into `words`, which lives
// until parse_command_line returns.
app::CommandLine parse(std::vector<std::string> words, interp::StartupState& startup) {
    words.insert(words.begin(), "runqrl");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return app::parse_command_line(static_cast<int>(argv.size()), argv.data(), startup);
}

// Both spellings of each option set its override and nothing else.
TEST(Options, SetTheStartupOverrides) {
    using S = interp::StartupState;
    // Gathers the eight overrides as doubles, so one comparison covers flags, the frame rate and
    // the sizes together.
    auto overrides = [](const S& s) {
        return std::vector<double>{double(s.qrl_flag_dfps),      s.qrl_force_fps,
                                   double(s.qrl_edfskip_flag),   double(s.qrl_edsound_flag),
                                   double(s.qrl_ednetwork_flag), double(s.qrl_edfs_flag),
                                   double(s.qrl_force_width),    double(s.qrl_force_height)};
    };
    struct Case {
        std::vector<std::string> words;
        // The flags use 1 for an option that turns something on and -1 for one that turns it off,
        // as the cases below show.
        std::vector<std::pair<size_t, double>> changed;  // index into `overrides`, value
    };
    // "-fps x" sets the fps flag as well as the rate, so its case changes two entries.
    const Case cases[] = {
        {{"-dfps"}, {{0, 1}}},
        {{"--disable-fps"}, {{0, 1}}},
        {{"-fps", "12.5"}, {{0, 1}, {1, 12.5}}},
        {{"-efskip"}, {{2, 1}}},
        {{"--enable-frame-skip"}, {{2, 1}}},
        {{"-dfskip"}, {{2, -1}}},
        {{"--disable-frame-skip"}, {{2, -1}}},
        {{"-ds"}, {{3, -1}}},
        {{"--disable-sound"}, {{3, -1}}},
        {{"-dn"}, {{4, -1}}},
        {{"--disable-network"}, {{4, -1}}},
        {{"-fs"}, {{5, 1}}},
        {{"--fullscreen"}, {{5, 1}}},
        {{"-win"}, {{5, -1}}},
        {{"--window"}, {{5, -1}}},
        {{"-w", "640"}, {{6, 640}}},
        {{"--width", "640"}, {{6, 640}}},
        {{"-h", "480"}, {{7, 480}}},
        {{"--height", "480"}, {{7, 480}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        // A script name follows each option, so every parse is complete and must return it
        // unchanged.
        words.push_back("game.qrl");
        S startup;
        app::CommandLine cl = parse(words, startup);
        // Starts from a default StartupState; any override that moves without being listed in the
        // case fails the comparison.
        std::vector<double> expected = overrides(S{});
        for (auto [index, value] : c.changed) expected[index] = value;
        EXPECT_EQ(cl.error, "") << c.words[0];
        EXPECT_EQ(cl.script, "game.qrl") << c.words[0];
        EXPECT_EQ(overrides(startup), expected) << c.words[0];
    }
}

TEST(Options, RefuseMissingOrBadValues) {
    // Sizes must be whole and above zero, as "0" and "1.5" show, and the message repeats the
    // spelling the user typed.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-fps"}, "Error: Option '-fps' needs a value\n"},
        {{"-fps", "fast"}, "Error: Bad frame rate 'fast'\n"},
        {{"--width", "0"}, "Error: Bad size '0' for --width\n"},
        {{"-h", "1.5"}, "Error: Bad size '1.5' for -h\n"},
        {{"--bundle", "a.qrl", "b"}, "Error: Usage: runqrl --bundle file_script -o output\n"},
        {{"-x"}, "Error: Unknown option '-x'\n"},
        {{"--check"}, "Error: Usage: runqrl --check file_script...\n"},
    };
    for (const auto& [words, message] : cases) {
        interp::StartupState startup;
        EXPECT_EQ(parse(words, startup).error, message) << words[0];
    }
}

TEST_F(CommandLine, DefaultScriptSearch) {
    // With no script and none found by the search, the usage text is printed and the status is
    // still 0.
    Result none = runqrl({});
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("USAGE runqrl [OPTIONS] file_script"), std::string::npos);
    write("start.dat", "<C_PRINT_TEXT start><EXIT>");
    write("test.qrl", "<C_PRINT_TEXT test><EXIT>");
    // No script is named, so the default search picks one; --console sends C_PRINT_TEXT to
    // standard output.
    Result found = runqrl({"--console"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "test");  // .qrl names come before .dat names
}

TEST_F(CommandLine, FailuresPrintMessageAndLocation) {
    write("bad.qrl", "<BR>\n\n<DIVIDE_BY_NOTHING>\n<EXIT>\n");
    Result r = runqrl({"bad.qrl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Command DIVIDE_BY_NOTHING not found\n  at bad.qrl:3\n");
    Result missing = runqrl({"absent.qrl"});
    EXPECT_EQ(missing.status, 1);
    // A missing top-level script has no location, while a missing include is placed at its INCLUDE
    // line.
    EXPECT_EQ(missing.err, "Error : Can't find the file 'absent.qrl'\n");
    write("include.qrl", "<BR>\n<INCLUDE absent.qrl>\n<EXIT>\n");
    Result included = runqrl({"include.qrl"});
    EXPECT_EQ(included.status, 1);
    EXPECT_EQ(included.err, "Error : Can't find the file 'absent.qrl'\n  at include.qrl:2\n");
}

TEST_F(CommandLine, TooManyWords) {
    write("ok.qrl", "<EXIT>");
    std::vector<std::string> words = {"ok.qrl"};
    // With the binary in front this is 256 argv entries, which is accepted; the next word makes
    // 257.
    words.resize(255, "w");  // the script and 254 words: 255 in all
    EXPECT_EQ(runqrl(words).status, 0);
    words.push_back("one-more");
    Result r = runqrl(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: QRL accepts maximum 256 arguments\n");
}

TEST_F(CommandLine, BundleRunsOnItsOwn) {
    write("args.qrl", "<INT n>\n<GET_NUMBER_OF_ARGUMENTS n>\n<C_PRINT_VALUE n>\n<EXIT>\n");
    Result b = runqrl({"--bundle", "args.qrl", "-o", "args"});
    ASSERT_EQ(b.status, 0) << b.err;
    // The bundle must be executable, with permissions exactly 0755.
    EXPECT_TRUE(fs::status(dir / "args").permissions() == fs::perms(0755));
    // Set in the environment because every word after a bundle goes to the script, so --console
    // could not be passed.
    setenv("RUNQRL_CONSOLE", "1", 1);
    // Words that look like options belong to the bundled script too.
    Result r = run({(dir / "args").string(), "a", "-v"}, dir);
    unsetenv("RUNQRL_CONSOLE");
    EXPECT_EQ(r.status, 0) << r.err;
    // Counts the program's own name plus "a" and "-v", 3 in all; "-v" does not print the version.
    EXPECT_EQ(r.out, "3");
    // A bundle without "-o output" is refused.
    Result refused = runqrl({"--bundle", "args.qrl"});
    EXPECT_EQ(refused.status, 1);
}

TEST_F(CommandLine, SignalEndsThroughTheExitPath) {
    write("forever.qrl", "<LABEL again>\n<JP again>\n<EXIT>\n");
    std::string binary = RUNQRL_BINARY;
    // posix_spawn takes a null-terminated argv and has no working-directory argument here, hence
    // the cd around it.
    std::vector<char*> argv = {binary.data(), const_cast<char*>("forever.qrl"), nullptr};
    std::string old = fs::current_path();
    fs::current_path(dir);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    fs::current_path(old);
    // The handler is in place from the start; the flag is checked between commands.
    usleep(500000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The program must exit by itself, with the signal's number as its status, rather than be
    // killed by the signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SIGTERM);
}

TEST_F(CommandLine, TemporaryFolderWithoutHome) {
    write("ok.qrl", "<EXIT>");
    // Kept so HOME can be put back after the run; an unset HOME stays unset.
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    unsetenv("HOME");
    Result r = runqrl({"ok.qrl"});
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Warning: Couldn't find the 'HOME' directory for your user.\n"
              "Trying to use the current directory for temporary files.\n");
    // The temporary folder falls back to ".qrltemp" in the current directory.
    EXPECT_TRUE(fs::is_directory(dir / ".qrltemp"));
}

TEST_F(CommandLine, RandomSeed) {
    std::string script = "<FLOAT f>\n";
    // Four draws printed on separate lines, so one difference anywhere changes the output.
    for (int i = 0; i < 4; ++i) script += "<RND f, 0, 1000000><C_PRINT_VALUEF f><BR>\n";
    write("rnd.qrl", script + "<EXIT>\n");
    auto numbers = [&](const char* seed) {
        // nullptr removes RUNQRL_SEED, leaving the program to choose its own seed.
        ScopedEnv env{{"RUNQRL_SEED", seed}};
        Result r = runqrl({"--console", "rnd.qrl"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(numbers("42"), numbers("42"));
    // Equal seeds repeat the sequence; different seeds change it.
    EXPECT_NE(numbers("42"), numbers("43"));
    // Runs started within the same second differ.
    EXPECT_NE(numbers(nullptr), numbers(nullptr));
}

TEST_F(CommandLine, MediaBesideTheScript) {
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "away");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "sprite_hero.png", dir / "game" / "hero.png");
    write("game/note.txt", "beside");
    // The script changes to "away" before reading note.txt, which at first exists only in "game",
    // beside the script.
    write("game/main.qrl",
          "<STRING note>\n<CHDIR away>\n<LOAD_VAR note, note.txt>\n<C_PRINT_TEXT $note><BR>\n"
          "<SET_DISPLAY 32, 32, WINDOW>\n<IMG hero>\n<LOAD_IMG hero, hero.png>\n<C_PRINT_TEXT picture><EXIT>\n");
    ASSERT_EQ(runqrl({"--bundle", "game/main.qrl", "-o", "game/app"}).status, 0);
    ScopedEnv console{{"RUNQRL_CONSOLE", "1"}};
    Result script = runqrl({"--console", "game/main.qrl"});
    // The bundle sits in game but runs with dir as its working directory, and must find the same
    // files.
    Result bundled = run({(dir / "game" / "app").string()}, dir);
    for (const Result& r : {script, bundled}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "beside\npicture");
    }
    // What opens from the working directory is still taken from there.
    write("away/note.txt", "here");
    // Once away/note.txt exists, the copy in the working directory is read before the one beside
    // the script.
    Result here = runqrl({"--console", "game/main.qrl"});
    EXPECT_EQ(here.out, "here\npicture") << here.err;
    // The README's example, from outside its folder.
    Result sprite = runqrl({"--headless", "--console", EXAMPLES_DIR "/sprite.qrl", "screenshot"});
    EXPECT_EQ(sprite.status, 0) << sprite.err;
    EXPECT_TRUE(fs::exists(dir / "sprite.png"));
}

// A folder is a game: its start script runs from inside it, includes and
// files named from there, and bundles the same way.
TEST_F(CommandLine, GameFolder) {
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "other");
    fs::create_directories(dir / "empty");
    write("game/main.qrl",
          "<STRING me, note>\n<GET_ARGUMENT me, 0>\n<INCLUDE part.qrl>\n<LOAD_VAR note, note.txt>\n"
          "<C_PRINT_TEXT $note><EXIT>\n");
    write("game/part.qrl", "<C_PRINT_TEXT $me><BR>\n");
    write("game/note.txt", "inside");
    write("other/start.qrl", "<C_PRINT_TEXT started><EXIT>\n");
    Result game = runqrl({"--console", "game"});
    EXPECT_EQ(game.status, 0) << game.err;
    // Inside the folder, argument 0 is the start script's path as "game/main.qrl", and the include
    // and note.txt are both found.
    EXPECT_EQ(game.out, "game/main.qrl\ninside");
    // A trailing slash is accepted, and start.qrl serves as the start script when there is no
    // main.qrl.
    Result other = runqrl({"--console", "other/"});
    EXPECT_EQ(other.out, "started") << other.err;
    Result empty = runqrl({"empty"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Error: No main.qrl (or other start script) in the folder 'empty'\n");
    ASSERT_EQ(runqrl({"--bundle", "game", "-o", "app"}).status, 0);
    // The bundle lies in dir, the working directory of its run, so note.txt is copied there.
    fs::copy_file(dir / "game" / "note.txt", dir / "note.txt");
    ScopedEnv console{{"RUNQRL_CONSOLE", "1"}};
    Result bundled = run({(dir / "app").string()}, dir);
    EXPECT_EQ(bundled.status, 0) << bundled.err;
    // In a bundle, argument 0 is the bundle's own path.
    EXPECT_EQ(bundled.out, (dir / "app").string() + "\ninside");
}

TEST_F(CommandLine, WithoutADisplay) {
    write("console.qrl", "<C_PRINT_TEXT fine><EXIT>\n");
    write("window.qrl", "<C_PRINT_TEXT before>\n<SET_DISPLAY 64, 64, WINDOW>\n<C_PRINT_TEXT after><EXIT>\n");
    const struct {
        const char* display;
        const char* cause;
    } cases[] = {{nullptr, "no display found"}, {":99", "can't open display :99"}};
    for (const auto& c : cases) {
        // Every variable that could point SDL at a display is cleared for each case and restored
        // when it ends.
        ScopedEnv env{{"SDL_VIDEODRIVER", nullptr},
                      {"WAYLAND_DISPLAY", nullptr},
                      {"XDG_RUNTIME_DIR", nullptr},
                      {"DISPLAY", c.display}};
        Result console = runqrl({"--console", "console.qrl"});
        EXPECT_EQ(console.status, 0);
        EXPECT_EQ(console.out, "fine");
        // A script that never opens a window must run with nothing written to standard error.
        EXPECT_EQ(console.err, "");  // no library chatter
        Result window = runqrl({"--console", "window.qrl"});
        EXPECT_EQ(window.status, 1);
        // Output before SET_DISPLAY still appears; the failure comes when the window is asked for.
        EXPECT_EQ(window.out, "before");
        EXPECT_NE(window.err.find(std::string("Error: Video initialization failed: ") + c.cause), std::string::npos)
            << window.err;
        // The error must mention --headless as the way to run without a display.
        EXPECT_NE(window.err.find("--headless"), std::string::npos) << window.err;
        Result headless = runqrl({"--headless", "--console", "window.qrl"});
        EXPECT_EQ(headless.status, 0) << headless.err;
        EXPECT_EQ(headless.out, "beforeafter");
    }
}

TEST_F(CommandLine, ExamplesRun) {
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".qrl") continue;
        // Each example runs from the examples folder with the same three arguments and must
        // succeed with some output and nothing on standard error.
        Result r =
            run({RUNQRL_BINARY, "--console", "--headless", entry.path().string(), "50", "two", "words"}, EXAMPLES_DIR);
        EXPECT_EQ(r.status, 0) << entry.path() << r.err;
        EXPECT_EQ(r.err, "") << entry.path();
        EXPECT_FALSE(r.out.empty()) << entry.path();
    }
}

}  // namespace
}  // namespace runqrl::test
