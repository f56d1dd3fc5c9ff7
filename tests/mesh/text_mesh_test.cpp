// The text mesh reader on small files (every tag kind and every refusal),
// the writer, and a load-save-load round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mesh/mesh.h"
#include "mesh/text_mesh.h"

namespace runqrl::mesh {
namespace {

namespace fs = std::filesystem;

// Gives the counts and the three vertices but no triangle tag, so each use appends its own T, TN,
// TT or TNC tag.
const std::string kTriangle = "<NV 3><NT 1><V 0 0 0><V 1 0 0><V 0 1 0>";

// Reads from memory through MemorySource; errors and warnings land in lib, which the caller
// inspects.
MeshPtr load(MscLibrary& lib, const std::string& text) {
    MemorySource source(text.data(), text.size());
    return MSC_LoadTextMesh(lib, source);
}

// An empty result means the load succeeded, which no case below expects.
std::string load_error(const std::string& text) {
    MscLibrary lib;
    MeshPtr m = load(lib, text);
    return m ? "" : MSC_GetErrorMessage(lib);
}

// open_memstream grows buffer as the writer prints; buffer and length are read only after fclose
// has flushed them, and the buffer is then released with free.
std::string save_to_text(const MscMesh& m) {
    MscLibrary lib;
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    EXPECT_EQ(MSC_SaveTextMesh(lib, m, out), 1);
    std::fclose(out);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

TEST(TextMeshReader, RefusesWithTheMessageOfEachFault) {
    // 600 characters, longer than a token the reader accepts in the cases below.
    const std::string long_token(600, '1');
    struct Case {
        std::string file, message;
    };
    // Messages are compared character for character, so each string here must match the reader's
    // text exactly.
    const Case cases[] = {
        {"", "The file contains no vertices"},
        {"no tags at all \x01\xff\x7f junk", "The file contains no vertices"},
        {"<NV 1><V 0 0 0>", "The file contains no valid faces"},
        {"<" + std::string(600, 'K') + " 1>", "Command too long"},
        {"<NV3>\n<V 0 0 0>", "The vertices must be defined after specifying their number"},
        {"<V 0 0 0>", "The vertices must be defined after specifying their number"},
        {"<NV 1><V 1,, 3>", "Incorect parameter for vertex"},
        {"<NV 1><V 1 2 " + long_token + ">", "Parameter too long for vertex"},
        {"<NV 3><NT 1><V 0 0 0><V 1 0", "Incorect parameter for vertex"},  // truncated
        {"<NV >", "Incorect parameter for NV"},
        {"<NN >", "Incorect parameter for NN"},
        {"<NTC >", "Incorect parameter for NTC"},
        {"<NVC >", "Incorect parameter for NVC"},
        {"<NT >", "Incorect parameter for NT"},
        {"<NV " + long_token + ">", "Parameter too long for the NV"},
        {"<NN " + long_token + ">", "Parameter too long for the NN"},
        {"<NTC " + long_token + ">", "Parameter too long for the NTC"},
        {"<NVC " + long_token + ">", "Parameter too long for the NVC"},
        {"<NT " + long_token + ">", "Parameter too long for NT"},
        {"<NV 2><V 0 0 0><V 0 0 0><V 0 0 0>", "The number of vertices is greater than specified"},
        {"<N 0 0 1>", "The number of normals is greater than specified"},
        {"<NN 1><N 0 0>", "Incorect parameter for normal"},
        {"<NN 1><N 0 0 " + long_token + ">", "Parameter too long for normal"},
        {"<NTC 1><TC 0 0><TC 0 0>", "The number of texture coordinates is greater than specified"},
        {"<NTC 1><TC " + long_token + " 0>", "Parameter too long for the textyre coordinates"},
        {"<NTC 1><TC 0 " + long_token + ">", "Parameter too long for the texture coordinates"},
        {"<NTC 1><TC 0>", "Incorect parameter for the texture coords"},
        {"<VC 1 1 1>", "The number of vertex colors is greater than specified"},
        {"<NVC 1><VC 1 1>", "Incorect parameter for vertex color"},
        {"<NVC 1><VC 1 1 " + long_token + ">", "Parameter too long for vertex color"},
        {"<T 0 1 2>", "The triangles must be defined after specifying the triangles number"},
        {kTriangle + "<T 0 1 2><T 0 1 2>", "The number of triangles is greater than specified"},
        {"<NT 1><T 0 1>", "Incorect parameter for triangle"},
        {"<NT 1><T 0 1 " + long_token + ">", "Parameter too long for triangle"},
        {"<NV 3><NT 1><V 0 0 0><V 1 0 0><T 0 1 1>", "The number of vertices is less than specified"},
        // A hostile count reserves nothing it cannot fill and ends as any short table does.
        {"<NV 2000000000><NT 1><V 0 0 0><T 0 0 0>", "The number of vertices is less than specified"},
        {kTriangle + "<NN 2><N 0 0 1><TN 0,0, 1,0, 2,0>", "The number of normals is less than specified"},
        {kTriangle + "<NTC 2><TC 0 0><TT 0,0, 1,0, 2,0>", "The number of texture coordinates is less than specified"},
        {kTriangle + "<NVC 2><VC 1 1 1><T 0 1 2>", "The number of vertex color is less than specified"},
        {"<NV 3><NT 2><V 0 0 0><V 1 0 0><V 0 1 0><T 0 1 2>", "The number of triangles is less than specified"},
        {kTriangle + "<T 0 1 3>", "Trying to create triangles with non-existent vertices"},
        {kTriangle + "<T 0 -1 2>", "Trying to create triangles with negative vertices index"},
        // Counts are fixed once their table holds an element.
        {"<NV 1><V 0 0 0><NV 5>", "The number of vertices can't change once vertices are defined"},
        {"<NN 1><N 0 0 1><NN 2>", "The number of normals can't change once normals are defined"},
        {"<NTC 1><TC 0 0><NTC 0>",
         "The number of texture coordinates can't change once texture coordinates are defined"},
        {"<NVC 1><VC 1 1 1><NVC 9>", "The number of vertex colors can't change once vertex colors are defined"},
        {"<NT 1><T 0 0 0><NT 2>", "The number of triangles can't change once triangles are defined"},
        // Every index kind must name an entry of its table.
        {kTriangle + "<NN 1><N 0 0 1><TN 0,0, 1,1, 2,0>", "Trying to create triangles with non-existent normals"},
        {kTriangle + "<NN 1><N 0 0 1><TN 0,0, 1,-1, 2,0>", "Trying to create triangles with negative normals index"},
        {kTriangle + "<NTC 1><TC 0 0><TT 0,0, 1,0, 2,4>",
         "Trying to create triangles with non-existent texture coordinates"},
        {kTriangle + "<NTC 1><TC 0 0><TT 0,-2, 1,0, 2,0>",
         "Trying to create triangles with negative texture coordinates index"},
        {kTriangle + "<NVC 1><VC 1 1 1><TTC 0,0,0, 1,0,1, 2,0,0>",
         "Trying to create triangles with non-existent vertex colors"},
        {kTriangle + "<NVC 1><VC 1 1 1><TNC 0,0,-1, 1,0,0, 2,0,0>",
         "Trying to create triangles with negative vertex colors index"},
    };
    // Only the first 80 characters of the input are printed on failure, since several cases hold
    // 600-character tokens.
    for (const Case& c : cases) EXPECT_EQ(load_error(c.file), c.message) << c.file.substr(0, 80);
}

TEST(TextMeshReader, FillsWhatABareFileLacks) {
    MscLibrary lib;
    // Keywords in any case; triangles may come before the vertices they name.
    MeshPtr m = load(lib, "<nt 1><t 0 1 2><nv 3> <V 0, 0, 0> <V 2 0 0> <V 0 2 0>");
    ASSERT_TRUE(m) << MSC_GetErrorMessage(lib);
    // The three missing tables are reported in this order, one warning each.
    EXPECT_EQ(lib.warnings, (std::vector<std::string>{"Warning: No name found", "Warning: No normals found",
                                                      "Warning: No texture coords found"}));
    EXPECT_EQ(m->name, "");
    ASSERT_EQ(m->nn, 3);
    ASSERT_EQ(m->ntc, 3);
    // The triangle (0,0,0), (2,0,0), (0,2,0) is counter-clockwise in the z = 0 plane, so every
    // generated normal is +z.
    for (const Vec3& n : m->normals) EXPECT_EQ(n, (Vec3{0, 0, 1}));
    // PLANE_XY over the 2x2 extent.
    EXPECT_EQ(m->texcoords[1], (Vec2{1, 0}));
    EXPECT_EQ(m->texcoords[2], (Vec2{0, 1}));
    const MscTriangle& t = m->triangles[0];
    for (int c = 0; c < 3; ++c) {
        // Generated tables hold one entry per vertex, so each corner's normal and texture index
        // equals its vertex index.
        EXPECT_EQ(t.ni[c], c);
        EXPECT_EQ(t.ti[c], c);
    }
}

TEST(TextMeshReader, ReadsEveryTagKind) {
    MscLibrary lib;
    // Text outside tags is skipped, a later NAME replaces an earlier one, and an unknown tag is
    // passed over without a warning.
    MeshPtr m = load(lib,
                     "A comment. <NAME \"two faces\"> ignored <NAME \"a name\">\n"
                     "<NV 4><NN 2><NTC 2><NVC 2><NT 7>\n"
                     "<V 1 2 3><V 4, 5, 6><V 7,8,9><V -1 -2 -3>\n"
                     "<N 0 0 1><N 0 1 0><TC 0.5 0.25><TC 1 1><VC 1 0 0><VC 0 0 1>\n"
                     "<UNKNOWN 1 2 3>\n"
                     "<T 0 1 2><TN 0,1, 1,0, 2,1><TT 0,1, 1,1, 2,0><TNT 0,1,1, 1,0,0, 3,1,0>\n"
                     "<TNC 0,1,1, 1,1,0, 2,0,1><TTC 3,0,1, 2,1,1, 1,1,0><TNTC 0,1,1,1, 1,0,0,0, 2,1,1,1>\n");
    ASSERT_TRUE(m) << MSC_GetErrorMessage(lib);
    EXPECT_TRUE(lib.warnings.empty());
    EXPECT_EQ(m->name, "a name");
    EXPECT_EQ(m->vertices[1], (Vec3{4, 5, 6}));
    EXPECT_EQ(m->normals[1], (Vec3{0, 1, 0}));
    EXPECT_EQ(m->texcoords[0], (Vec2{0.5f, 0.25f}));
    EXPECT_EQ(m->colors[1], (Vec3{0, 0, 1}));
    // vi, ni, ti, ci per corner; kinds a tag does not give stay 0.
    const MscTriangle want[] = {
        {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}},
        {{0, 1, 2}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {{0, 1, 3}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}},
        {{0, 1, 2}, {1, 1, 0}, {0, 0, 0}, {1, 0, 1}}, {{3, 2, 1}, {0, 0, 0}, {0, 1, 1}, {1, 1, 0}},
        {{0, 1, 2}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}},
    };
    // Checked first so the loop below never reads past the triangles read.
    ASSERT_EQ(m->triangles.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(m->triangles[i], want[i]) << "triangle " << i;
}

TEST(TextMeshReader, NameForms) {
    struct Case {
        std::string tag, name;
        bool warned;
    };
    // A bare word is a name; an unclosed quote ends at the line break; data ending inside the
    // quote leaves no name at all.
    const Case cases[] = {
        {"<NAME \"with blanks\">", "with blanks", false},
        {"<NAME bare>", "bare", false},
        {"<NAME \"up to the line end\n>", "up to the line end", false},
        {"<NAME \"never closed", "", true},  // the data ends inside the name
    };
    for (const Case& c : cases) {
        MscLibrary lib;
        MeshPtr m = load(lib, kTriangle + "<T 0 1 2>" + c.tag);
        ASSERT_TRUE(m) << c.tag;
        EXPECT_EQ(m->name, c.name);
        // Only the first warning is checked, since the triangle-only file also lacks normals and
        // texture coordinates.
        EXPECT_EQ(!lib.warnings.empty() && lib.warnings[0] == "Warning: No name found", c.warned) << c.tag;
    }
}

TEST(TextMeshReader, ColourIndicesWithoutColoursAreZero) {
    // Found by fuzzing: such indices came back changed from a save.
    MscLibrary lib;
    // A TNC tag with no colour table: its colour indices 7, -3 and 99 are all read as 0, without
    // the range errors real tables raise.
    MeshPtr m = load(lib, kTriangle + "<NN 1><N 0 0 1><TNC 0,0,7, 1,0,-3, 2,0,99>");
    ASSERT_TRUE(m) << MSC_GetErrorMessage(lib);
    for (int32_t c : m->triangles[0].ci) EXPECT_EQ(c, 0);

    std::ifstream f(std::string(MESH_FIXTURES) + "/colour_indices_without_colours.msh", std::ios::binary);
    std::stringstream fuzzed;
    fuzzed << f.rdbuf();
    // The same lib serves all three loads; each pointer is checked on its own.
    MeshPtr a = load(lib, fuzzed.str());
    ASSERT_TRUE(a) << MSC_GetErrorMessage(lib);
    MeshPtr b = load(lib, save_to_text(*a));
    ASSERT_TRUE(b) << MSC_GetErrorMessage(lib);
    // Load, save and load again must give the same triangles, colour indices included.
    EXPECT_EQ(a->triangles, b->triangles);
}

// Values with exact six-decimal forms, so the round trip compares exactly.
const char* const kFull =
    "<NAME \"full\"><NV 4><NN 2><NTC 3><NVC 2><NT 2>"
    "<V 0 0 0><V 1.5 0 0><V 1.5 2.25 0><V 0 2.25 -0.5>"
    "<N 0 0 1><N 0 0.5 0.5><TC 0 0><TC 1 0><TC 0.75 1><VC 1 0 0><VC 0 0.125 1>"
    "<TNTC 0,0,0,0, 1,0,1,1, 2,1,2,0><TNTC 0,1,0,1, 2,0,2,1, 3,1,1,0>";

TEST(TextMeshWriter, RoundTripKeepsEveryTable) {
    // Runs once with the colours of kFull and once with them removed.
    for (bool colours : {true, false}) {
        MscLibrary lib;
        MeshPtr a = load(lib, kFull);
        ASSERT_TRUE(a) << MSC_GetErrorMessage(lib);
        if (!colours) {
            // Declared, never given: written as a count alone and read back colourless.
            a->colors.clear();
            // Matches what the reader gives a declared but empty colour table: no colours and
            // every colour index 0.
            for (MscTriangle& t : a->triangles) std::fill(std::begin(t.ci), std::end(t.ci), 0);
        }
        // A file named by process id, so concurrent runs do not write the same file.
        const fs::path file = fs::temp_directory_path() / ("qrl_mesh_" + std::to_string(getpid()) + ".msh");
        ASSERT_EQ(MSC_SaveTextMesh(lib, *a, file.string()), 1);
        MeshPtr b = MSC_LoadTextMesh(lib, file.string());
        // Removed before the assertion so a failed load does not leave the file behind.
        fs::remove(file);
        ASSERT_TRUE(b) << MSC_GetErrorMessage(lib);
        // kFull has a name, normals and texture coordinates, so the reader has nothing to fill in.
        EXPECT_TRUE(lib.warnings.empty());
        EXPECT_EQ(*a, *b) << "colours " << colours;
    }
}

TEST(TextMeshWriter, WritesTheFormOfTheTablesPresent) {
    MeshPtr m = MSC_CreateMesh("x", 3, 1, 0, 0, 0);
    m->triangles[0] = {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // With only the vertex table, each triangle is written as a plain T tag of comma-separated
    // indices.
    EXPECT_NE(save_to_text(*m).find("<T 0, 1, 2>\n"), std::string::npos);
    // Colours alone: a TC tag of six indices, which the reader tells from a
    // texture coordinate by its length.
    m->nvc = 2;
    // The colour count and table are set by hand, with no normals or texture coordinates
    // alongside.
    m->colors = {{1, 0, 0}, {0, 1, 0}};
    m->triangles[0].ci[2] = 1;
    const std::string text = save_to_text(*m);
    EXPECT_NE(text.find("<TC 0,0, 1,0, 2,1>\n"), std::string::npos) << text;
    MscLibrary lib;
    MeshPtr back = load(lib, text);
    ASSERT_TRUE(back) << MSC_GetErrorMessage(lib);
    // The colour index written in the TC tag survives the reload, and so does the colour table.
    EXPECT_EQ(back->triangles[0].ci[2], 1);
    EXPECT_EQ(back->colors, m->colors);

    MscMesh full;
    // A folder that does not exist fails at the open.
    EXPECT_EQ(MSC_SaveTextMesh(lib, full, "/nonexistent-folder/x.msh"), 0);
    EXPECT_EQ(MSC_GetErrorMessage(lib), "Couldn't open the file for writting");
    // /dev/full accepts the open but fails the writes, so this checks that a failing write is
    // reported as well as a failing open.
    EXPECT_EQ(MSC_SaveTextMesh(lib, full, "/dev/full"), 0);
    EXPECT_EQ(MSC_GetErrorMessage(lib), "Write error");
}

TEST(TextMeshReader, MissingFile) {
    MscLibrary lib;
    EXPECT_FALSE(MSC_LoadTextMesh(lib, "/nonexistent-folder/x.msh"));
    EXPECT_EQ(MSC_GetErrorMessage(lib), "file not found");
    // A folder opens as a path but is not a mesh, so loading it must fail as well; its message is
    // not checked.
    EXPECT_FALSE(MSC_LoadTextMesh(lib, fs::temp_directory_path().string()));  // a folder
}

}  // namespace
}  // namespace runqrl::mesh
