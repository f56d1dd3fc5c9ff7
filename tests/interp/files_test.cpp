// Saved-variable bytes, file and folder commands, environment, data folder,
// EXEC and LAUNCH_BROWSER, run in-process against a scratch folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "interp/file_commands.h"
#include "tests/interp/test_support.h"

namespace runqrl::interp {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A missing file yields an empty string, because the stream
// fails and the iterators meet at once.
std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on disk
// before the next line runs.
void write_bytes(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// Keeps the error text before the "  at " location suffix; when there is no suffix, npos keeps the
// whole text.
std::string message_of(const test::RunResult& r) { return r.err.substr(0, r.err.find("  at ")); }

// Puts an environment variable back as it was when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        // Copies the value, since the pointer getenv returns may not survive later setenv calls.
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Must outlive the guard; every caller passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Effects of EXEC and LAUNCH_BROWSER happen in other processes; this waits
// for the file they write, giving up after a generous bound.
std::string wait_for_file(const fs::path& p) {
    // Polls every 10 ms for up to 1000 rounds, about ten seconds, and returns an empty string if
    // the file never appears. The writers rename a finished temporary file into place, so an
    // existing file is already complete.
    for (int i = 0; i < 1000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return bytes_of(p);
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qrl_files_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string;
        // failing here aborts the test before dir is used.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    // Removes the scratch folder with everything the scripts left in it.
    void TearDown() override { fs::remove_all(dir); }

    std::string at(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(Files, SaveVarWritesTheRawLittleEndianValue) {
    const std::pair<const char*, std::string> cases[] = {
        {"<INT v>\n<LD v, -2>", std::string("\xfe\xff\xff\xff", 4)},
        {"<FLOAT v>\n<LD v, 1.5>", std::string("\0\0\0\0\0\0\xf8\x3f", 8)},
        // Size 1 stores two elements: the spare one is saved too.
        {"<MATRIX v[1]>\n<LD v[0], 2>", std::string("\0\0\0\0\0\0\0\x40\0\0\0\0\0\0\0\0", 16)},
        {"<STRING v>\n<LD v, \"a b\">", "a b"},
        {"<STRING v>", ""},
    };
    for (const auto& [setup, expected] : cases) {
        // Clears the last case's output, so a save that writes nothing cannot pass on old bytes.
        fs::remove(dir / "v.bin");
        test::RunResult r = test::run_text(std::string(setup) + "\n<SAVE_VAR v, " + at("v.bin") + ">\n<EXIT>");
        ASSERT_EQ(r.status, 0) << setup << r.err;
        EXPECT_EQ(bytes_of(dir / "v.bin"), expected) << setup;
    }
    test::RunResult r = test::run_text("<MATRIX m[3]>\n<SAVE_VAR m, " + at("m.bin") + ">\n<EXIT>");
    // Three elements plus the spare one, at 8 bytes each, give 32 bytes.
    EXPECT_EQ(fs::file_size(dir / "m.bin"), 32u) << r.err;
}

TEST_F(Files, LoadVarReadsBackWhatSaveVarWrote) {
    test::RunResult r = test::run_text(
        "<INT i, i2>\n<FLOAT f, f2>\n<MATRIX m[2], m2[2]>\n<STRING s, s2>\n"
        "<LD i, -123456>\n<LD f, 0.1>\n<LD m[0], 7>\n<LD m[1], -0.5>\n<LD s, \"with, comma\">\n"
        "<LD s2, \"a much longer old text\">\n"
        "<SAVE_VAR i, " +
        at("i") + ">\n<SAVE_VAR f, " + at("f") +
        ">\n"
        "<SAVE_VAR m, " +
        at("m") + ">\n<SAVE_VAR s, " + at("s") +
        ">\n"
        "<LOAD_VAR i2, " +
        at("i") + ">\n<LOAD_VAR f2, " + at("f") +
        ">\n"
        "<LOAD_VAR m2, " +
        at("m") + ">\n<LOAD_VAR s2, " + at("s") +
        ">\n"
        "<C_PRINT_VALUE i2><BR><C_PRINT_VALUEF f2*10><BR>"
        "<C_PRINT_VALUEF m2[0]><BR><C_PRINT_VALUEF m2[1]><BR><C_PRINT_TEXT $s2><BR>\n<EXIT>");
    // 0.1 times 10 prints as 1.000000, and the long old text in s2 is fully replaced by the
    // shorter loaded one.
    EXPECT_EQ(r.out, "-123456\n1.000000\n7.000000\n-0.500000\nwith, comma\n") << r.err;
}

// Bytes a file lacks leave the variable's value; a text ends at byte 255
// (and at NUL, where every STRING ends anyway).
TEST_F(Files, LoadVarTakesOnlyWhatTheFileHolds) {
    struct Case {
        const char* setup;
        std::string file;
        const char* print;
        const char* expected;
    };
    const Case cases[] = {
        {"<INT v>\n<LD v, 5>", std::string("\x01\x02", 2), "<C_PRINT_VALUE v>", "5"},
        {"<FLOAT v>\n<LD v, 5>", std::string(7, '\x01'), "<C_PRINT_VALUEF v>", "5.000000"},
        // One whole element and half of the next: only element 0 changes.
        {"<MATRIX v[2]>\n<LD v[0], 5>\n<LD v[1], 6>", std::string("\0\0\0\0\0\0\xf0\x3f\1\2\3\4", 12),
         "<C_PRINT_VALUEF v[0]><C_PRINT_TEXT \" \"><C_PRINT_VALUEF v[1]>", "1.000000 6.000000"},
        // More bytes than elements: the rest of the file is left alone.
        {"<MATRIX v[1]>", std::string("\0\0\0\0\0\0\xf0\x3f", 8) + std::string(64, 'x'), "<C_PRINT_VALUEF v[0]>",
         "1.000000"},
        {"<STRING v>\n<LD v, old>",
         std::string("ab\xff"
                     "cd",
                     5),
         "<C_PRINT_TEXT $v>", "ab"},
        {"<STRING v>\n<LD v, old>", std::string("ab\0cd", 5), "<C_PRINT_TEXT $v>", "ab"},
    };
    // Each case writes its own input file over the previous one before loading it.
    for (const Case& c : cases) {
        write_bytes(dir / "in.bin", c.file);
        test::RunResult r =
            test::run_text(std::string(c.setup) + "\n<LOAD_VAR v, " + at("in.bin") + ">\n" + c.print + "\n<EXIT>");
        EXPECT_EQ(r.out, c.expected) << c.setup << r.err;
    }
}

// A failed save or load is recoverable: with catching on the script goes on
// with the variable unchanged; without it the program ends.
TEST_F(Files, FailedSavesAndLoadsAreRecoverable) {
    fs::create_directory(dir / "folder");
    const std::pair<std::string, std::string> cases[] = {
        {"<LOAD_VAR v, " + at("missing") + ">", "Error: Can't find " + at("missing") + " file"},
        // A folder opens for reading but yields no bytes: not a saved value.
        {"<LOAD_VAR v, " + at("folder") + ">", "Error: Can't find " + at("folder") + " file"},
        {"<SAVE_VAR v, " + at("missing/v") + ">", "Error: Can't save " + at("missing/v") + " file"},
        // The open succeeds, the write cannot.
        {"<SAVE_VAR v, /dev/full>", "Error: Can't save /dev/full file"},
    };
    // Each command runs twice: once with catching on, to check the message and that v keeps 9, and
    // once without, to check the script stops before printing anything.
    for (const auto& [command, message] : cases) {
        test::RunResult caught =
            test::run_text("<INT v>\n<LD v, 9>\n<STRING e>\n<ENABLE_ERROR_CATCHING>\n" + command +
                           "\n<GET_ERROR_MESSAGE e>\n<C_PRINT_TEXT $e><BR><C_PRINT_VALUE v>\n<EXIT>");
        EXPECT_EQ(caught.status, 0) << command << caught.err;
        EXPECT_EQ(caught.out, message + "\n9") << command;
        test::RunResult ended = test::run_text("<INT v>\n" + command + "\n<C_PRINT_TEXT never>\n<EXIT>");
        EXPECT_EQ(ended.status, 1) << command;
        // message_of drops the location suffix, so only the error text itself is compared.
        EXPECT_EQ(message_of(ended), message + "\n") << command;
        EXPECT_EQ(ended.out, "") << command;
    }
}

// A loaded text follows the rules every STRING follows: an empty one is not
// loaded (as after LD s, ""), and one beyond 256 MiB is refused.
TEST_F(Files, LoadedTextsFollowTheStringRules) {
    write_bytes(dir / "empty", "");
    write_bytes(dir / "ends",
                "\xff"
                "after");
    const std::string empty_message = "Error: String variable 'v' is empty\n";
    // The second file starts with byte 255, so the text read from it is empty, just as with the
    // first two sources.
    const std::string sources[] = {"<LD v, \"\">", "<LOAD_VAR v, " + at("empty") + ">",
                                   "<LOAD_VAR v, " + at("ends") + ">"};
    for (const std::string& source : sources) {
        test::RunResult r = test::run_text("<STRING v>\n<LD v, old>\n" + source + "\n<C_PRINT_TEXT $v>\n<EXIT>");
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(message_of(r), empty_message) << source;
    }
    // One byte over the STRING limit; the load is refused instead of cut short.
    write_bytes(dir / "big", std::string(kMaxStringLength + 1, 'a'));
    test::RunResult r = test::run_text("<STRING v>\n<LOAD_VAR v, " + at("big") + ">\n<C_PRINT_TEXT never>\n<EXIT>");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(message_of(r), "Error: Can't alocate memory for variable v\n");
}

// A MATRIX formal left unbound has no elements: loading into it changes nothing.
TEST_F(Files, LoadVarIntoAnUnboundMatrixFormal) {
    write_bytes(dir / "m", std::string(16, '\x01'));
    test::RunResult r = test::run_text("<PROC p, STRING a, MATRIX q>\n<LOAD_VAR q, " + at("m") + ">\n<END_PROC>\n" +
                                       "<STRING e>\n<MATRIX m[1]>\n<P $e, m>\n<C_PRINT_TEXT done>\n<EXIT>\n");
    // Reaching done shows that the LOAD_VAR into q raised no error.
    EXPECT_EQ(r.out, "done") << r.err;
}

// A save that cannot finish leaves the old file as it was, and nothing beside it.
TEST_F(Files, FailedSaveKeepsTheOldFile) {
    write_bytes(dir / "score", "old value");
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    // The limit applies to this process, and the script runs in-process, so the 4000-character
    // save cannot finish.
    small.rlim_cur = 1000;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    test::RunResult r =
        test::run_text("<STRING s>\n<SET_STRING_LENGTH s, 4000>\n<ENABLE_ERROR_CATCHING>\n<SAVE_VAR s, " + at("score") +
                       ">\n<GET_ERROR_MESSAGE s>\n<C_PRINT_TEXT $s>\n<EXIT>");
    // Both are restored before any expectation, so a failing check cannot leave the limit or the
    // handler in place.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.out, "Error: Can't save " + at("score") + " file") << r.err;
    EXPECT_EQ(bytes_of(dir / "score"), "old value");
    // Only the original file remains in the folder, so the failed save left no partial or
    // temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Files, FoldersAndFiles) {
    fs::create_directories(dir / "full" / "inner");
    write_bytes(dir / "plain", "x");
    write_bytes(dir / "gone", "x");
    // A fixed umask makes the mode of the new folder predictable whatever the caller's umask was.
    mode_t old_mask = umask(022);
    test::RunResult r = test::run_text(
        "<STRING e>\n<ENABLE_ERROR_CATCHING>\n"
        "<MKDIR " +
        at("made") + ">\n<MKDIR " + at("made") +
        ">\n"
        "<DELETE_FILE " +
        at("gone") + ">\n<DELETE_FILE " + at("never_was") +
        ">\n"
        "<DELETE_DIR " +
        at("never_was") +
        ">\n"
        "<GET_ERROR_MESSAGE e>\n<C_PRINT_TEXT $e><BR>\n"
        "<IF_FILE_EXISTS " +
        at("plain") +
        "> { <C_PRINT_TEXT yes> } <ELSE> { <C_PRINT_TEXT no> }<BR>\n"
        "<IF_FILE_EXISTS " +
        at("gone") +
        "> { <C_PRINT_TEXT yes> } <ELSE> { <C_PRINT_TEXT no> }<BR>\n"
        "<DELETE_DIR " +
        at("full") +
        ">\n<GET_ERROR_MESSAGE e>\n<C_PRINT_TEXT $e><BR>\n"
        // A file standing where the folder should be is no folder.
        "<MKDIR " +
        at("plain") +
        ">\n<GET_ERROR_MESSAGE e>\n<C_PRINT_TEXT $e><BR>\n"
        "<EXIT>");
    umask(old_mask);
    // NO ERROR shows that making an existing folder and deleting a missing file or folder set no
    // error. The errors that follow come only from the non-empty folder and from the file standing
    // where a folder should be.
    EXPECT_EQ(r.out, "NO ERROR\nyes\nno\nError: Can't delete directory " + at("full") +
                         "\nError: Can't create directory " + at("plain") + "\n")
        << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    EXPECT_EQ(fs::status(dir / "made").permissions(), static_cast<fs::perms>(0755));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // The failed DELETE_DIR left the folder and its contents in place.
    EXPECT_TRUE(fs::exists(dir / "full" / "inner"));
}

TEST_F(Files, ChdirMovesWhereRelativeNamesGo) {
    fs::path old = fs::current_path();
    test::RunResult r =
        test::run_text("<INT v>\n<CHDIR " + dir.string() + ">\n<SAVE_VAR v, here.bin>\n<CHDIR nowhere>\n<EXIT>");
    // The script changed this process's working directory, so it is put back before the checks and
    // before the next test.
    fs::current_path(old);
    EXPECT_TRUE(fs::exists(dir / "here.bin"));
    EXPECT_EQ(message_of(r), "Error: Can't find path nowhere\n");
}

TEST_F(Files, ChdirAndLoadVarGoThroughThePacksWhileTheyAreHooked) {
    Runtime rt;
    std::string asked;
    FilePackHooks& hooks = rt.ext.get<FilePackHooks>();
    // Accepts only gfx and records the last path it was asked for, so asked shows which CHDIR
    // reached the hook last.
    hooks.chdir = [&](Runtime&, const std::string& path) {
        asked = path;
        return path == "gfx";
    };
    // Supplies bytes only for in_pack; any other name gets no bytes.
    hooks.load_saved_variable = [](Runtime&, const std::string& file, size_t) -> std::optional<std::string> {
        return file == "in_pack" ? std::optional<std::string>("packed") : std::nullopt;
    };
    fs::path old = fs::current_path();
    test::RunResult r = test::run_text(
        rt,
        "<STRING s>\n<CHDIR gfx>\n<LOAD_VAR s, in_pack>\n<C_PRINT_TEXT $s>\n<LOAD_VAR s, other>\n<CHDIR sfx>\n<EXIT>");
    // The working directory is unchanged, so the hooked CHDIR never moved the process.
    EXPECT_EQ(fs::current_path(), old);
    EXPECT_EQ(asked, "sfx");
    EXPECT_EQ(r.out, "packed");
    EXPECT_EQ(message_of(r), "Error: Can't find path in archive sfx\n");
}

TEST_F(Files, Environment) {
    EnvGuard guard("QRL_FILES_TEST");
    // Starts from an unset variable so the first GET_ENV yields NULL.
    unsetenv("QRL_FILES_TEST");
    test::RunResult r = test::run_text(
        "<STRING s>\n<GET_ENV s, QRL_FILES_TEST>\n<C_PRINT_TEXT $s><BR>\n"
        "<SET_ENV QRL_FILES_TEST, \"two words, one comma\">\n<GET_ENV s, QRL_FILES_TEST>\n<C_PRINT_TEXT $s><BR>\n"
        "<GET_OS_TYPE s>\n<C_PRINT_TEXT $s>\n<EXIT>");
    EXPECT_EQ(r.out, "NULL\ntwo words, one comma\nLINUX") << r.err;
    // SET_ENV changes this process's environment, which is why EnvGuard restores it.
    EXPECT_STREQ(std::getenv("QRL_FILES_TEST"), "two words, one comma");

    const std::pair<const char*, const char*> refused[] = {
        {"<SET_ENV \"\", x>", "Error: Invalid name of variable ''. It must be at least one character long.\n"},
        {"<SET_ENV A=B, x>",
         "Error: Invalid name of variable 'A=B'. The '=' character must not be present in the variable name.\n"},
        {"<SET_ENV A, \"\">", "Error: Invalid value of variable 'A'. It must be at least one character long.\n"},
        {"<SET_ENV A, x=y>", "Error: Invalid value of variable 'A'. The '=' character must not be included.\n"},
        {"<INT i>\n<GET_ENV i, HOME>", "Error: The parameter must be a STRING variable.\n"},
        {"<INT i>\n<GET_OS_TYPE i>", "Error: The parameter must be a STRING variable.\n"},
        {"<INT i>\n<GET_HOME_DIR i>", "Error: The parameter must be a STRING variable.\n"},
    };
    // Each refusal ends its script with status 1 and the exact message.
    for (auto [script, message] : refused) {
        test::RunResult e = test::run_text(std::string(script) + "\n<EXIT>");
        EXPECT_EQ(e.status, 1) << script;
        EXPECT_EQ(message_of(e), message) << script;
    }
}

TEST_F(Files, HomeDirFallsBackFromTheDataFolderToHomeToNull) {
    // Both variables are restored afterwards, since each case sets or unsets them.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    write_bytes(dir / "file", "x");
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {at("xdg"), at("home"), at("xdg") + "/runqrl/"},
        // A relative XDG_DATA_HOME does not count.
        {"relative", at("home"), at("home") + "/.local/share/runqrl/"},
        {std::nullopt, at("home") + "/", at("home") + "/.local/share/runqrl/"},
        // No data folder can be made under a file: HOME itself, with its '/'.
        {std::nullopt, at("file"), at("file") + "/"},
        {std::nullopt, std::nullopt, "NULL"},
    };
    for (const Case& c : cases) {
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home->c_str(), 1);
        else unsetenv("HOME");
        test::RunResult r = test::run_text("<STRING s>\n<GET_HOME_DIR s>\n<C_PRINT_TEXT $s>\n<EXIT>");
        EXPECT_EQ(r.out, c.expected) << r.err;
        // Only results inside a data folder are checked, because GET_HOME_DIR creates that folder.
        if (c.expected != "NULL" && c.expected.find("runqrl") != std::string::npos) {
            EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
        }
    }
    // The relative XDG_DATA_HOME created no folder under the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST_F(Files, ExecRunsTheLineInTheBackgroundWithTheScriptsEnvironment) {
    EnvGuard guard("QRL_EXEC_WORD");
    std::string out = at("out.txt");
    // false and "exit 3" fail in the child without stopping the script. The last command writes to
    // a temporary file and renames it, so wait_for_file never reads half a line. QRL_EXEC_WORD is
    // set by the script and reaches the child's shell.
    test::RunResult r = test::run_text(
        "<SET_ENV QRL_EXEC_WORD, passed>\n<EXEC false>\n<EXEC \"exit 3\">\n"
        "<EXEC \"echo $QRL_EXEC_WORD, on > " +
        out + ".tmp; mv " + out + ".tmp " + out + "\">\n<C_PRINT_TEXT after>\n<EXIT>");
    EXPECT_EQ(r.status, 0) << r.err;
    // after is printed without waiting for the background commands to finish.
    EXPECT_EQ(r.out, "after");
    EXPECT_EQ(wait_for_file(out), "passed, on\n");
}

TEST_F(Files, ExecRefusesALineOver255Characters) {
    // ':' is the shell's command that does nothing.
    test::RunResult fits = test::run_text("<EXEC \":" + std::string(254, ' ') + "\">\n<C_PRINT_TEXT ok>\n<EXIT>");
    // A colon followed by 254 spaces is 255 characters, the longest line accepted; one more space
    // is refused.
    EXPECT_EQ(fits.out, "ok") << fits.err;
    test::RunResult over = test::run_text("<EXEC \":" + std::string(255, ' ') + "\">\n<C_PRINT_TEXT never>\n<EXIT>");
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(message_of(over), "Error: Command too big\n");
    EXPECT_EQ(over.out, "");
}

TEST_F(Files, LaunchBrowserHandsTheAddressToXdgOpenAsOneWord) {
    EnvGuard path("PATH");
    fs::create_directory(dir / "bin");
    fs::path stand_in = dir / "bin" / "xdg-open";
    std::string record = at("args.txt");
    // Writes an xdg-open script that records its argument count and arguments. It calls mv by full
    // path because PATH will hold only this bin folder.
    write_bytes(stand_in, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + record + ".tmp\n/bin/mv " + record + ".tmp " +
                              record + "\n");
    fs::permissions(stand_in, static_cast<fs::perms>(0755));
    setenv("PATH", (dir / "bin").string().c_str(), 1);
    // Quotes, a '$', a ';' and spaces would all change a shell command.
    const std::string address = "http://example.test/a b?x=1&y='2';echo $HOME";
    test::RunResult r = test::run_text("<LAUNCH_BROWSER \"" + address + "\">\n<C_PRINT_TEXT after>\n<EXIT>");
    EXPECT_EQ(r.out, "after") << r.err;
    // A count of 1 shows the whole address arrived as one argument, with its characters intact.
    EXPECT_EQ(wait_for_file(record), "1\n" + address + "\n");

    // Points PATH at a folder that does not exist, so no xdg-open can be found and the launch
    // fails.
    setenv("PATH", (dir / "empty").string().c_str(), 1);
    test::RunResult none = test::run_text("<LAUNCH_BROWSER http://example.test>\n<EXIT>");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(message_of(none), "Error: Can't open browser for http://example.test\n");
}

}  // namespace
}  // namespace runqrl::interp
