// The FLIC player. Every read stays inside its chunk, the chunk inside its
// frame and the frame inside the file; data that ends early decodes as far
// as it goes.
#include "media/flic.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/decoders.h"

namespace runqrl::media {

namespace {

// The size of the file header; the first frame starts right after it.
constexpr size_t kHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;
constexpr int kFrameType = 0xF1FA;
constexpr int kPrefixType = 0xF100;
constexpr int kSkippedType = 0x00A1;

// Reads two bytes as a little-endian value.
uint32_t le16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads a chunk's data; past its end every read gives 0 and `ended` is set,
// which every decoding loop tests so that counts in damaged data cannot
// make it run on.
struct Cursor {
    const unsigned char* p;
    // n is the readable length and i the next byte to read.
    size_t n, i = 0;
    // ended holds once every byte has been read, before any read goes past the end. Loops test it
    // before reading, and test overrun after a group of reads to drop an incomplete group.
    bool ended() const { return i >= n; }
    // A read past the end returns 0 and moves i to n + 1, which overrun then reports.
    unsigned u8() { return i < n ? p[i++] : (i = n + 1, 0u); }
    int s8() { return static_cast<signed char>(static_cast<unsigned char>(u8())); }
    unsigned u16() {
        // The low byte is read into its own variable first, because the order of two reads within
        // one expression would be unspecified.
        const unsigned lo = u8();
        return lo | u8() << 8;
    }
    bool overrun() const { return i > n; }
};

// Where decoded pixels go: the frame buffer, through the palette, clipped.
struct Canvas {
    unsigned char* rgb;
    int w, h;
    const unsigned char* palette;
    // Pixels outside the frame are dropped. The buffer holds three bytes per pixel, the palette
    // three per entry, and only the low byte of an index is used.
    void set(int x, int y, unsigned index) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::memcpy(rgb + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3,
                    palette + (index & 0xFF) * 3, 3);
    }
};

void color_packets(Cursor& c, unsigned char* palette, int shift) {
    // Each packet gives a number of entries to skip, added to the entry reached so far, then a
    // count of RGB triples, where 0 means 256.
    unsigned packets = c.u16();
    size_t entry = 0;
    while (packets-- > 0 && !c.ended()) {
        entry += c.u8();
        unsigned count = c.u8();
        if (count == 0) count = 256;
        for (unsigned k = 0; k < count && !c.overrun(); ++k) {
            unsigned char rgb[3];
            // A shift of 2 scales 64-level colours to the 256-level range: 63 becomes 252.
            for (unsigned char& v : rgb) v = static_cast<unsigned char>(c.u8() << shift);
            // A packet never runs past the last entry.
            if (entry < 256 && !c.overrun()) std::memcpy(palette + entry * 3, rgb, 3);
            ++entry;
        }
    }
}

// FLC word-oriented delta: lines of packets of pixel pairs.
void delta_flc(Cursor& c, const Canvas& cv) {
    // The count covers only lines that carry packets; skip words do not use it up.
    unsigned lines = c.u16();
    int y = 0;
    while (lines > 0 && y < cv.h && !c.ended()) {
        unsigned word = c.u16();
        if ((word & 0xC000) == 0xC000) {
            // With word 0xFFFE, 0x10000 - 0xFFFE gives 2 lines skipped.
            y += 0x10000 - static_cast<int>(word);  // a negative count of lines to skip
            continue;
        }
        if ((word & 0xC000) == 0x8000) {
            // The last pixel of an odd-width line; the packet count follows.
            cv.set(cv.w - 1, y, word & 0xFF);
            word = c.u16();
            if (c.overrun()) break;
        }
        int x = 0;
        // Each packet first moves right by a column skip. A positive count then copies that many
        // pixel pairs, and a negative count repeats one pair: count -3 with bytes 4 and 5 writes 4
        // 5 4 5 4 5.
        for (unsigned packet = 0; packet < word && !c.ended(); ++packet) {
            x += static_cast<int>(c.u8());
            const int count = c.s8();
            if (count >= 0) {
                for (int k = 0; k < count && !c.ended(); ++k) {
                    const unsigned a = c.u8(), b = c.u8();
                    if (c.overrun()) break;
                    cv.set(x++, y, a);
                    cv.set(x++, y, b);
                }
            } else {
                const unsigned a = c.u8(), b = c.u8();
                if (c.overrun()) break;
                for (int k = 0; k < -count; ++k) {
                    cv.set(x++, y, a);
                    cv.set(x++, y, b);
                }
            }
        }
        ++y;
        --lines;
    }
}

// FLI byte-oriented delta.
void delta_fli(Cursor& c, const Canvas& cv) {
    // The FLI delta gives its first line, then a count of consecutive lines, each starting with
    // one byte that holds its packet count.
    int y = static_cast<int>(c.u16());
    unsigned lines = c.u16();
    for (; lines > 0 && y < cv.h && !c.ended(); --lines, ++y) {
        unsigned packets = c.u8();
        int x = 0;
        while (packets-- > 0 && !c.ended()) {
            x += static_cast<int>(c.u8());
            const int count = c.s8();
            // A positive count copies that many bytes; a negative count repeats one byte, stopping
            // at the end of the line.
            if (count >= 0) {
                for (int k = 0; k < count && !c.ended(); ++k) cv.set(x++, y, c.u8());
            } else {
                const unsigned v = c.u8();
                if (c.overrun()) break;
                for (int k = 0; k < -count && x < cv.w; ++k) cv.set(x++, y, v);
            }
        }
    }
}

// Byte run-length full frame.
void brun(Cursor& c, const Canvas& cv) {
    // A first packet count of 0 is written by encoders that count pixels
    // instead; then each line runs until its width is filled.
    const bool by_width = c.n > 0 && c.p[0] == 0;
    for (int y = 0; y < cv.h && !c.ended(); ++y) {
        // In by_width mode this packet byte is read and ignored.
        unsigned packets = c.u8();
        int x = 0;
        while ((by_width ? x < cv.w : packets > 0) && !c.ended()) {
            if (!by_width) --packets;
            const int count = c.s8();
            // The signs are the reverse of the delta chunks: count 3 with byte 7 paints three
            // pixels of index 7, while count -2 copies the next two bytes.
            if (count >= 0) {
                const unsigned v = c.u8();
                if (c.overrun()) break;
                for (int k = 0; k < count && x < cv.w; ++k) cv.set(x++, y, v);
                if (count == 0 && by_width) break;  // a line that would never fill
            } else {
                for (int k = 0; k < -count && !c.ended(); ++k) cv.set(x++, y, c.u8());
            }
        }
    }
}

}  // namespace

