// The RPK writer behind runqrl-pack.
#include "pack/rpk_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "pack/formats.h"

namespace runqrl::pack {

namespace fs = std::filesystem;

// For name "maps/a.txt" and size 12 this gives "[[NEW_ENTRY:maps/a.txt:12]" and a newline;
// write_rpk puts the content and one more newline after it.
std::string rpk_header(const std::string& name, long long size) {
    return "[[NEW_ENTRY:" + name + ":" + std::to_string(size) + "]\n";
}

namespace {

// Why a name cannot be stored in an RPK; "" when it can.
std::string name_problem(const std::string& name) {
    if (name.empty()) return "an empty name";
    if (name.size() > kRpkMaxName) return "a name longer than " + std::to_string(kRpkMaxName) + " characters";
    if (name.find(':') != std::string::npos) return "a ':' in its name, which ends names in an RPK";
    return "";
}

}  // namespace

// A folder gives every regular file under it, named relative to it with "/" separators whatever
// the platform; a walk error fails the argument before anything is appended.
bool collect_inputs(const std::string& argument, std::vector<PackInput>& out, std::string& error) {
    std::error_code ec;
    const fs::path top(argument);
    if (fs::is_directory(top, ec)) {
        std::vector<PackInput> found;
        // The error_code forms throw nothing; the first error stops the walk and is reported after
        // it.
        for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            found.push_back({it->path().lexically_relative(top).generic_string(), it->path().string()});
        }
        if (ec) {
            error = "can't read the folder " + argument + ": " + ec.message();
            return false;
        }
        // Sorted, so that the same folder always gives the same pack.
        std::sort(found.begin(), found.end(), [](const PackInput& a, const PackInput& b) { return a.name < b.name; });
        for (PackInput& p : found) {
            if (std::string problem = name_problem(p.name); !problem.empty()) {
                error = "can't store " + p.path + ": " + problem;
                return false;
            }
            out.push_back(std::move(p));
        }
        return true;
    }
    // A single file keeps only its file name: "assets/x.png" is stored as "x.png".
    if (!fs::is_regular_file(top, ec)) {
        error = "can't read " + argument + ": no such file or folder";
        return false;
    }
    const std::string name = top.filename().string();
    if (std::string problem = name_problem(name); !problem.empty()) {
        error = "can't store " + argument + ": " + problem;
        return false;
    }
    out.push_back({name, argument});
    return true;
}

bool write_rpk(const std::string& output, const std::vector<PackInput>& inputs, std::string& error) {
    std::set<std::string> seen;
    for (const PackInput& in : inputs) {
        // Checked before any file is written: "A.png" and "a.png" would be one name to readers
        // that ignore case.
        if (!seen.insert(lower(in.name)).second) {
            error = "two files would be stored as " + in.name + " (names are found without regard to case)";
            return false;
        }
    }
    // The pack is built under output plus ".part" and renamed over output only when whole, so a
    // failed run leaves any old pack as it was and unlinks the partial one.
    const std::string temp = output + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        error = "can't write " + output;
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (const PackInput& in : inputs) {
        std::error_code ec;
        // A pack rebuilt inside the folder it packs does not hold its old self.
        if (fs::equivalent(in.path, output, ec)) continue;
        std::FILE* f = std::fopen(in.path.c_str(), "rb");
        const auto size = fs::file_size(in.path, ec);
        // Sizes up to INT32_MAX (2147483647 bytes) are stored; a larger file stops the whole pack.
        if (f == nullptr || ec || size > static_cast<uintmax_t>(INT32_MAX)) {
            error =
                f == nullptr || ec ? "can't read " + in.path : in.path + " is larger than a pack entry can be (2 GiB)";
            if (f != nullptr) std::fclose(f);
            ok = false;
            break;
        }
        const std::string header = rpk_header(in.name, static_cast<long long>(size));
        ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
        uintmax_t copied = 0;
        size_t got = 0;
        while (ok && (got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
            ok = std::fwrite(buf.data(), 1, got, out) == got;
            copied += got;
        }
        std::fclose(f);
        // copied is checked against the size taken before reading, so a file that grew or shrank
        // meanwhile fails the pack.
        if (ok && copied != size) {
            error = in.path + " changed while it was being packed";
            ok = false;
            break;
        }
        // The newline after the content is not counted in the header's size.
        ok = ok && std::fputc('\n', out) != EOF;
        if (!ok) {
            if (error.empty()) error = "can't write " + output;
            break;
        }
    }
    // fclose is on the left so it runs even after a failure, and a failed close also fails the
    // pack.
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(temp.c_str(), output.c_str()) != 0) {
        error = "can't write " + output;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error.empty()) error = "can't write " + output;
    }
    return ok;
}

}  // namespace runqrl::pack
