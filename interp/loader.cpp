// Script loaders: the scrambled script behind the executable's marker, and
// script files through the read pass, the include pass and upper-casing.
#include "interp/loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "interp/errors.h"
#include "interp/runtime.h"

namespace runqrl::interp {

namespace {

// Converts through unsigned char so that bytes above 127 reach toupper as valid values.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Ends the run through fatal and names the kMaxSourceSize limit in the message.
[[noreturn]] void too_big(Runtime& rt) { fatal(rt, "Error: Script too big (MAX_SOURCE_SIZE=%zu)\n", kMaxSourceSize); }

// The text while includes are spliced in: the part already passed, and the
// part ahead kept reversed, so that splicing at the boundary costs only the
// length of what is inserted, whatever the length of the text.
class SplicedText {
public:
    // The whole text starts out ahead of the boundary and is stored reversed, so character p sits
    // at ahead_[size-1-p]; for "abc", ahead_ is "cba" and position 0 reads ahead_[2], 'a'.
    explicit SplicedText(std::string text) : ahead_(text.rbegin(), text.rend()) {}

    long size() const { return static_cast<long>(done_.size() + ahead_.size()); }
    char operator[](long p) const { return const_cast<SplicedText&>(*this).ref(p); }
    // Positions before the boundary index done_ directly, and the rest count from the back of
    // ahead_; with done_ "ab" and ahead_ "dc" (text "abcd"), p=2 gives ahead_[1], 'c'.
    char& ref(long p) {
        const long b = boundary();
        return p < b ? done_[static_cast<size_t>(p)] : ahead_[ahead_.size() - 1 - static_cast<size_t>(p - b)];
    }
    // Position of the first character at or after `from` equal to c, or -1.
    long find(char c, long from) const {
        for (long p = from; p < size(); ++p)
            if ((*this)[p] == c) return p;
        return -1;
    }
    // False for a negative start or when the word would run past the end.
    bool matches(long at, std::string_view word) const {
        if (at < 0 || at + static_cast<long>(word.size()) > size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if ((*this)[at + static_cast<long>(i)] != word[i]) return false;
        return true;
    }
    // Moves the boundary to p; the text passed so far is `passed()`.
    void move_to(long p) {
        while (boundary() < p) {
            done_.push_back(ahead_.back());
            ahead_.pop_back();
        }
        while (boundary() > p) {
            ahead_.push_back(done_.back());
            done_.pop_back();
        }
    }
    const std::string& passed() const { return done_; }
    // Appending the reversed text to the back of ahead_ puts its first character right at the
    // boundary, so the cost is only the inserted length.
    void insert_at_boundary(const std::string& text) { ahead_.append(text.rbegin(), text.rend()); }
    // Moves every remaining character into done_, so the text is returned in order and the object
    // is left emptied.
    std::string take() {
        move_to(size());
        return std::move(done_);
    }

private:
    long boundary() const { return static_cast<long>(done_.size()); }
    std::string done_;
    std::string ahead_;
};

// Splices an included text into the text and the runtime's origin map.
void splice(Runtime& rt, SplicedText& s, long at, const std::string& included, int file,
            const std::vector<long>& cuts) {
    // Requires an origin entry starting at or before `at`, which set_single_origin's entry at 0
    // provides.
    SourceText& t = rt.text;
    s.move_to(at);
    // Line of the outer file where the included text ends, so positions after
    // the splice keep their own lines.
    auto it = std::upper_bound(t.origin.begin(), t.origin.end(), at,
                               [](long pos, const SourceOrigin& o) { return pos < o.start; });
    // upper_bound finds the first segment starting after `at`, so the one before it is the segment
    // that holds `at`.
    SourceOrigin outer = *(it - 1);
    const std::string& before = s.passed();
    int line = outer.first_line + static_cast<int>(std::count(before.begin() + outer.start, before.end(), '\n'));
    long len = static_cast<long>(included.size());
    // Every later segment starts `len` further on, past the inserted text.
    for (auto j = it; j != t.origin.end(); ++j) j->start += len;
    SourceOrigin inner{at, file, 1};
    SourceOrigin after{at + len, outer.file, line};
    // Inserting `after` first and then `inner` at the same iterator leaves inner before after,
    // keeping origin sorted by start.
    it = t.origin.insert(it, after);
    t.origin.insert(it, inner);
    s.insert_at_boundary(included);
    // Positions at or after the splice move by len, and the included file's cuts, relative to its
    // own text, are offset by `at` and inserted at the same place so the list stays sorted.
    auto first_after = std::lower_bound(t.comments_in_quotes.begin(), t.comments_in_quotes.end(), at);
    for (auto j = first_after; j != t.comments_in_quotes.end(); ++j) *j += len;
    std::vector<long> inner_cuts;
    for (long c : cuts) inner_cuts.push_back(at + c);
    t.comments_in_quotes.insert(first_after, inner_cuts.begin(), inner_cuts.end());
}

void splice_includes(Runtime& rt, SplicedText& s);

void include_pass(Runtime& rt) {
    // The source is moved out, so rt.text.source stays empty until take() puts the spliced text
    // back.
    SplicedText s(std::move(rt.text.source));
    try {
        splice_includes(rt, s);
    } catch (...) {
        // Error locations count lines in the runtime's text.
        rt.text.source = s.take();
        throw;
    }
    rt.text.source = s.take();
}

// Scans for '<', optional white space and INCLUDE, and splices each named file in right behind its
// name; scanning resumes just after the tag, so includes inside included text are spliced in turn.
void splice_includes(Runtime& rt, SplicedText& s) {
    long i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        const long n = s.size();
        long j = i + 1;
        while (j < n && is_white(s[j])) ++j;
        if (!s.matches(j, "INCLUDE")) {
            ++i;
            continue;
        }
        check_signal();
        long start = j - 1;
        // A failing include is reported at its own tag.
        rt.scan.command_position = start;
        // Skips the seven letters of INCLUDE.
        long k = j + 7;
        while (k < n && is_white(s[k])) ++k;
        // A quoted name has both of its quotes blanked to spaces, so the closing one then ends the
        // name like any space.
        if (k < n && s[k] == '"') {
            s.ref(k) = ' ';
            ++k;
            while (k < n && is_white(s[k])) ++k;
            long q = s.find('"', k);
            if (q < 0) fatal(rt, "Error: Reached end of the source while expecting the end of a parameter\n");
            s.ref(q) = ' ';
        }
        long name_end = k;
        while (name_end < n && s[name_end] != ' ' && s[name_end] != '>' && !is_white(s[name_end])) ++name_end;
        // A name longer than 255 characters ends the run.
        if (name_end - k > 255) fatal(rt, "\nError: Option too big\n");
        std::string name;
        for (long p = k; p < name_end; ++p) name.push_back(s[p]);
        long close = s.find('>', name_end);
        if (close < 0) fatal(rt, "Error: Reached end of the source while expecting a closed tag\n");
        // An include inside a file that the same name brought in would never end.
        for (int f = rt.text.file_at(start); f >= 0; f = rt.text.file_parent[static_cast<size_t>(f)])
            if (rt.text.files[static_cast<size_t>(f)] == name)
                fatal(rt, "Error: The file '%s' includes itself\n", name.c_str());
        // A folder in the name is opened directly; the working directory stays.
        std::vector<long> cuts;
        // Reads the file and runs the read pass over it, collecting comment positions relative to
        // the included text; nothing is reported here, so the checks below decide.
        ScriptFile included = load_source2(name, &cuts);
        if (included.too_big) too_big(rt);
        if (!included.text) fatal(rt, "\nError : Can't find the file '%s'\n", name.c_str());
        // The combined size may not pass kMaxSourceSize.
        if (static_cast<size_t>(s.size()) + included.text->size() > kMaxSourceSize) too_big(rt);

        // Overwrites the tag in place: '`', the decimal length of the included text cut off before
        // the name, 'x' over the word's remaining non-white characters, and '`' at the closing
        // '>'; a 1234-byte file turns <INCLUDE x.qrl> into `1234xxx x.qrl`.
        s.ref(start) = '`';
        std::string digits = std::to_string(included.text->size());
        long w = start + 1;
        for (char d : digits) {
            if (w >= k) break;
            s.ref(w++) = d;
        }
        while (w < k && !is_white(s[w])) s.ref(w++) = 'x';
        s.ref(close) = '`';

        // The new file's parent is the file holding the tag, and its index is the last one in
        // files.
        rt.text.file_parent.push_back(rt.text.file_at(start));
        rt.text.files.push_back(name);
        splice(rt, s, name_end, *included.text, static_cast<int>(rt.text.files.size()) - 1, cuts);
        long after = name_end + static_cast<long>(included.text->size());
        // The character that followed the name, now right behind the included text, becomes '@'.
        if (after < s.size()) s.ref(after) = '@';
        i = start + 1;
    }
}

}  // namespace

// Returns the last segment starting at or before pos, or the first segment when pos lies before
// all of them.
static std::vector<SourceOrigin>::const_iterator origin_at(const std::vector<SourceOrigin>& origin, long pos) {
    auto it =
        std::upper_bound(origin.begin(), origin.end(), pos, [](long p, const SourceOrigin& o) { return p < o.start; });
    return it == origin.begin() ? it : it - 1;
}

// -1 when no origin has been set.
int SourceText::file_at(long pos) const { return origin.empty() ? -1 : origin_at(origin, pos)->file; }

std::string SourceText::location(long pos) const {
    if (origin.empty()) return "?";
    pos = std::clamp(pos, 0L, std::max(0L, size_of_source()));
    const SourceOrigin& o = *origin_at(origin, pos);
    long from = std::min(o.start, size_of_source());
    long to = std::min(pos, size_of_source());
    int line = o.first_line + static_cast<int>(std::count(source.begin() + from, source.begin() + to, '\n'));
    return files[static_cast<size_t>(o.file)] + ":" + std::to_string(line);
}

void SourceText::set_single_origin(const std::string& file) {
    files.assign(1, file);
    file_parent.assign(1, -1);
    origin.assign(1, SourceOrigin{0, 0, 1});
    comments_in_quotes.clear();
}

std::string_view scramble_key() { return "h3Q!.9t;rPw_-]LmSyZj&Kb"; }

// Subtracts, modulo 256, the key bytes at offsets k+256 and k+32 and adds the one at k+127, each
// taken modulo the key length; encrypt_text does the opposite, so each undoes the other with the
// same key.
void decrypt_text(std::string& text, std::string_view key) {
    const size_t L = key.size();
    for (size_t k = 0; k < text.size(); ++k) {
        auto K = [&](size_t off) { return static_cast<unsigned char>(key[(k + off) % L]); };
        unsigned char t = static_cast<unsigned char>(text[k]);
        t = static_cast<unsigned char>(t - K(256) + K(127) - K(32));
        text[k] = static_cast<char>(t);
    }
}

void encrypt_text(std::string& text, std::string_view key) {
    const size_t L = key.size();
    for (size_t k = 0; k < text.size(); ++k) {
        auto K = [&](size_t off) { return static_cast<unsigned char>(key[(k + off) % L]); };
        unsigned char p = static_cast<unsigned char>(text[k]);
        text[k] = static_cast<char>(static_cast<unsigned char>(p + K(256) - K(127) + K(32)));
    }
}

std::string marker_bytes() {
    // Read through a volatile so the compiler cannot fold the marker into a
    // constant that would then sit inside the runtime's own bytes.
    static volatile const char digits[] = "163840";
    // kMarkerSize zero bytes, with the six digit values at bytes 0, 4, 8, 12, 16 and 20.
    std::string m(kMarkerSize, '\0');
    for (size_t i = 0; i < 6; ++i) m[i * 4] = static_cast<char>(digits[i] - '0');
    return m;
}

// Compares only the six value bytes, not the zero bytes between them, and returns the first
// matching position or npos; an image shorter than the marker has none.
size_t find_marker(std::string_view image) {
    if (image.size() < kMarkerSize) return std::string_view::npos;
    const std::string m = marker_bytes();
    const size_t last = image.size() - kMarkerSize;
    // Candidates start with the first integer's byte; memchr finds them fast.
    for (size_t pos = 0; pos <= last;) {
        // The search length stops at `last`, so every candidate leaves room for the whole marker.
        const void* hit = std::memchr(image.data() + pos, m[0], last - pos + 1);
        if (hit == nullptr) break;
        pos = static_cast<size_t>(static_cast<const char*>(hit) - image.data());
        bool match = true;
        for (size_t i = 1; i < 6 && match; ++i) match = image[pos + i * 4] == m[i * 4];
        if (match) return pos;
        ++pos;
    }
    return std::string_view::npos;
}

// With no limit the file is never too big, so this is nullopt only for a missing file, a folder or
// a read error.
std::optional<std::string> read_whole_file(const std::string& path) {
    ScriptFile f = read_file_up_to(path, std::string::npos);
    return f.text;
}

ScriptFile read_file_up_to(const std::string& path, size_t limit) {
    struct stat st {};
    // A folder gives an empty ScriptFile: no text and not too big.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) return {};
    std::string data;
    char chunk[1 << 16];
    size_t got;
    bool too_big = false;
    // A device or a pipe can go on for ever: stop one chunk past the limit.
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.append(chunk, got);
        // With a 100000-byte limit, the second 65536-byte chunk brings the total to 131072 and the
        // file is refused as too big.
        if (data.size() > limit) {
            too_big = true;
            break;
        }
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (too_big) return ScriptFile{std::nullopt, true};
    if (failed) return {};
    return ScriptFile{std::move(data), false};
}

namespace {

// Where the ELF image of a 64-bit executable ends (its section headers come
// last), so an appended script is looked for only behind it; 0 when the file
// is not such an image.
uint64_t elf_image_end(std::FILE* f) {
    unsigned char h[64];
    if (std::fread(h, 1, sizeof h, f) != sizeof h) return 0;
    if (std::memcmp(h,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        h[4] != 2 || h[5] != 1)
        return 0;
    auto le = [&](size_t at, size_t n) {
        uint64_t v = 0;
        for (size_t i = n; i-- > 0;) v = v << 8 | h[at + i];
        return v;
    };
    const uint64_t shoff = le(0x28, 8), shentsize = le(0x3A, 2), shnum = le(0x3C, 2);
    // A zero offset or one past 2^40 counts as no image.
    if (shoff == 0 || shoff > (uint64_t{1} << 40)) return 0;
    return shoff + shentsize * shnum;
}

// Everything after the marker, unscrambled with scramble_key; nullopt when no marker is found.
std::optional<std::string> script_behind(std::string_view bytes) {
    size_t at = find_marker(bytes);
    if (at == std::string_view::npos) return std::nullopt;
    std::string text(bytes.substr(at + kMarkerSize));
    decrypt_text(text, scramble_key());
    return text;
}

}  // namespace

std::optional<std::string> load_himself(const std::string& path) {
    // Reading only what lies behind the executable's own image keeps start-up
    // from reading and searching the whole runtime.
    if (std::FILE* f = std::fopen(path.c_str(), "rbe")) {
        struct stat st {};
        const uint64_t end = elf_image_end(f);
        const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        // The fast path needs a regular file whose size reaches the image's end; otherwise the
        // whole file is searched below.
        if (sized && end != 0 && end <= static_cast<uint64_t>(st.st_size)) {
            std::string tail(static_cast<size_t>(static_cast<uint64_t>(st.st_size) - end), '\0');
            const bool read = std::fseek(f, static_cast<long>(end), SEEK_SET) == 0 &&
                              std::fread(tail.data(), 1, tail.size(), f) == tail.size();
            std::fclose(f);
            // A tail without the marker falls back to the whole file, while an empty tail ends
            // here with no script.
            if (read && (tail.empty() || find_marker(tail) != std::string_view::npos)) return script_behind(tail);
        } else {
            std::fclose(f);
        }
    }
    std::optional<std::string> image = read_whole_file(path);
    if (!image) return std::nullopt;
    return script_behind(*image);
}

bool load_source_himself(Runtime& rt, const std::string& argv0) {
    // The running executable is tried through /proc first and argv0 only after that, and argv0
    // also names the origin, or "runqrl" when it is empty.
    std::optional<std::string> text = load_himself("/proc/self/exe");
    if (!text && !argv0.empty()) text = load_himself(argv0);
    if (!text) return false;
    if (text->size() > kMaxSourceSize) too_big(rt);
    rt.text.source = std::move(*text);
    rt.text.set_single_origin(argv0.empty() ? "runqrl" : argv0);
    return true;
}

std::string read_pass(std::string_view raw, std::vector<long>* comments_in_quotes) {
    std::string out;
    out.reserve(raw.size());
    bool in_block = false;
    int fold = 0;
    // Quotes as the scanner will pair them, only to notice a comment that
    // starts inside one; the removal itself ignores quotes.
    bool in_quote = false, escaped = false;
    auto comment_starts = [&] {
        if (in_quote && comments_in_quotes != nullptr) comments_in_quotes->push_back(static_cast<long>(out.size()));
    };
    const size_t n = raw.size();
    for (size_t i = 0; i < n; ++i) {
        char c = raw[i];
        if (static_cast<unsigned char>(c) == 0xFF) break;
        // A second '/' removes the first from the output, then skips to the newline or 0xFF, which
        // are kept for the next step.
        if (!in_block && c == '/' && !out.empty() && out.back() == '/') {
            out.pop_back();
            comment_starts();
            while (i + 1 < n && raw[i + 1] != '\n' && static_cast<unsigned char>(raw[i + 1]) != 0xFF) ++i;
            continue;
        }
        if (in_block && c == '*') {
            ++i;  // the star always takes the next character with it
            if (i >= n || raw[i] == '/' || static_cast<unsigned char>(raw[i]) == 0xFF) in_block = false;
            if (i < n && static_cast<unsigned char>(raw[i]) == 0xFF) break;
            continue;
        }
        if (!in_block && c == '*' && !out.empty() && out.back() == '/') {
            out.pop_back();
            comment_starts();
            in_block = true;
            continue;
        }
        // fold counts the tag's non-white characters, so "<include x" becomes "<INCLUDE x": it
        // stops at the first white space after the word.
        if (fold == 0 && c == '<' && !(!out.empty() && out.back() == '#')) fold = 1;
        if (fold > 0) {
            c = upper(c);
            if (!is_white(c) && c != '<') ++fold;
            if (fold > 1 && is_white(c)) fold = 0;
        }
        if (in_block) {
            if (c == '\n') out.push_back(c);
            continue;
        }
        // '#' escapes the next character, so #" does not open or close a quote.
        if (escaped) escaped = false;
        else if (c == '#') escaped = true;
        else if (c == '"') in_quote = !in_quote;
        out.push_back(c);
    }
    return out;
}

// Starts at 1 and skips '<' preceded by '#', upper-casing the word after '<' up to white space or
// '>'.
void make_commands_with_big_letters(std::string& text) {
    const size_t n = text.size();
    for (size_t i = 1; i < n; ++i) {
        if (text[i] != '<' || text[i - 1] == '#') continue;
        size_t j = i + 1;
        while (j < n && is_white(text[j])) ++j;
        for (; j < n && !is_white(text[j]) && text[j] != '>'; ++j) text[j] = upper(text[j]);
    }
}

// Reports nothing itself; the caller turns too_big or a missing text into an error.
ScriptFile load_source2(const std::string& name, std::vector<long>* comments_in_quotes) {
    ScriptFile raw = read_file_up_to(name, kMaxSourceSize);
    if (raw.text) raw.text = read_pass(*raw.text, comments_in_quotes);
    return raw;
}

void load_source(Runtime& rt, const std::string& name) {
    ScriptFile raw = read_file_up_to(name, kMaxSourceSize);
    if (raw.too_big) too_big(rt);
    if (!raw.text) fatal(rt, "\nError : Can't find the file '%s'\n", name.c_str());
    load_text(rt, *raw.text, name);
}

// The size is checked both before and after the read pass, and upper-casing runs last, over the
// text with every include spliced in.
void load_text(Runtime& rt, std::string_view raw, const std::string& name) {
    if (raw.size() > kMaxSourceSize) too_big(rt);
    std::vector<long> cuts;
    std::string text = read_pass(raw, &cuts);
    if (text.size() > kMaxSourceSize) too_big(rt);
    rt.text.source = std::move(text);
    rt.text.set_single_origin(name);
    rt.text.comments_in_quotes = std::move(cuts);
    include_pass(rt);
    make_commands_with_big_letters(rt.text.source);
}

// Opening for reading is the test, so a file that cannot be read counts as missing.
bool file_exists(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

const std::vector<std::string>& default_script_names() {
    static const std::vector<std::string> names = {"game.qrl",  "data.qrl",    "program.qrl", "source.qrl", "test.qrl",
                                                   "start.qrl", "index.qrl",   "begin.qrl",   "first.qrl",  "game.dat",
                                                   "data.dat",  "program.dat", "source.dat",  "test.dat",   "start.dat",
                                                   "index.dat", "begin.dat",   "first.dat"};
    return names;
}

// The first name in list order that opens from the working directory, or nullopt when none does.
std::optional<std::string> find_default_script() {
    for (const std::string& name : default_script_names())
        if (file_exists(name)) return name;
    return std::nullopt;
}

}  // namespace runqrl::interp
