// runqrl-mesh INPUT OUTPUT: turns a model in any format assimp reads into a
// text mesh file that LOAD_MESH reads: all meshes of the scene with their
// node transforms, as one triangle list with normals, the first texture
// coordinate set and vertex colours where the model has them.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/mesh.h"
#include "mesh/text_mesh.h"

using namespace runqrl::mesh;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "runqrl-mesh: %s\n", message.c_str());
    return 1;
}

// One line with assimp's reason, which may span several.
std::string first_line(std::string text) {
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text.empty() ? "unknown reason" : text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: runqrl-mesh INPUT OUTPUT\n");
        return 1;
    }
    const std::string input = argv[1], output = argv[2];
    struct stat st {};
    if (stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("can't open '" + input + "'");

    Assimp::Importer importer;
    // Lines and points are dropped: a text mesh holds triangles only.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                        aiProcess_PreTransformVertices | aiProcess_SortByPType |
                                                        aiProcess_GenSmoothNormals | aiProcess_FindDegenerates |
                                                        aiProcess_FindInvalidData);
    if (scene == nullptr) return fail("can't read '" + input + "': " + first_line(importer.GetErrorString()));

    bool any_uv = false, any_colour = false;
    long long vertices = 0, triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        if ((m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        any_uv = any_uv || m->HasTextureCoords(0);
        any_colour = any_colour || m->HasVertexColors(0);
        vertices += m->mNumVertices;
        for (unsigned f = 0; f < m->mNumFaces; ++f) triangles += m->mFaces[f].mNumIndices == 3;
    }
    if (triangles == 0) return fail("'" + input + "' holds no triangles");
    if (vertices > INT_MAX || triangles > INT_MAX) return fail("'" + input + "' is too large for a text mesh");

    // One table entry per joined vertex: every index of a corner is its vertex's.
    const auto nv = static_cast<int32_t>(vertices), nt = static_cast<int32_t>(triangles);
    // The name is read up to a quote, '>' or a line break.
    std::string name = std::filesystem::path(input).stem().string();
    for (char& c : name)
        if (c == '"' || c == '>' || c == '\r' || c == '\n') c = '_';
    MeshPtr out = MSC_CreateMesh(name, nv, nt, nv, any_uv ? nv : 0, any_colour ? nv : 0);
    if (!out) return fail("out of memory");
    size_t v = 0, t = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        if ((m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        const auto base = static_cast<int32_t>(v);
        for (unsigned k = 0; k < m->mNumVertices; ++k, ++v) {
            const aiVector3D& p = m->mVertices[k];
            out->vertices[v] = {p.x, p.y, p.z};
            if (m->HasNormals()) out->normals[v] = {m->mNormals[k].x, m->mNormals[k].y, m->mNormals[k].z};
            if (any_uv) {
                out->texcoords[v] =
                    m->HasTextureCoords(0) ? Vec2{m->mTextureCoords[0][k].x, m->mTextureCoords[0][k].y} : Vec2{0, 0};
            }
            if (any_colour) {
                const aiColor4D c = m->HasVertexColors(0) ? m->mColors[0][k] : aiColor4D(1, 1, 1, 1);
                out->colors[v] = {c.r, c.g, c.b};
            }
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices != 3) continue;
            MscTriangle& tr = out->triangles[t++];
            for (int c = 0; c < 3; ++c) {
                const int32_t index = base + static_cast<int32_t>(face.mIndices[c]);
                tr.vi[c] = tr.ni[c] = tr.ti[c] = tr.ci[c] = index;
            }
        }
    }

    MscLibrary lib;
    if (!MSC_SaveTextMesh(lib, *out, output)) return fail("can't write '" + output + "': " + MSC_GetErrorMessage(lib));
    std::printf("%s: %d vertices, %d triangles%s%s\n", output.c_str(), nv, nt, any_uv ? ", texture coordinates" : "",
                any_colour ? ", vertex colours" : "");
    return 0;
}
