// runqrl-mesh: models written here in OBJ and glTF come out as text meshes
// of the right size and triangle count; bad input gives one line and status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mesh/mesh.h"
#include "mesh/text_mesh.h"
#include "tests/process.h"

#ifdef RUNQRL_MESH_BINARY

namespace runqrl::mesh {
namespace {

namespace fs = std::filesystem;

class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own folder, named by its process id, so test binaries run at the
        // same time do not share files; TearDown removes the whole folder, including any out.msh.
        dir_ = fs::temp_directory_path() / ("qrl_convert_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The input and the output name "out.msh" are bare names, given together with dir_ to
    // test::run, so every file the converter reads or writes lies inside the test folder.
    test::Result convert(const std::string& input) { return test::run({RUNQRL_MESH_BINARY, input, "out.msh"}, dir_); }
    MeshPtr output() {
        MscLibrary lib;
        MeshPtr m = MSC_LoadTextMesh(lib, (dir_ / "out.msh").string());
        // EXPECT rather than ASSERT, since a fatal assertion cannot return a MeshPtr; each caller
        // checks the pointer itself before using it.
        EXPECT_TRUE(m) << MSC_GetErrorMessage(lib);
        // The message after << is evaluated only on failure, so front() is not called on an empty
        // warning list.
        EXPECT_TRUE(lib.warnings.empty()) << lib.warnings.front();
        return m;
    }
    fs::path dir_;
};

// Compares each of the three extents within 1e-4, allowing for float rounding in the written text.
void expect_size(const MscMesh& m, float x, float y, float z) {
    float size[3];
    MSC_GetMeshSize(size, m);
    EXPECT_NEAR(size[0], x, 1e-4);
    EXPECT_NEAR(size[1], y, 1e-4);
    EXPECT_NEAR(size[2], z, 1e-4);
}

TEST_F(Converter, ObjCubeOfQuads) {
    // Six quads become twelve triangles; the shared corners are joined.
    std::ofstream(dir_ / "box.obj") << "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nv 0 0 1\nv 4 0 1\nv 4 2 1\nv 0 2 1\n"
                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\nf 1/1 5/2 8/3 4/4\n"
                                       "f 2/1 3/2 7/3 6/4\nf 1/1 2/2 6/3 5/4\nf 4/1 8/2 7/3 3/4\n";
    const test::Result r = convert("box.obj");
    ASSERT_EQ(r.status, 0) << r.err;
    MeshPtr m = output();
    ASSERT_TRUE(m);
    // Six four-corner faces, each split into two triangles: 6 × 2 = 12.
    EXPECT_EQ(m->nt, 12);
    EXPECT_EQ(m->name, "box");
    // Texture coordinates must come out one per vertex after the corners are joined.
    EXPECT_EQ(m->ntc, m->nv);
    // The OBJ vertices span x 0..4, y 0..2 and z 0..1, hence 4 × 2 × 1.
    expect_size(*m, 4, 2, 1);
}

TEST_F(Converter, GltfWithANodeTransform) {
    // One triangle, scaled by its node to 3 x 6: positions (floats) and
    // indices (unsigned shorts) in one embedded buffer.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned short indices[3] = {0, 1, 2};
    std::string bytes(reinterpret_cast<const char*>(positions), sizeof positions);
    bytes.append(reinterpret_cast<const char*>(indices), sizeof indices);
    // Two zero bytes pad the 42 data bytes (36 of positions, 6 of indices) to 44; the bufferViews
    // cover only the first 42.
    bytes.append(2, '\0');
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Base64: each group of three bytes becomes four characters; 44 = 14 × 3 + 2, so the last
    // group holds two bytes.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits; a byte past the end counts as zero.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        b64 += kAlphabet[v >> 18 & 63];
        b64 += kAlphabet[v >> 12 & 63];
        // A position past the data becomes '='; with 44 bytes only the final character is padding.
        b64 += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        b64 += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    std::ofstream(dir_ / "tri.gltf")
        << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        << R"("nodes":[{"mesh":0,"scale":[3,6,1]}],)"
        << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        << R"("buffers":[{"byteLength":)" << bytes.size() << R"(,"uri":"data:application/octet-stream;base64,)" << b64
        << R"("}],)"
        << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
        << R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        << R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
    const test::Result r = convert("tri.gltf");
    ASSERT_EQ(r.status, 0) << r.err;
    MscLibrary lib;
    // Loaded directly rather than through output(), so warnings from the loader are not checked
    // here.
    MeshPtr m = MSC_LoadTextMesh(lib, (dir_ / "out.msh").string());
    ASSERT_TRUE(m) << MSC_GetErrorMessage(lib);
    EXPECT_EQ(m->nt, 1);
    // The unit triangle reaches (1, 1, 0); the node scale of 3, 6, 1 turns that into 3 × 6 × 0.
    expect_size(*m, 3, 6, 0);
}

TEST_F(Converter, BadInputIsOneLineAndStatusOne) {
    std::ofstream(dir_ / "junk.obj") << "this is no model\n";
    std::ofstream(dir_ / "lines.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n";
    // A file that does not exist, text with no model in it, and a model of lines only, which has
    // no faces.
    for (const char* input : {"missing.obj", "junk.obj", "lines.obj"}) {
        const test::Result r = convert(input);
        EXPECT_EQ(r.status, 1) << input;
        // Exactly one newline: the error is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind from position 0 tests that the message starts with the program's prefix.
        EXPECT_EQ(r.err.rfind("runqrl-mesh: ", 0), 0u) << r.err;
        // A failed run must leave no output file behind; out.msh is never created by these cases,
        // so it cannot remain from an earlier pass.
        EXPECT_FALSE(fs::exists(dir_ / "out.msh"));
    }
}

}  // namespace
}  // namespace runqrl::mesh

#endif
