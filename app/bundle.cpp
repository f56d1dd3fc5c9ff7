// Appending a scrambled script behind the marker to a copy of the runtime.
#include "app/bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "interp/loader.h"

namespace runqrl::app {

std::string write_bundle(const std::string& runtime_path, const std::string& script_text, const std::string& output) {
    std::optional<std::string> image = interp::read_whole_file(runtime_path);
    if (!image) return "Error: Can't read the runtime '" + runtime_path + "'\n";
    if (interp::find_marker(*image) != std::string_view::npos)
        return "Error: The runtime '" + runtime_path + "' already carries a script\n";
    std::string scrambled = script_text;
    interp::encrypt_text(scrambled, interp::scramble_key());
    // Written beside the target and renamed, so a failure never leaves half a program.
    std::string temp = output + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return "Error: Can't write '" + output + "': " + std::strerror(errno) + "\n";
        out << *image << interp::marker_bytes() << scrambled;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return "Error: Can't write '" + output + "'\n";
        }
    }
    if (chmod(temp.c_str(), 0755) != 0 || std::rename(temp.c_str(), output.c_str()) != 0) {
        std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        return "Error: Can't write '" + output + "': " + why + "\n";
    }
    return {};
}

}  // namespace runqrl::app
