// The film builder's work: checking the pictures and writing either form.
#include "media/film_writer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "media/byte_source.h"
#include "media/film.h"
#include "render/decoders.h"

namespace runqrl::media {

namespace {

namespace fs = std::filesystem;

// Writes v little-endian at `at`, which must already lie inside out; the player reads it back with
// its own le32.
void put32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

void append32(std::vector<unsigned char>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}

bool read_whole(const std::string& path, std::vector<unsigned char>& bytes) {
    std::unique_ptr<ByteSource> src = open_file_source(path);
    return src && read_rest(*src, bytes);
}

// The picture's size, decoded as the player will decode it; false when it cannot be.
bool picture_size(const std::vector<unsigned char>& bytes, int type, int& w, int& h) {
    const render::ImageSource src = render::ImageSource::from_memory(bytes.data(), bytes.size());
    // The picture is decoded with the player's own decoder for its type, so the size checked is
    // the size the player will get.
    SDL_Surface* s = type == FILM_JPEG ? render::LoadJpegInSurface(src) : render::LoadPngInSurface(src);
    if (s == nullptr) return false;
    w = s->w;
    h = s->h;
    SDL_FreeSurface(s);
    return true;
}

}  // namespace

std::string collect_frames(const std::vector<std::string>& arguments, std::vector<std::string>& frames) {
    for (const std::string& a : arguments) {
        std::error_code ec;
        // A path that is not a folder, or that cannot be checked, is passed on as it stands;
        // write_film reports it if it cannot be read.
        if (!fs::is_directory(a, ec)) {
            frames.push_back(a);
            continue;
        }
        std::vector<std::string> found;
        // Only regular files whose names give a frame type are taken; an error while listing ends
        // the loop and is reported below.
        for (const fs::directory_entry& e : fs::directory_iterator(a, ec))
            if (e.is_regular_file(ec) && film_frame_type(e.path().filename().string()) != 0)
                found.push_back(e.path().string());
        if (ec) return "Can't read the folder " + a + ": " + ec.message();
        if (found.empty()) return "The folder " + a + " holds no PNG or JPEG picture";
        // Paths are sorted as strings, so "10.png" comes before "2.png".
        std::sort(found.begin(), found.end());
        // Frames are added after whatever the list already holds, and on an error the list keeps
        // those added so far.
        frames.insert(frames.end(), found.begin(), found.end());
    }
    return "";
}

std::string write_film(const FilmRecipe& recipe, const std::string& output) {
    if (recipe.frames.empty()) return "No frames given";
    if (recipe.fps < 1) return "The frame rate must be at least 1";
    // The 64 header bytes stay zero until the end, when the table and music offsets are known.
    std::vector<unsigned char> film(kFilmHeaderSize, 0);
    std::vector<uint32_t> offsets, types, sizes;
    int width = 0, height = 0;
    for (size_t k = 0; k < recipe.frames.size(); ++k) {
        const std::string& name = recipe.frames[k];
        const int type = film_frame_type(name);
        if (type == 0) return "Frame " + std::to_string(k + 1) + " (" + name + ") is not a .png, .jpg or .jpeg file";
        std::vector<unsigned char> bytes;
        if (!read_whole(name, bytes)) return "Can't read frame " + std::to_string(k + 1) + " (" + name + ")";
        int w = 0, h = 0;
        if (!picture_size(bytes, type, w, h))
            return "Frame " + std::to_string(k + 1) + " (" + name + ") is not a picture that can be decoded";
        // Every frame must match the decoded size of the first frame.
        if (k == 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            return "Frame " + std::to_string(k + 1) + " (" + name + ") is " + std::to_string(w) + "x" +
                   std::to_string(h) + ", but the first frame (" + recipe.frames[0] + ") is " + std::to_string(width) +
                   "x" + std::to_string(height) + "; all frames must have one size";
        }
        // The text form checks each picture but stores only its name.
        if (recipe.text) continue;
        // Offsets and lengths are stored in 32 bits, so the whole film must fit below 4 GiB.
        if (film.size() + kFilmFrameHeaderSize + bytes.size() > UINT32_MAX)
            return "The film is too large (4 GiB at most)";
        // The offset is where the record's 16-byte header starts: with two frames of 100 and 200
        // bytes, the records sit at 64 and 180 and the table at 396.
        offsets.push_back(static_cast<uint32_t>(film.size()));
        types.push_back(static_cast<uint32_t>(type));
        sizes.push_back(static_cast<uint32_t>(bytes.size()));
        append32(film, static_cast<uint32_t>(bytes.size()));
        film.insert(film.end(), {'F', 'R', 'M', ' '});
        append32(film, static_cast<uint32_t>(type));
        // The last four bytes of the record header are zero.
        append32(film, 0);
        film.insert(film.end(), bytes.begin(), bytes.end());
    }
    std::vector<unsigned char> music;
    // The music is read before the output is opened, so any failure up to here leaves an existing
    // output file untouched.
    if (!recipe.music.empty() && !read_whole(recipe.music, music)) return "Can't read the music file " + recipe.music;

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return "Can't write " + output;
    if (recipe.text) {
        // The lines are the signature, a description, the frame count, width, height, fps and the
        // music name or soundoff, then each picture name as given.
        out << kFilmTextMagic << "\nmade by runqrl-film\n"
            << recipe.frames.size() << "\n"
            << width << "\n"
            << height << "\n"
            << recipe.fps << "\n"
            << (recipe.music.empty() ? "soundoff" : recipe.music) << "\n";
        for (const std::string& f : recipe.frames) out << f << "\n";
    } else {
        // The music follows the table's 4-byte tag and its three columns of four bytes per frame:
        // with two frames and the table at 396, the music starts at 424.
        const uint64_t table = film.size(), music_at = table + 4 + 12 * offsets.size();
        if (music_at + music.size() > UINT32_MAX) return "The film is too large (4 GiB at most)";
        std::copy(std::begin(kFilmBinMagic), std::end(kFilmBinMagic), film.begin());
        put32(film, 8, static_cast<uint32_t>(offsets.size()));
        put32(film, 12, static_cast<uint32_t>(width));
        put32(film, 16, static_cast<uint32_t>(height));
        put32(film, 20, static_cast<uint32_t>(recipe.fps));
        put32(film, 24, static_cast<uint32_t>(table));
        // With no music, both the offset and the size are 0.
        put32(film, 28, music.empty() ? 0 : static_cast<uint32_t>(music_at));
        put32(film, 32, static_cast<uint32_t>(music.size()));
        film.insert(film.end(), {'T', 'B', 'L', 0});
        for (const auto* column : {&offsets, &types, &sizes})
            for (uint32_t v : *column) append32(film, v);
        film.insert(film.end(), music.begin(), music.end());
        out.write(reinterpret_cast<const char*>(film.data()), static_cast<std::streamsize>(film.size()));
    }
    out.close();
    // The stream is checked after close, so a failure in the final write is reported.
    if (!out) return "Can't write " + output;
    return "";
}

}  // namespace runqrl::media
