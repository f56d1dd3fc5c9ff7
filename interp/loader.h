// Filling the script text: the script appended to the executable, and script
// files with comments removed, names folded and includes spliced in.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::interp {

struct Runtime;

constexpr size_t kMaxSourceSize = 10'000'000;
constexpr size_t kMarkerSize = 24;

// Where a stretch of the script text came from, so errors can name the
// original file and line across includes.
struct SourceOrigin {
    long start;      // first text position of the stretch
    int file;        // index into SourceText::files
    int first_line;  // line of the file at `start`
};

struct SourceText {
    std::string source;  // the script text; its size is size_of_source
    std::vector<std::string> files;
    std::vector<int> file_parent;  // the file whose include tag brought each file in (-1: none)
    std::vector<SourceOrigin> origin;
    // Where the read pass removed a comment that began inside a quoted text,
    // in increasing order: the quote lost its end there, a common trap.
    std::vector<long> comments_in_quotes;

    long size_of_source() const { return static_cast<long>(source.size()); }
    // "FILE:LINE" of a text position.
    std::string location(long pos) const;
    // Index into `files` of the file a text position came from.
    int file_at(long pos) const;
    void set_single_origin(const std::string& file);
};

// The scrambling key, byte by byte.
std::string_view scramble_key();
void decrypt_text(std::string& text, std::string_view key);
void encrypt_text(std::string& text, std::string_view key);
// The 24 marker bytes, built at run time so the runtime never holds them.
std::string marker_bytes();
// Offset of the first recognised marker, or npos.
size_t find_marker(std::string_view image);

std::optional<std::string> read_whole_file(const std::string& path);
// A script file's bytes; `too_big` when there are more than the limit (the
// text is then left out: a device such as /dev/zero never ends).
struct ScriptFile {
    std::optional<std::string> text;
    bool too_big = false;
};
ScriptFile read_file_up_to(const std::string& path, size_t limit);

// The appended script of the executable at `path`, unscrambled; nullopt when
// the file has no marker or cannot be read.
std::optional<std::string> load_himself(const std::string& path);
// Fills the runtime's text from its own executable (/proc/self/exe, then
// argv0). False when no script is appended.
bool load_source_himself(Runtime& rt, const std::string& argv0);

// The read pass over the raw bytes of one file. `comments_in_quotes`, when
// given, receives the text positions of comments that began inside quotes.
std::string read_pass(std::string_view raw, std::vector<long>* comments_in_quotes = nullptr);
// The final upper-casing of command names.
void make_commands_with_big_letters(std::string& text);
// Replaces the runtime's text by a preprocessed script file (fatal when it
// cannot be read).
void load_source(Runtime& rt, const std::string& name);
// The same for a script's bytes already in memory, named `name` in errors.
void load_text(Runtime& rt, std::string_view raw, const std::string& name);
// Reads one include file through the read pass; no text when it cannot be
// opened or is too big.
ScriptFile load_source2(const std::string& name, std::vector<long>* comments_in_quotes = nullptr);
bool file_exists(const std::string& name);

// The names tried, in order, when no script is named.
const std::vector<std::string>& default_script_names();
// The first default script that opens, or nullopt.
std::optional<std::string> find_default_script();

}  // namespace runqrl::interp