FlicPlayer::FlicPlayer(MovieContext& ctx) : MovieBase(ctx) { reset(); }

void FlicPlayer::reset() {
    file.reset();
    reset_common(1);
    flc = false;
    // Until a colour chunk arrives, the palette is a grey ramp in which entry i is i, i, i.
    for (int i = 0; i < 256; ++i) std::memset(&palette[static_cast<size_t>(i) * 3], i, 3);
    chunk_buffer = {};
    // next_frame is the file offset of the next frame's header.
    next_frame = kHeaderSize;
    frame_buffer = {};
}

void FlicPlayer::Close() {
    const std::string keep = error_;
    reset();
    error_ = keep;
}

bool FlicPlayer::Open(const std::string& name) {
    reset();
    error_.clear();
    filename = name;
    file = ctx_.open(name);
    if (!file) return fail("Unable to open file %s", name.c_str());
    unsigned char h[kHeaderSize];
    if (!read_exact(*file, h, sizeof h)) {
        file.reset();
        return fail("Read error from file %s", name.c_str());
    }
    // The header holds the magic at 4, the frame count at 6, width 8, height 10, depth 12 and
    // speed 16; 0xAF12 sets flc.
    const uint32_t magic = le16(h + 4);
    if (magic != 0xAF11 && magic != 0xAF12) {
        file.reset();
        return fail("Not an FLI/FLC file %s", name.c_str());
    }
    flc = magic == 0xAF12;
    uint32_t depth = le16(h + 12);
    // A depth of 0 counts as 8, and only 8-bit files are played.
    if (depth == 0) depth = 8;
    if (depth != 8) {
        file.reset();
        return fail("Unsupported bit depth %d in file %s", static_cast<int>(depth), name.c_str());
    }
    const int w = static_cast<int>(le16(h + 8)), hh = static_cast<int>(le16(h + 10));
    // The size is checked before the w*h*3 frame buffer is allocated.
    if (!render::image_size_allowed(w, hh)) {
        file.reset();
        return fail("Unsupported size %dx%d in file %s", w, hh, name.c_str());
    }
    uint64_t speed = le32(h + 16);
    if (speed == 0) speed = 5;
    // An FLC speed of 40 gives 25 fps, an FLI speed of 5 gives 1000/70, which is 14 fps, and a
    // result of 0 becomes 1.
    fps = static_cast<int>(std::max<uint64_t>(1, flc ? 1000 / speed : 1000 / (speed * 14)));
    width = w;
    height = hh;
    // Frames are read one after another from the file, so nothing is sized by this count.
    frames = static_cast<int>(le16(h + 6));
    last_frame = frames;
    try {
        frame_buffer.assign(static_cast<size_t>(w) * static_cast<size_t>(hh) * 3, 0);
    } catch (const std::bad_alloc&) {
        file.reset();
        return fail("Unable to open file %s", name.c_str());
    }
    status = MOVIE_LOADED;
    return true;
}

// Frames are found by walking from the first one, so going back means starting over from there;
// the palette and the frame buffer keep what was drawn last.
void FlicPlayer::rewind() {
    next_frame = kHeaderSize;
    current_frame = -1;
    due = true;
}

