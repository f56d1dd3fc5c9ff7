// Media fixtures made at test time: WAV sounds of one level, FLIC files
// (a small FLI/FLC writer), solid-colour PNG pictures, films made by the
// film builder, and a clock the test moves.
#pragma once
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/film_writer.h"
#include "render/pacing.h"
#include "tests/render/picture_bytes.h"

namespace runqrl::media::fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This process's own folder for fixture files.
inline const fs::path& folder() {
    static const fs::path p = [] {
        fs::path f = fs::temp_directory_path() / ("qrl_media_" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return p;
}

inline fs::path write_file(const std::string& name, const Bytes& bytes) {
    const fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

inline Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16-bit stereo WAV at 44100 Hz holding `frames` frames of one level.
inline Bytes wav_bytes(int frames, int16_t level) {
    const uint32_t data = static_cast<uint32_t>(frames) * 4;
    Bytes s = {'R', 'I', 'F', 'F'};
    put32(s, 36 + data);
    for (char c : std::string("WAVEfmt ")) s.push_back(static_cast<unsigned char>(c));
    put32(s, 16);
    put16(s, 1);
    put16(s, 2);
    put32(s, 44100);
    put32(s, 44100 * 4);
    put16(s, 4);
    put16(s, 16);
    for (char c : std::string("data")) s.push_back(static_cast<unsigned char>(c));
    put32(s, data);
    for (int i = 0; i < frames * 2; ++i) put16(s, static_cast<uint16_t>(level));
    return s;
}

// ---- FLIC files

// A chunk: size (header included), type, data.
inline Bytes flic_chunk(int type, const Bytes& data) {
    Bytes b;
    put32(b, static_cast<uint32_t>(data.size() + 6));
    put16(b, static_cast<unsigned>(type));
    return b + data;
}

// A frame record of the given chunks.
inline Bytes flic_frame(const std::vector<Bytes>& chunks, unsigned type = 0xF1FA) {
    Bytes body;
    for (const Bytes& c : chunks) body = body + c;
    Bytes b;
    put32(b, static_cast<uint32_t>(body.size() + 16));
    put16(b, type);
    put16(b, static_cast<unsigned>(chunks.size()));
    b.resize(16, 0);
    return b + body;
}

struct FlicHeader {
    bool flc = true;
    int w = 5, h = 3;
    uint32_t speed = 100;  // milliseconds per frame (FLC), 1/70 s (FLI)
    int depth = 8;
    int frames = -1;  // -1: as many as given
};

inline Bytes flic_file(const FlicHeader& hd, const std::vector<Bytes>& frames) {
    Bytes body;
    for (const Bytes& f : frames) body = body + f;
    Bytes b;
    put32(b, static_cast<uint32_t>(128 + body.size()));
    put16(b, hd.flc ? 0xAF12 : 0xAF11);
    put16(b, static_cast<unsigned>(hd.frames < 0 ? frames.size() : hd.frames));
    put16(b, static_cast<unsigned>(hd.w));
    put16(b, static_cast<unsigned>(hd.h));
    put16(b, static_cast<unsigned>(hd.depth));
    put16(b, 0);
    put32(b, hd.speed);
    b.resize(128, 0);
    return b + body;
}

// A COLOR_256 chunk setting entries from 0: black, red, green, blue.
inline Bytes flic_palette() {
    Bytes d;
    put16(d, 1);
    d = d + Bytes{0, 4, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    return flic_chunk(4, d);
}

// A COPY chunk filling the w x h frame with one palette index.
inline Bytes flic_fill(int w, int h, unsigned char index) {
    return flic_chunk(16, Bytes(static_cast<size_t>(w) * static_cast<size_t>(h), index));
}

// ---- pictures and films

struct Colour {
    unsigned char r, g, b;
};
constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

inline Bytes solid_png(int w, int h, Colour c) {
    Bytes row;
    for (int x = 0; x < w; ++x) row = row + Bytes{c.r, c.g, c.b};
    return render::test::make_png(w, h, PNG_COLOR_TYPE_RGB, 8, row);
}

// Red, green and blue w x h PNG files, in that order.
inline std::vector<std::string> rgb_frames(int w, int h) {
    std::vector<std::string> names;
    const Colour colours[] = {kRed, kGreen, kBlue};
    for (int k = 0; k < 3; ++k) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(k) + ".png";
        names.push_back(write_file(name, solid_png(w, h, colours[k])).string());
    }
    return names;
}

// A film made by the builder, as a user makes one.
inline fs::path build_film(const std::string& name, const FilmRecipe& recipe) {
    const fs::path p = folder() / name;
    const std::string error = write_film(recipe, p.string());
    if (!error.empty()) throw std::runtime_error(error);
    return p;
}

// Milliseconds the test sets; waits move it as far as they would wait.
class FakeClock : public render::Clock {
public:
    uint32_t now = 10000;
    uint32_t ticks() override { return now; }
    void wait_until(uint32_t start, uint32_t wait_ms) override {
        if (now - start < wait_ms) now = start + wait_ms;
    }
    void sleep_ms(uint32_t ms) override { now += ms; }
};

}  // namespace runqrl::media::fixture
