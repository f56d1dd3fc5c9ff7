// Parsing the developer command line into start-up overrides and the script.
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "interp/loader.h"
#include "interp/platform.h"

namespace runqrl::app {

namespace {

bool parse_number(const std::string& word, double& out) {
    // The empty test matters: strtod on "" leaves end at the terminating zero, which would pass as
    // the number 0. errno is reset so that an out-of-range value is caught, and trailing text such
    // as "60fps" fails the end test.
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool parse_size(const std::string& word, int& out) {
    double v = 0;
    // Only whole numbers from 1 to 100000 pass, and the range test comes before the cast so the
    // cast stays inside int. "640.0" and "1e3" pass, while "640.5" and "0" do not.
    if (!parse_number(word, v) || v < 1 || v > 100000 || v != static_cast<int>(v)) return false;
    out = static_cast<int>(v);
    return true;
}

// Reads the words of the line in turn and hands each option the words it takes.
struct Parser {
    CommandLine& cl;
    interp::StartupState& startup;
    int argc;
    char** argv;
    // The index of the word being read, starting after the program name. value() and some options
    // move it forward over the words they take, and parse_command_line's loop then steps past the
    // last one.
    int i = 1;

    // The word after the current one; an error when the line has ended.
    std::optional<std::string> value(const std::string& option) {
        if (i + 1 >= argc) {
            cl.error = "Error: Option '" + option + "' needs a value\n";
            return std::nullopt;
        }
        // Pre-increment leaves i on the value, so the loop's own step moves past it.
        return std::string(argv[++i]);
    }
};

// The member pointer picks the width or height field. When the value is missing or bad, error is
// set and the field receives 0.
void size_option(Parser& p, const std::string& word, int interp::StartupState::*size) {
    auto v = p.value(word);
    int value = 0;
    if (v && !parse_size(*v, value)) p.cl.error = "Error: Bad size '" + *v + "' for " + word + "\n";
    p.startup.*size = value;
}

// Every option, in the order the usage text lists them.
struct Option {
    const char* short_word;  // either word may be missing
    const char* long_word;
    const char* value;  // what follows the option, as the usage text names it
    const char* help;
    // apply gets the word as typed, so messages name the spelling that was given; it may advance
    // p.i over the words it takes.
    void (*apply)(Parser& p, const std::string& word);
};

using S = interp::StartupState;

// The order matters twice: usage_text prints the options in this order, and find_option returns
// the first entry with a matching spelling.
const Option kOptions[] = {
    {"-v", "--version", nullptr, "Show current version of QRL",
     [](Parser& p, const std::string&) { p.cl.show_version = true; }},
    {"-?", "--help", nullptr, "Show this help message", [](Parser& p, const std::string&) { p.cl.show_help = true; }},
    {"-dfps", "--disable-fps", nullptr, "Disable the fps control",
     [](Parser& p, const std::string&) {
         p.startup.qrl_flag_dfps = 1;
         p.startup.qrl_force_fps = 0.0;
     }},
    {"-fps", nullptr, "x", "Force the program to run at x fps",
     [](Parser& p, const std::string& word) {
         auto v = p.value(word);
         // A forced rate also sets the dfps flag. Negative rates are refused, and 0 is stored when
         // the value is missing or bad.
         double fps = 0;
         if (v && (!parse_number(*v, fps) || fps < 0)) p.cl.error = "Error: Bad frame rate '" + *v + "'\n";
         p.startup.qrl_flag_dfps = 1;
         p.startup.qrl_force_fps = fps;
     }},
    {"-efskip", "--enable-frame-skip", nullptr, "Force the program to skip frames",
     [](Parser& p, const std::string&) { p.startup.qrl_edfskip_flag = 1; }},
    {"-dfskip", "--disable-frame-skip", nullptr, "Force the program not to skip frames",
     [](Parser& p, const std::string&) { p.startup.qrl_edfskip_flag = -1; }},
    {"-ds", "--disable-sound", nullptr, "Disable the sound support",
     [](Parser& p, const std::string&) { p.startup.qrl_edsound_flag = -1; }},
    {"-dn", "--disable-network", nullptr, "Disable the network support",
     [](Parser& p, const std::string&) { p.startup.qrl_ednetwork_flag = -1; }},
    {"-fs", "--fullscreen", nullptr, "Force the program to run in FULLSCREEN mode",
     [](Parser& p, const std::string&) { p.startup.qrl_edfs_flag = 1; }},
    {"-win", "--window", nullptr, "Force the program to run in WINDOW mode",
     [](Parser& p, const std::string&) { p.startup.qrl_edfs_flag = -1; }},
    {"-w", "--width", "x", "Force the video mode initialization with x width",
     [](Parser& p, const std::string& word) { size_option(p, word, &S::qrl_force_width); }},
    {"-h", "--height", "x", "Force the video mode initialization with x height",
     [](Parser& p, const std::string& word) { size_option(p, word, &S::qrl_force_height); }},
    {nullptr, "--console", nullptr, "Print the console commands (C_PRINT_*, BR) on standard output",
     [](Parser& p, const std::string&) { p.cl.console = true; }},
    {nullptr, "--headless", nullptr, "Render off screen and play audio nowhere (no display needed)",
     [](Parser& p, const std::string&) { p.cl.headless = true; }},
    {nullptr, "--bundle", "file_script -o output", "Write a program that runs file_script on its own",
     [](Parser& p, const std::string& word) {
         // For example, with "--bundle game.qrl -o game", value() moves i to game.qrl. The next
         // word must be "-o" with a word after it, and i += 2 lands on game, which becomes
         // bundle_output.
         if (auto v = p.value(word)) p.cl.script = *v;
         if (!p.cl.error.empty()) return;
         if (p.i + 2 >= p.argc || std::string(p.argv[p.i + 1]) != "-o")
             p.cl.error = "Error: Usage: runqrl --bundle file_script -o output\n";
         else p.cl.bundle_output = p.argv[p.i += 2];
     }},
    {nullptr, "--check", "file_script...", "Check the scripts (or game folders) without running them",
     [](Parser& p, const std::string&) {
         p.cl.check = true;
         while (p.i + 1 < p.argc) p.cl.check_files.emplace_back(p.argv[++p.i]);
         if (p.cl.check_files.empty()) p.cl.error = "Error: Usage: runqrl --check file_script...\n";
     }},
};

const Option* find_option(const std::string& word) {
    // A linear search in which either spelling matches; a null spelling is never compared.
    for (const Option& o : kOptions)
        if ((o.short_word != nullptr && word == o.short_word) || (o.long_word != nullptr && word == o.long_word))
            return &o;
    return nullptr;
}

// "-w x, --width x": each spelling followed by the value it takes.
std::string option_words(const Option& o) {
    // An option with a single spelling, such as --console, prints just that spelling, followed by
    // its value name if it takes one.
    auto spelled = [&](const char* word) { return o.value != nullptr ? std::string(word) + " " + o.value : word; };
    if (o.short_word == nullptr) return spelled(o.long_word);
    if (o.long_word == nullptr) return spelled(o.short_word);
    return spelled(o.short_word) + ", " + spelled(o.long_word);
}

}  // namespace

std::optional<std::string> folder_script(const std::string& folder) {
    // A slash is added unless the folder is empty or already ends in one, so "" looks in the
    // working folder. main.qrl wins over the default names, which are tried in their order, and an
    // entry with such a name that is a folder is passed over.
    std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (interp::file_exists(base + "main.qrl") && !interp::is_folder(base + "main.qrl")) return "main.qrl";
    for (const std::string& name : interp::default_script_names())
        if (interp::file_exists(base + name) && !interp::is_folder(base + name)) return name;
    return std::nullopt;
}

std::string usage_text() {
    constexpr size_t kHelpColumn = 31;
    std::string out =
        "\n\nRUNQRL - QRL Script parser\n"
        "USAGE runqrl [OPTIONS] file_script\n\n"
        "File_script must be a file with QRL sintax\n\n\n"
        "OPTIONS:\n\n";
    for (const Option& o : kOptions) {
        std::string words = option_words(o);
        // Each set of spellings is padded to column 31, or to one space past its end when longer;
        // "--bundle file_script -o output" is 30 characters long and gets one space.
        words.resize(std::max(kHelpColumn, words.size() + 1), ' ');
        out += words + o.help + "\n";
    }
    return out + "\n";
}

CommandLine parse_command_line(int argc, char** argv, interp::StartupState& startup) {
    CommandLine cl;
    Parser p{cl, startup, argc, argv};
    // Options come first. The loop stops at the first word not starting with '-', at a lone "-",
    // at an empty word, or as soon as an option sets an error.
    for (; p.i < argc && cl.error.empty(); ++p.i) {
        std::string w = argv[p.i];
        if (w.empty() || w[0] != '-' || w == "-") break;
        if (const Option* o = find_option(w)) o->apply(p, w);
        else cl.error = "Error: Unknown option '" + w + "'\n";
    }
    // With --bundle or --check, the remaining words are not a script to run, so no script is taken
    // from them.
    if (!cl.error.empty() || cl.bundle_output || cl.check) return cl;
    // p.i now points at the first word the loop did not take, because break skips the loop's step.
    int i = p.i;
    if (i < argc) {
        cl.script = argv[i++];
        // Every word after the script goes to the script, even words that look like options.
        for (; i < argc; ++i) cl.script_words.emplace_back(argv[i]);
    }
    return cl;
}

}  // namespace runqrl::app