bool FlicPlayer::Update() {
    if (!file) return false;
    if (status != MOVIE_PLAYING && status != MOVIE_FORCED) return true;
    if (too_early()) return true;
    // A prefix or skipped frame still uses a frame number but shows nothing.
    if (++current_frame < last_frame) {
        bool shown = false;
        if (!read_frame(shown)) return false;
        if (shown) show_rgb(frame_buffer.data(), width, height);
        return true;
    }
    // After the last frame the plays are counted; a further play rewinds without showing anything,
    // and the next update shows the first frame.
    if (!loop_forever) --plays_left;
    if (!loop_forever && plays_left <= 0) {
        status = MOVIE_FINISHED;
        return true;
    }
    rewind();
    return true;
}

bool FlicPlayer::read_frame(bool& shown) {
    shown = false;
    const uint64_t at = next_frame;
    unsigned char h[kFrameHeaderSize];
    if (!file->seek(at) || !read_exact(*file, h, sizeof h)) return fail("Read error from file %s", filename.c_str());
    // The frame header holds the size at 0, the type at 4 and the chunk count at 6.
    const uint64_t size = le32(h);
    // A frame shorter than its header would leave the next one where it is.
    next_frame = at + std::max<uint64_t>(size, kFrameHeaderSize);
    // The offset moves on before the type is checked, so prefix and skipped frames are stepped
    // over.
    const uint32_t type = le16(h + 4);
    if (type == kPrefixType || type == kSkippedType) return true;
    if (type != kFrameType) return fail("Unsuported frame (magic=%#x) in file %s", type, filename.c_str());
    // The body ends at the frame's size or the file's end, whichever comes first; the read_exact
    // above makes sure the header itself lies inside the file.
    const uint64_t end = std::min(at + std::max<uint64_t>(size, kFrameHeaderSize), file->size());
    const size_t body = static_cast<size_t>(end - at - kFrameHeaderSize);
    try {
        // chunk_buffer only grows, and later frames reuse it.
        if (chunk_buffer.size() < body) chunk_buffer.resize(body);
    } catch (const std::bad_alloc&) {
        return fail("Read error from file %s", filename.c_str());
    }
    // A frame cut short by the end of the file decodes as far as it goes.
    const size_t got = file->read(chunk_buffer.data(), body);
    shown = true;
    return decode_chunks(chunk_buffer.data(), got, static_cast<int>(le16(h + 6)));
}

bool FlicPlayer::decode_chunks(const unsigned char* data, size_t size, int chunks) {
    const Canvas cv{frame_buffer.data(), width, height, palette.data()};
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t at = 0;
    // Chunks are read while the count lasts and a full 6-byte chunk header remains.
    for (int k = 0; k < chunks && size - at >= kChunkHeaderSize; ++k) {
        const size_t chunk_size = le32(data + at);
        const int type = static_cast<int>(le16(data + at + 4));
        const size_t start = at + kChunkHeaderSize, room = size - start;
        // A BLACK chunk uses no data, and a COPY chunk is taken as one byte per pixel whatever its
        // size says. Other chunks use their size less the header, and every length is cut to what
        // the frame holds.
        size_t length = type == FLI_BLACK  ? 0
                        : type == FLI_COPY ? pixels
                                           : (chunk_size >= kChunkHeaderSize ? chunk_size - kChunkHeaderSize : 0);
        Cursor c{data + start, std::min(length, room)};
        switch (type) {
            case FLI_CEL_DATA:
            // Cel and mini chunks are stepped over without drawing.
            case FLI_MINI: break;
            case FLI_COLOR_256: color_packets(c, palette.data(), 0); break;
            case FLI_COLOR_64: color_packets(c, palette.data(), 2); break;
            case FLI_DELTA: delta_flc(c, cv); break;
            case FLI_LC: delta_fli(c, cv); break;
            case FLI_BLACK: std::fill(frame_buffer.begin(), frame_buffer.end(), 0); break;
            case FLI_BRUN: brun(c, cv); break;
            case FLI_COPY:
                // The bytes fill the frame row by row: with width 320, byte 650 goes to x 10, y 2.
                for (size_t i = 0; i < c.n; ++i)
                    cv.set(static_cast<int>(i % static_cast<size_t>(width)), static_cast<int>(i / width), c.p[i]);
                break;
            // An unknown chunk type fails the whole frame.
            default: return fail("Unsuported chunk (magic=%d) in file %s", type, filename.c_str());
        }
        // The next chunk starts where this one's size says; at least past its header.
        const size_t step = std::max(chunk_size, kChunkHeaderSize);
        // A chunk that claims more than is left ends the decoding of the frame.
        if (step > size - at) break;
        at += step;
    }
    return true;
}

bool FlicPlayer::Play(int count) {
    if (!file || status == 0) return false;
    // PLAY always starts from the first frame; RESUME continues.
    rewind();
    set_plays(count);
    status = MOVIE_PLAYING;
    // Update then reads and shows frame 0 at once.
    return Update();
}

bool FlicPlayer::Stop() {
    // Only a playing, paused or finished movie can be stopped.
    if (status != MOVIE_PLAYING && status != MOVIE_PAUSED && status != MOVIE_FINISHED) return false;
    rewind();
    const bool ok = ForceUpdateFrame();
    status = MOVIE_STOPPED;
    return ok;
}

}  // namespace runqrl::media
