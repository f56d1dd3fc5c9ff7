// Parsing the developer command line into start-up overrides and the script.
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace runqrl::app {

namespace {

bool parse_number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool parse_size(const std::string& word, int& out) {
    double v = 0;
    if (!parse_number(word, v) || v < 1 || v > 100000 || v != static_cast<int>(v)) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::string usage_text() {
    static const char* const lines[] = {
        "\n\nRUNQRL - QRL Script parser",
        "USAGE runqrl [OPTIONS] file_script\n",
        "File_script must be a file with QRL sintax\n\n",
        "OPTIONS:\n",
        "-v, --version                  Show current version of QRL",
        "-?, --help                     Show this help message",
        "-dfps, --disable-fps           Disable the fps control",
        "-fps x                         Force the program to run at x fps",
        "-efskip, --enable-frame-skip   Force the program to skip frames",
        "-dfskip, --disable-frame-skip  Force the program not to skip frames",
        "-ds, --disable-sound           Disable the sound support",
        "-dn, --disable-network         Disable the network support",
        "-fs, --fullscreen              Force the program to run in FULLSCREEN mode",
        "-win, --window                 Force the program to run in WINDOW mode",
        "-w x, --width x                Force the video mode initialization with x width",
        "-h x, --height x               Force the video mode initialization with x height",
        "--console                      Print the console commands (C_PRINT_*, BR) on standard output",
        "--headless                     Render off screen and play audio nowhere (no display needed)",
        "--bundle file_script -o output Write a program that runs file_script on its own",
        "",
    };
    std::string out;
    for (const char* line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

CommandLine parse_command_line(int argc, char** argv, interp::StartupState& startup) {
    CommandLine cl;
    int i = 1;
    auto value = [&](const std::string& option) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            cl.error = "Error: Option '" + option + "' needs a value\n";
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    for (; i < argc && cl.error.empty(); ++i) {
        std::string w = argv[i];
        if (w.empty() || w[0] != '-' || w == "-") break;
        if (w == "-v" || w == "--version") {
            cl.show_version = true;
        } else if (w == "-?" || w == "--help") {
            cl.show_help = true;
        } else if (w == "-dfps" || w == "--disable-fps") {
            startup.qrl_flag_dfps = 1;
            startup.qrl_force_fps = 0.0;
        } else if (w == "-fps") {
            auto v = value(w);
            double fps = 0;
            if (v && (!parse_number(*v, fps) || fps < 0)) cl.error = "Error: Bad frame rate '" + *v + "'\n";
            startup.qrl_flag_dfps = 1;
            startup.qrl_force_fps = fps;
        } else if (w == "-efskip" || w == "--enable-frame-skip") {
            startup.qrl_edfskip_flag = 1;
        } else if (w == "-dfskip" || w == "--disable-frame-skip") {
            startup.qrl_edfskip_flag = -1;
        } else if (w == "-ds" || w == "--disable-sound") {
            startup.qrl_edsound_flag = -1;
        } else if (w == "-dn" || w == "--disable-network") {
            startup.qrl_ednetwork_flag = -1;
        } else if (w == "-fs" || w == "--fullscreen") {
            startup.qrl_edfs_flag = 1;
        } else if (w == "-win" || w == "--window") {
            startup.qrl_edfs_flag = -1;
        } else if (w == "-w" || w == "--width" || w == "-h" || w == "--height") {
            auto v = value(w);
            int size = 0;
            if (v && !parse_size(*v, size)) cl.error = "Error: Bad size '" + *v + "' for " + w + "\n";
            (w == "-w" || w == "--width" ? startup.qrl_force_width : startup.qrl_force_height) = size;
        } else if (w == "--console") {
            cl.console = true;
        } else if (w == "--headless") {
            cl.headless = true;
        } else if (w == "--bundle") {
            if (auto v = value(w)) cl.script = *v;
            if (cl.error.empty() && (i + 2 >= argc || std::string(argv[i + 1]) != "-o"))
                cl.error = "Error: Usage: runqrl --bundle file_script -o output\n";
            else if (cl.error.empty())
                cl.bundle_output = argv[i += 2];
        } else {
            cl.error = "Error: Unknown option '" + w + "'\n";
        }
    }
    if (!cl.error.empty() || cl.bundle_output) return cl;
    if (i < argc) {
        cl.script = argv[i++];
        for (; i < argc; ++i) cl.script_words.emplace_back(argv[i]);
    }
    return cl;
}

}  // namespace runqrl::app
