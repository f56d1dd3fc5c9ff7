// The text mesh reader and writer. The reader takes its bytes from any
// ByteSource and grows each table as its elements arrive, so a declared
// count reserves no more than the rest of the source could fill.
#include "mesh/text_mesh.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace runqrl::mesh {

// Copies at most the bytes still unread; at the end it returns 0, which Reader takes as the end of
// the data.
std::size_t MemorySource::read(char* buf, std::size_t n) {
    const std::size_t k = std::min(n, size_ - at_);
    std::memcpy(buf, data_ + at_, k);
    at_ += k;
    return k;
}

// Only regular files are accepted, so directories and devices fail like a missing file. The size
// is taken once here and caps every later read.
std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(f, static_cast<std::size_t>(st.st_size)));
}

// The FileSource owns the handle from open onward and closes it here.
FileSource::~FileSource() { std::fclose(f_); }

// fread may return fewer bytes on error or end of file; the position advances only by what was
// actually read.
std::size_t FileSource::read(char* buf, std::size_t n) {
    // A file that grows while it is read is still read only up to its size.
    const std::size_t k = std::fread(buf, 1, std::min(n, size_ - at_), f_);
    at_ += k;
    return k;
}

namespace {

// Only these four characters separate keywords and parameters; any other control character becomes
// part of a token.
bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Buffered characters of a source, with the count of bytes still unread.
class Reader {
public:
    // left_ starts at the size the source reports and counts down with each get, so it includes
    // bytes already buffered but not yet returned.
    explicit Reader(ByteSource& s) : source_(s), left_(s.size()) {}
    // The byte is returned as unsigned, so a 0xFF byte is never confused with the -1 end marker.
    int get() {
        if (at_ == end_ && !fill()) return -1;
        --left_;
        return static_cast<unsigned char>(buffer_[at_++]);
    }
    // peek refills when needed but consumes nothing, so left_ is unchanged.
    int peek() {
        if (at_ == end_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    std::size_t left() const { return left_; }

private:
    // This runs only when every buffered byte has been consumed, so left_ equals the bytes still
    // in the source. Asking for at most left_ keeps reads within the reported size.
    bool fill() {
        if (left_ == 0) return false;
        at_ = 0;
        end_ = source_.read(buffer_, std::min(sizeof buffer_, left_));
        if (end_ == 0) left_ = 0;  // a read error ends the data
        return end_ > 0;
    }
    ByteSource& source_;
    std::size_t left_;
    // The buffer is 65536 bytes, held inside the Reader and so inside each Loader.
    char buffer_[1 << 16];
    std::size_t at_ = 0, end_ = 0;
};

// One kind of element: its count, its table's messages and how few bytes
// one of its tags can take ("<V 0,0,0" is 8).
struct Kind {
    const char* count_too_long;
    const char* count_incorrect;
    const char* greater;
    const char* less;
    const char* again;
    const char* no_memory;
    std::size_t min_tag_bytes;
};

const Kind kVertices = {"Parameter too long for the NV",
                        "Incorect parameter for NV",
                        "The number of vertices is greater than specified",
                        "The number of vertices is less than specified",
                        "The number of vertices can't change once vertices are defined",
                        "Couldn't allocate memory for vertices",
                        8};
const Kind kNormals = {"Parameter too long for the NN",
                       "Incorect parameter for NN",
                       "The number of normals is greater than specified",
                       "The number of normals is less than specified",
                       "The number of normals can't change once normals are defined",
                       "Couldn't allocate memory for normals",
                       8};
const Kind kTexcoords = {"Parameter too long for the NTC",
                         "Incorect parameter for NTC",
                         "The number of texture coordinates is greater than specified",
                         "The number of texture coordinates is less than specified",
                         "The number of texture coordinates can't change once texture coordinates are defined",
                         "Couldn't allocate memory for the texture coordinates",
                         7};
const Kind kColours = {"Parameter too long for the NVC",
                       "Incorect parameter for NVC",
                       "The number of vertex colors is greater than specified",
                       "The number of vertex color is less than specified",
                       "The number of vertex colors can't change once vertex colors are defined",
                       "Couldn't allocate memory for vertex color",
                       9};
const Kind kTriangles = {"Parameter too long for NT",
                         "Incorect parameter for NT",
                         "The number of triangles is greater than specified",
                         "The number of triangles is less than specified",
                         "The number of triangles can't change once triangles are defined",
                         "Couldn't allocate memory for triangles",
                         8};

// A failed load: the message is already in the error slot.
struct Failure {};

class Loader {
public:
    Loader(MscLibrary& lib, ByteSource& source) : lib_(lib), in_(source) {}

    // Keywords are handled one by one until the data ends, then finish checks and completes the
    // mesh. A Failure discards the partial mesh with its message already set; a bad_alloc from a
    // growing table gets the general mesh message.
    MeshPtr run() {
        try {
            mesh_ = std::make_unique<MscMesh>();
        } catch (const std::bad_alloc&) {
            MSC_SetErrorMessage(lib_, "Couldn't allocate memory for mesh");
            return nullptr;
        }
        try {
            while (read_keyword()) dispatch();
            finish();
        } catch (const Failure&) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            MSC_SetErrorMessage(lib_, "Couldn't allocate memory for mesh");
            return nullptr;
        }
        return std::move(mesh_);
    }

private:
    // Unwinds straight to run(), so no reading method needs to return or check an error status.
    [[noreturn]] void fail(const char* message) {
        MSC_SetErrorMessage(lib_, message);
        throw Failure{};
    }

    // The next keyword, upper-cased, in token_; false at the end of the data.
    bool read_keyword() {
        int c;
        // Everything outside a tag is skipped by scanning to the next '<', including each tag's
        // closing '>' and any text between tags.
        while ((c = in_.get()) != -1 && c != '<') {}
        if (c == -1) return false;
        while (blank(in_.peek())) in_.get();
        token_.clear();
        // A keyword ends only at a blank or the end, so "<NV>" yields "NV>", which matches no
        // keyword and is ignored.
        while ((c = in_.peek()) != -1 && !blank(c)) {
            if (token_.size() == kMaxToken) fail("Command too long");
            token_.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
            in_.get();
        }
        // After the blanks are skipped, the token can be empty only when the data ended right
        // after '<', so false here means the end.
        return !token_.empty();
    }

    // The next parameter in token_; returns its terminator (-1 at the end).
    int read_parameter(const char* too_long, const char* incorrect) {
        while (blank(in_.peek())) in_.get();
        token_.clear();
        int c;
        // The terminator is consumed: for "<V 1, 2, 3>" the three calls return ',', ',' and '>',
        // leaving the reader after the tag. A parameter followed by a blank returns that blank.
        while ((c = in_.get()) != -1 && c != ',' && c != '>' && !blank(c)) {
            if (token_.size() == kMaxToken) fail(too_long);
            token_.push_back(static_cast<char>(c));
        }
        // An empty parameter, as in "<V 1,,2>" or a tag that ends early, fails with the caller's
        // message.
        if (token_.empty()) fail(incorrect);
        return c;
    }

    // Leading digits, sign allowed, anything after them ignored; none gives 0.
    static int32_t to_int(const std::string& t) {
        errno = 0;
        const long long v = std::strtoll(t.c_str(), nullptr, 10);
        // Values outside int32 are clamped: "99999999999" reads as INT32_MAX. "12abc" gives 12 and
        // "abc" gives 0.
        return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    }
    // strtof likewise reads a leading number and yields 0 for text without one.
    static float to_float(const std::string& t) { return std::strtof(t.c_str(), nullptr); }

    int32_t read_count(const Kind& k) {
        read_parameter(k.count_too_long, k.count_incorrect);
        return to_int(token_);
    }

    // A count tag; fixed once the first element of its kind has been read,
    // because the table was reserved for it.
    void set_count(int32_t& count, bool started, const Kind& k) {
        // "<NV 3>" twice is accepted, and "<NV 4>" before any V simply replaces 3; once a V has
        // been read, a different count fails.
        const int32_t n = read_count(k);
        if (started && n != count) fail(k.again);
        count = n;
    }

    // Room for one more element of a kind whose count is `declared`.
    template <class T>
    void make_room(std::vector<T>& table, int32_t declared, const Kind& k) {
        // A negative declared count is read as 0, so any element of that kind fails with the
        // greater message, as does one element past the declared count.
        if (table.size() >= static_cast<std::size_t>(std::max(declared, 0))) fail(k.greater);
        // Reserving happens only for the first element; later ones push_back into the reserved
        // room.
        if (!table.empty()) return;
        // No more than the rest of the data can hold, so a hostile count
        // costs nothing; push_back grows beyond that if it must.
        const std::size_t fits = in_.left() / k.min_tag_bytes + 1;
        try {
            table.reserve(std::min(static_cast<std::size_t>(declared), fits));
        } catch (const std::bad_alloc&) {
            fail(k.no_memory);
        }
    }

    Vec3 read_vec3(const char* too_long, const char* incorrect) {
        Vec3 v;
        read_parameter(too_long, incorrect);
        v.x = to_float(token_);
        read_parameter(too_long, incorrect);
        v.y = to_float(token_);
        read_parameter(too_long, incorrect);
        v.z = to_float(token_);
        return v;
    }

    // A triangle: per corner the vertex index, then the kinds the keyword
    // names; unnamed kinds stay 0. `given` holds values already read.
    void triangle(bool normals, bool texcoords, bool colours, std::vector<std::string> given = {}) {
        MscMesh& m = *mesh_;
        // A triangle needs a positive NT first, and the count check fails when a further triangle
        // would pass it.
        if (m.nt < 1) fail("The triangles must be defined after specifying the triangles number");
        make_room(m.triangles, m.nt, kTriangles);
        std::size_t used = 0;
        // Values already read by the TC path are used before any new parameter is read.
        auto next = [&]() -> int32_t {
            if (used < given.size()) return to_int(given[used++]);
            read_parameter("Parameter too long for triangle", "Incorect parameter for triangle");
            return to_int(token_);
        };
        MscTriangle t;
        // Values come per corner in the order vertex, normal, texture, colour: "<TNC 0,0,1, 1,1,2,
        // 2,2,0>" gives vi {0,1,2}, ni {0,1,2}, ci {1,2,0}.
        for (int c = 0; c < 3; ++c) {
            t.vi[c] = next();
            if (normals) t.ni[c] = next();
            if (texcoords) t.ti[c] = next();
            if (colours) t.ci[c] = next();
        }
        m.triangles.push_back(t);
    }

    // TC is a texture coordinate, or, with six values, the writer's triangle
    // of vertex and colour indices (a mesh with colours but neither normals
    // nor texture coordinates).
    void texcoord_or_colour_triangle() {
        read_parameter("Parameter too long for the textyre coordinates", "Incorect parameter for the texture coords");
        std::string a = token_;
        int end = read_parameter("Parameter too long for the texture coordinates",
                                 "Incorect parameter for the texture coords");
        std::string b = token_;
        // When the second value ended at a blank, the next non-blank character decides. A second
        // value ended by ',' leaves end as ',' and so takes the triangle path.
        if (end != '>' && end != -1) {
            while (blank(in_.peek())) in_.get();
            end = in_.peek();
        }
        // "<TC 0.5, 0.25>" is a texture coordinate, while "<TC 0,3, 1,4, 2,5>" has a third value
        // and becomes a triangle with vi {0,1,2} and ci {3,4,5}. A blank before '>' leaves the '>'
        // unread for read_keyword to skip.
        if (end != '>' && end != -1 && end != '<') {
            triangle(false, false, true, {a, b});
            return;
        }
        MscMesh& m = *mesh_;
        // This path needs no NT; only the triangle path requires it.
        make_room(m.texcoords, m.ntc, kTexcoords);
        m.texcoords.push_back({to_float(a), to_float(b)});
    }

    void read_name() {
        while (blank(in_.peek())) in_.get();
        // The opening quote is optional: <NAME "box"> and <NAME box> both give "box".
        if (in_.peek() == '"') in_.get();
        std::string name;
        int c;
        while ((c = in_.get()) != -1 && c != '"' && c != '>' && c != '\r' && c != '\n')
            name.push_back(static_cast<char>(c));
        // If the data ends inside the name, no name is stored, and finish then warns that none was
        // found.
        if (c == -1) return;  // the data ended inside the name
        mesh_->name = std::move(name);
        has_name_ = true;
    }

    // Unknown keywords are ignored without error, and the loop moves on to the next '<'.
    void dispatch() {
        MscMesh& m = *mesh_;
        const std::string& k = token_;
        if (k == "NAME") {
            read_name();
        } else if (k == "NV") {
            set_count(m.nv, !m.vertices.empty(), kVertices);
        } else if (k == "NN") {
            set_count(m.nn, !m.normals.empty(), kNormals);
        } else if (k == "NTC") {
            set_count(m.ntc, !m.texcoords.empty(), kTexcoords);
        } else if (k == "NVC") {
            set_count(m.nvc, !m.colors.empty(), kColours);
        } else if (k == "NT") {
            set_count(m.nt, !m.triangles.empty(), kTriangles);
        } else if (k == "V") {
            // Only vertices get their own message for a missing count; N or VC before a positive
            // count fails in make_room with the greater message.
            if (m.nv < 1) fail("The vertices must be defined after specifying their number");
            make_room(m.vertices, m.nv, kVertices);
            m.vertices.push_back(read_vec3("Parameter too long for vertex", "Incorect parameter for vertex"));
        } else if (k == "N") {
            make_room(m.normals, m.nn, kNormals);
            m.normals.push_back(read_vec3("Parameter too long for normal", "Incorect parameter for normal"));
        } else if (k == "TC") {
            texcoord_or_colour_triangle();
        } else if (k == "VC") {
            make_room(m.colors, m.nvc, kColours);
            m.colors.push_back(read_vec3("Parameter too long for vertex color", "Incorect parameter for vertex color"));
        } else if (k == "T") {
            triangle(false, false, false);
        } else if (k == "TN") {
            triangle(true, false, false);
        } else if (k == "TT") {
            triangle(false, true, false);
        } else if (k == "TNT") {
            triangle(true, true, false);
        } else if (k == "TNC") {
            triangle(true, false, true);
        } else if (k == "TTC") {
            triangle(false, true, true);
        } else if (k == "TNTC") {
            triangle(true, true, true);
        }
    }

    template <class T>
    void check_count(const std::vector<T>& table, int32_t declared, const Kind& k) {
        // An empty table passes: finish generates missing normals and texture coordinates, and a
        // declared colour count with no colours leaves the mesh colourless. make_room never allows
        // more than the declared count, so any mismatch here means fewer.
        if (!table.empty() && table.size() != static_cast<std::size_t>(declared)) fail(k.less);
    }

    // Each index of one kind must name an entry of its table.
    static const char* index_fault(const int32_t (&idx)[3], std::size_t size, const char* missing,
                                   const char* negative) {
        // Out-of-range indices are looked for before negative ones, so {-1, 5, 0} checked against
        // 3 entries reports the non-existent message.
        for (int32_t i : idx)
            if (i >= 0 && static_cast<std::size_t>(i) >= size) return missing;
        for (int32_t i : idx)
            if (i < 0) return negative;
        return nullptr;
    }

    void finish() {
        MscMesh& m = *mesh_;
        if (m.vertices.empty()) fail("The file contains no vertices");
        if (m.triangles.empty()) fail("The file contains no valid faces");
        if (!has_name_) {
            lib_.warnings.emplace_back("Warning: No name found");
            m.name.clear();
        }
        // The counts are compared before anything is generated from them, so
        // a count the file never filled allocates nothing.
        check_count(m.vertices, m.nv, kVertices);
        check_count(m.normals, m.nn, kNormals);
        check_count(m.texcoords, m.ntc, kTexcoords);
        check_count(m.colors, m.nvc, kColours);
        check_count(m.triangles, m.nt, kTriangles);
        if (m.normals.empty()) {
            lib_.warnings.emplace_back("Warning: No normals found");
            // Missing normals are made one per vertex; each corner's normal index is copied from
            // its vertex index, and the normals are then averaged from the faces.
            m.nn = m.nv;
            try {
                m.normals.resize(m.vertices.size());
            } catch (const std::bad_alloc&) {
                fail("Couldn't allocate memory for normals");
            }
            for (MscTriangle& t : m.triangles) std::copy(std::begin(t.vi), std::end(t.vi), std::begin(t.ni));
            MSC_GenerateMeshNormals(lib_, m);
        }
        if (m.texcoords.empty()) {
            lib_.warnings.emplace_back("Warning: No texture coords found");
            // Missing texture coordinates likewise get one per vertex, which meets the generator's
            // rule that ntc equal nv and both tables match; they use the library's default map
            // mode.
            m.ntc = m.nv;
            try {
                m.texcoords.resize(m.vertices.size());
            } catch (const std::bad_alloc&) {
                fail("Couldn't allocate memory for the texture coords");
            }
            MSC_GenerateMeshTextureCoords(lib_, m, lib_._MSC_DefaultMapMode);
        }
        // Without colours a triangle's colour indices mean nothing; zero
        // them so nothing that later adds colours reads them.
        if (!m.has_colors())
            for (MscTriangle& t : m.triangles) std::fill(std::begin(t.ci), std::end(t.ci), 0);
        // Indices are checked last, after the generated tables exist, so generated normal and
        // texture indices are checked too. The message comes from the first bad kind of the first
        // bad triangle; colour indices are checked only when there is a colour table.
        for (const MscTriangle& t : m.triangles) {
            const char* fault =
                index_fault(t.vi, m.vertices.size(), "Trying to create triangles with non-existent vertices",
                            "Trying to create triangles with negative vertices index");
            if (fault == nullptr)
                fault = index_fault(t.ni, m.normals.size(), "Trying to create triangles with non-existent normals",
                                    "Trying to create triangles with negative normals index");
            if (fault == nullptr)
                fault = index_fault(t.ti, m.texcoords.size(),
                                    "Trying to create triangles with non-existent texture coordinates",
                                    "Trying to create triangles with negative texture coordinates index");
            if (fault == nullptr && m.has_colors())
                fault = index_fault(t.ci, m.colors.size(), "Trying to create triangles with non-existent vertex colors",
                                    "Trying to create triangles with negative vertex colors index");
            if (fault != nullptr) fail(fault);
        }
    }

    MscLibrary& lib_;
    Reader in_;
    MeshPtr mesh_;
    std::string token_;
    // Set only by a NAME tag whose value ended before the data did.
    bool has_name_ = false;
};

// Counts and indices as the format writes them ("%ld").
long wide(int32_t v) { return static_cast<long>(v); }

}  // namespace

MeshPtr MSC_LoadTextMesh(MscLibrary& lib, ByteSource& source) {
    // Warnings are cleared first so they describe this load only; the Loader and its buffer live
    // for this call alone.
    lib.warnings.clear();
    return Loader(lib, source).run();
}

MeshPtr MSC_LoadTextMesh(MscLibrary& lib, const std::string& path) {
    lib.warnings.clear();
    std::unique_ptr<FileSource> f = FileSource::open(path);
    // The same message also covers files that exist but cannot be opened or are not regular files.
    if (!f) {
        MSC_SetErrorMessage(lib, "file not found");
        return nullptr;
    }
    return MSC_LoadTextMesh(lib, *f);
}

int MSC_SaveTextMesh(MscLibrary& lib, const MscMesh& m, std::FILE* out) {
    bool ok = true;
    // Once a write fails, ok stays false and every later put does nothing. Calls with no arguments
    // write their text as is with fputs.
    auto put = [&](const char* fmt, auto... args) {
        if (!ok) return;
        if constexpr (sizeof...(args) == 0) ok = std::fputs(fmt, out) >= 0;
        else ok = std::fprintf(out, fmt, args...) >= 0;
    };
    put("<%s \"%s\">\n\n", "NAME", m.name.c_str());
    put("<%s %ld>\n", "NV", wide(m.nv));
    // NV and NT are always written, the other counts only when above 0. Tables are written as
    // held, so a declared nvc with no colour table writes NVC but no VC lines.
    if (m.nn > 0) put("<%s %ld>\n", "NN", wide(m.nn));
    if (m.ntc > 0) put("<%s %ld>\n", "NTC", wide(m.ntc));
    if (m.nvc > 0) put("<%s %ld>\n", "NVC", wide(m.nvc));
    put("<%s %ld>\n\n", "NT", wide(m.nt));
    for (const Vec3& v : m.vertices) put("<%s %f, %f, %f>\n", "V", double{v.x}, double{v.y}, double{v.z});
    put("\n");
    for (const Vec3& n : m.normals) put("<%s %f, %f, %f>\n", "N", double{n.x}, double{n.y}, double{n.z});
    put("\n");
    for (const Vec2& t : m.texcoords) put("<%s %f, %f>\n", "TC", double{t.u}, double{t.v});
    put("\n");
    if (m.has_colors()) {
        for (const Vec3& c : m.colors) put("<%s %f, %f, %f>\n", "VC", double{c.x}, double{c.y}, double{c.z});
        put("\n");
    }
    // The triangle keyword follows which tables are present, with values in the corner order the
    // reader expects for that keyword.
    const bool n = !m.normals.empty(), t = !m.texcoords.empty(), c = m.has_colors();
    for (const MscTriangle& tr : m.triangles) {
        if (!ok) break;
        if (n && t && c) {
            put("<%s %ld,%ld,%ld,%ld,  %ld,%ld,%ld,%ld,  %ld,%ld,%ld,%ld>\n", "TNTC", wide(tr.vi[0]), wide(tr.ni[0]),
                wide(tr.ti[0]), wide(tr.ci[0]), wide(tr.vi[1]), wide(tr.ni[1]), wide(tr.ti[1]), wide(tr.ci[1]),
                wide(tr.vi[2]), wide(tr.ni[2]), wide(tr.ti[2]), wide(tr.ci[2]));
        } else if ((n && t) || (n && c) || (t && c)) {
            // For two of the three tables: with normals and colours, a = ni and b = ci under TNC;
            // with texture coordinates and colours, a = ti and b = ci under TTC.
            const int32_t(&a)[3] = n ? tr.ni : tr.ti;
            const int32_t(&b)[3] = n && t ? tr.ti : tr.ci;
            put("<%s %ld,%ld,%ld, %ld,%ld,%ld, %ld,%ld,%ld>\n",
                n && t ? "TNT"
                : n    ? "TNC"
                       : "TTC",
                wide(tr.vi[0]), wide(a[0]), wide(b[0]), wide(tr.vi[1]), wide(a[1]), wide(b[1]), wide(tr.vi[2]),
                wide(a[2]), wide(b[2]));
        } else if (n || t || c) {
            // Colours alone are written as "TC" with vertex and colour index pairs, the six-value
            // form the reader's TC path turns back into a triangle.
            const int32_t(&a)[3] = n ? tr.ni : t ? tr.ti : tr.ci;
            put("<%s %ld,%ld, %ld,%ld, %ld,%ld>\n",
                n   ? "TN"
                : t ? "TT"
                    : "TC",
                wide(tr.vi[0]), wide(a[0]), wide(tr.vi[1]), wide(a[1]), wide(tr.vi[2]), wide(a[2]));
        } else {
            put("<%s %ld, %ld, %ld>\n", "T", wide(tr.vi[0]), wide(tr.vi[1]), wide(tr.vi[2]));
        }
    }
    put("\n");
    // fflush reports errors in buffered output here; on any failure the error slot gets "Write
    // error" and 0 is returned.
    if (ok && std::fflush(out) != 0) ok = false;
    if (!ok) MSC_SetErrorMessage(lib, "Write error");
    return ok ? 1 : 0;
}

int MSC_SaveTextMesh(MscLibrary& lib, const MscMesh& m, const std::string& path) {
    // Mode "w" truncates an existing file before writing.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        MSC_SetErrorMessage(lib, "Couldn't open the file for writting");
        return 0;
    }
    int ok = MSC_SaveTextMesh(lib, m, f);
    // A close failure counts only when the writing itself succeeded, so the error message is set
    // once.
    if (std::fclose(f) != 0 && ok) {
        MSC_SetErrorMessage(lib, "Write error");
        ok = 0;
    }
    return ok;
}

}  // namespace runqrl::mesh
