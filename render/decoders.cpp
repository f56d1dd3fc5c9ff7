// PNG and JPEG decoding on libpng and libjpeg: one decode into a plain pixel
// array per format, then surfaces or texture buffers made from it.
#include "render/decoders.h"

#include <SDL_image.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "render/gif.h"
#include "render/image.h"
#include "render/image_header.h"

namespace runqrl::render {

namespace {

// A decoded picture: rows top first, `channels` bytes per pixel. One channel
// is a palette index (or a grey level, with a grey ramp as palette).
struct Decoded {
    // w, h and channels stay 0 until allocate sets them; colour_key is a palette index for the
    // surface's colour key, -1 meaning none, and only the PNG path ever sets it.
    int w = 0, h = 0, channels = 0;
    std::vector<SDL_Color> palette;
    int colour_key = -1;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char*> rows;  // into pixels; kept here so a decoder's jump leaks nothing
};

// Makes room for the pixels; false when the memory is not there.
bool allocate(Decoded& d, int w, int h, int channels) {
    // Both vector calls can throw std::bad_alloc; catching it here turns a failed allocation into
    // a false return, which callers treat like any other decode failure.
    try {
        d.w = w;
        d.h = h;
        d.channels = channels;
        // Rows are packed with no padding, so each row starts one stride after the last: w 10,
        // channels 3, h 2 gives a 60-byte buffer with rows at offsets 0 and 30, and the decoders
        // write straight into rows[].
        const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(channels);
        d.pixels.assign(stride * static_cast<size_t>(h), 0);
        d.rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) d.rows[static_cast<size_t>(y)] = d.pixels.data() + stride * static_cast<size_t>(y);
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("malloc fail\n");
        return false;
    }
}

// Deleter for FilePtr; unique_ptr never calls it on a null pointer, so a failed fopen needs no
// extra check.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file to read for kinds 0 and 1: opened here for a name (and closed by
// `owned`), borrowed otherwise.
std::FILE* open_source(const ImageSource& s, FilePtr& owned) {
    // A borrowed file is returned while `owned` stays empty, so the caller's file is never closed
    // here.
    if (s.kind == ImageSource::OpenFile) return s.file;
    if (s.kind == ImageSource::FileName) {
        // fopen may return null; the caller turns that into a failure.
        owned.reset(std::fopen(s.path.c_str(), "rb"));
        return owned.get();
    }
    // Memory sources have no file; both callers deal with that kind before they get here.
    return nullptr;
}

// ---- PNG

struct MemoryCursor {
    // pos counts the bytes already handed to libpng and never passes size.
    const unsigned char* data;
    size_t size;
    size_t pos;
};

// libpng's read callback for memory sources, reached through the io pointer that png_set_read_fn
// installs in png_decode.
void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* c = static_cast<MemoryCursor*>(png_get_io_ptr(png));
    // Data that ends early is damaged: stopping here beats decoding whatever
    // the output buffer happened to hold.
    if (n > c->size - c->pos) png_error(png, "read past the end of the data");
    // The check above keeps pos <= size, so size - pos cannot wrap around on the next call.
    std::memcpy(out, c->data + c->pos, n);
    c->pos += n;
}

// libpng must not return from an error handler; the jump lands at png_decode's setjmp with value
// 1, which makes it return false. Warnings are dropped by the next function.
[[noreturn]] void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// Kept outside png_decode so the libpng structs and the output survive the long jump; the
// destructor frees them however decoding ended, passing info only when it was created.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryCursor cursor{nullptr, 0, 0};
    Decoded out;
    ~PngJob() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// The transformations: `rgba` asks for 8-bit RGBA whatever the file holds;
// otherwise the file's own layout is kept as far as an SDL surface allows.
// Holds no object with a destructor, since libpng leaves it by a long jump.
bool png_decode(PngJob& job, std::FILE* file, bool rgba) {
    png_structp png = job.png;
    png_infop info = job.info;
    // setjmp gives 0 on the way in and nonzero when png_quiet_error jumps back, at which point
    // decoding is abandoned.
    if (setjmp(png_jmpbuf(png))) return false;
    // A file uses libpng's stdio reader; memory goes through png_read_memory with the job's
    // cursor.
    if (file != nullptr) png_init_io(png, file);
    else png_set_read_fn(png, &job.cursor, png_read_memory);
    // With these limits libpng itself refuses a larger header through the error path, before any
    // sizes reach this code.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // This adds the pixel cap: 16384 by 16384 passes the side limits but is 2^28 pixels, above
    // 2^26, so it is refused.
    if (!image_size_allowed(w, h)) return false;
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);

    // Sixteen-bit channels become 8-bit, so the depth check after png_read_update_info can insist
    // on 8.
    if (depth == 16) png_set_strip_16(png);
    // Palette, low-depth grey and tRNS are expanded to 8-bit colour, grey is widened to RGB, and a
    // 0xFF alpha byte is appended where none exists, giving 4 channels in every case.
    if (rgba) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        // Low-depth grey becomes 8-bit levels so the grey ramp palette fits; low-depth palette
        // images are unpacked to one byte per index.
        if (depth < 8) {
            if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
            else png_set_packing(png);
        }
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            bool keyed = false;
            if (type == PNG_COLOR_TYPE_PALETTE) {
                png_bytep trans = nullptr;
                int num_trans = 0;
                png_get_tRNS(png, info, &trans, &num_trans, nullptr);
                // One fully clear entry among opaque ones is a colour key;
                // anything subtler needs real alpha.
                int clear = -1, i = 0;
                // Example: trans {255, 0, 255} ends with i == 3 and clear == 1, so index 1 becomes
                // the key; {0, 128} and {0, 0} both break early (the second 0 is not the first
                // clear entry), so alpha is used.
                for (; i < num_trans; ++i) {
                    if (trans[i] == 0 && clear < 0) clear = i;
                    else if (trans[i] != 255) break;
                }
                if (i == num_trans && clear >= 0) {
                    job.out.colour_key = clear;
                    keyed = true;
                }
            }
            // An unkeyed palette becomes RGBA here and never reaches the palette branch below;
            // grey with alpha is widened to RGB, since two channels would fail the check at the
            // end.
            if (!keyed) png_set_tRNS_to_alpha(png);
            if (!keyed && type == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
        }
        // Grey plus alpha is widened the same way so it decodes as RGBA.
        if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    }
    // Lets png_read_image assemble interlaced images into whole rows.
    png_set_interlace_handling(png);
    // Needed so channels, colour type and row bytes below describe the transformed output rather
    // than the file.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int out_type = png_get_color_type(png, info);
    // Only the 8-bit 1-, 3- and 4-channel layouts that to_surface can build are accepted.
    if (png_get_bit_depth(png, info) != 8 || (channels != 1 && channels != 3 && channels != 4)) return false;
    // png_read_image writes whole rows into rows[], so libpng's row length must equal the stride
    // allocate uses.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * static_cast<size_t>(channels)) return false;

    if (channels == 1) {
        // A palette reaching this point is either untransparent or keyed, so each entry is copied
        // as opaque, at most 256 of them.
        if (out_type == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int n = 0;
            png_get_PLTE(png, info, &colours, &n);
            job.out.palette.resize(static_cast<size_t>(std::clamp(n, 0, 256)));
            for (size_t i = 0; i < job.out.palette.size(); ++i)
                job.out.palette[i] = SDL_Color{colours[i].red, colours[i].green, colours[i].blue, 255};
        } else {
            // Grey output gets a ramp in which index i is the level i in all three colours.
            job.out.palette.resize(256);
            for (int i = 0; i < 256; ++i) {
                const auto v = static_cast<Uint8>(i);
                job.out.palette[static_cast<size_t>(i)] = SDL_Color{v, v, v, 255};
            }
        }
    }
    // Allocation waits until the layout is final, so the buffer matches what libpng delivers.
    if (!allocate(job.out, static_cast<int>(w), static_cast<int>(h), channels)) return false;
    png_read_image(png, job.out.rows.data());
    // Reads the chunks after the image data; the null info pointer discards them.
    png_read_end(png, nullptr);
    return true;
}

// Null message: decoded. Otherwise the text the decoder prints.
const char* decode_png(const ImageSource& source, bool rgba, PngJob& job) {
    FilePtr owned;
    std::FILE* file = nullptr;
    if (source.kind == ImageSource::Memory) {
        // A null data pointer gets size 0, so the first read fails through png_error instead of
        // reading from it.
        job.cursor = MemoryCursor{source.data, source.data == nullptr ? 0 : source.size, 0};
    } else {
        file = open_source(source, owned);
        if (file == nullptr) return "Load png fail";
    }
    // Installing the quiet handlers here means libpng prints nothing and every error comes back as
    // a long jump into png_decode.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    if (job.png == nullptr) return "png_create_read_struct fail";
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) return "png_create_info_struct fail";
    // A null file here selects the memory reader inside png_decode; `owned` closes a named file
    // once this returns.
    if (!png_decode(job, file, rgba)) return "Load png fail";
    return nullptr;
}

// ---- JPEG

constexpr size_t kJpegBufferSize = 512;

// pub comes first so cinfo->err, which points at pub, can be cast back to the whole struct to
// reach the jump buffer.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return; this jumps to jpeg_decode's setjmp, which then
// returns false.
[[noreturn]] void jpeg_quiet_exit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpeg_quiet_message(j_common_ptr) {}

// A file source with a small buffer that ends a short file with an
// end-of-image marker, so a cut-off picture still decodes.
struct JpegFileSource {
    // pub comes first for the same cast back from cinfo->src.
    jpeg_source_mgr pub;
    std::FILE* file;
    JOCTET buffer[kJpegBufferSize];
};

void jpeg_file_init(j_decompress_ptr) {}

// At end of file it supplies the two-byte end-of-image marker instead of failing; it always
// returns TRUE, so libjpeg never suspends.
boolean jpeg_file_fill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    size_t n = std::fread(src->buffer, 1, kJpegBufferSize, src->file);
    if (n == 0) {
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void jpeg_file_skip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    // Example: skipping 600 with 100 buffered drops those 100, refills 512 and then advances 500
    // into them, leaving 12.
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        jpeg_file_fill(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

// Nothing to release: the file is closed by whoever opened it.
void jpeg_file_term(j_decompress_ptr) {}

// created records that jpeg_create_decompress ran, so the destructor destroys the decompressor
// only then.
struct JpegJob {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    JpegFileSource file_source{};
    bool created = false;
    Decoded out;
    ~JpegJob() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Holds no object with a destructor, since libjpeg leaves it by a long jump.
bool jpeg_decode(JpegJob& job, std::FILE* file, const unsigned char* data, size_t size) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    // The error manager goes in before jpeg_create_decompress so that errors from creation already
    // take the quiet path.
    cinfo.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = jpeg_quiet_exit;
    job.err.pub.output_message = jpeg_quiet_message;
    // Nonzero only after jpeg_quiet_exit jumps back; then the job is left for its destructor.
    if (setjmp(job.err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    // Set straight after creation so any later jump still leads to jpeg_destroy_decompress.
    job.created = true;
    if (file != nullptr) {
        JpegFileSource& src = job.file_source;
        src.file = file;
        src.pub.init_source = jpeg_file_init;
        src.pub.fill_input_buffer = jpeg_file_fill;
        src.pub.skip_input_data = jpeg_file_skip;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = jpeg_file_term;
        // An empty buffer makes libjpeg call jpeg_file_fill for its first bytes.
        src.pub.bytes_in_buffer = 0;
        src.pub.next_input_byte = nullptr;
        cinfo.src = &src.pub;
    } else {
        // An empty memory source fails here without touching libjpeg's memory reader.
        if (data == nullptr || size == 0) return false;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    }
    jpeg_read_header(&cinfo, TRUE);
    // Checked on the header, before jpeg_start_decompress allocates anything for the picture.
    if (!image_size_allowed(cinfo.image_width, cinfo.image_height)) return false;
    cinfo.out_color_space = JCS_RGB;  // greyscale comes out as RGB too
    jpeg_start_decompress(&cinfo);
    // The RGB request should give 3 components; the output size is checked again because it is
    // what gets allocated.
    if (cinfo.output_components != 3 || !image_size_allowed(cinfo.output_width, cinfo.output_height)) return false;
    if (!allocate(job.out, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 3))
        return false;
    // One scanline per call, written directly into its row; libjpeg advances output_scanline
    // itself.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = job.out.rows[cinfo.output_scanline];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Unlike decode_png this prints nothing on failure.
bool decode_jpeg(const ImageSource& source, JpegJob& job) {
    if (source.kind == ImageSource::Memory) return jpeg_decode(job, nullptr, source.data, source.size);
    FilePtr owned;
    std::FILE* file = open_source(source, owned);
    if (file == nullptr) return false;
    return jpeg_decode(job, file, nullptr, 0);
}

// ---- what the decoded pixels become

SDL_Surface* to_surface(const Decoded& d) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // The lowest byte comes first in memory here, so R in the low byte makes the surface's byte
    // order R, G, B(, A) as decoded.
    const Uint32 r = 0x000000FF, g = 0x0000FF00, b = 0x00FF0000, a = 0xFF000000;
#else
    // The highest byte comes first here, so R takes the top byte of the pixel's width: three bytes
    // for 24-bit pixels, four for 32-bit.
    const Uint32 r = d.channels == 4 ? 0xFF000000 : 0xFF0000, g = d.channels == 4 ? 0x00FF0000 : 0x00FF00,
                 b = d.channels == 4 ? 0x0000FF00 : 0x0000FF, a = 0x000000FF;
#endif
    SDL_Surface* s = nullptr;
    // One channel means palette indices, so the surface is 8-bit and gets the palette below.
    if (d.channels == 1) s = SDL_CreateRGBSurface(0, d.w, d.h, 8, 0, 0, 0, 0);
    else if (d.channels == 3) s = SDL_CreateRGBSurface(0, d.w, d.h, 24, r, g, b, 0);
    else s = SDL_CreateRGBSurface(0, d.w, d.h, 32, r, g, b, a);
    if (s == nullptr) {
        std::printf("SDL_AllocSurface fail\n");
        return nullptr;
    }
    if (d.channels == 1 && s->format->palette != nullptr && !d.palette.empty())
        SDL_SetPaletteColors(s->format->palette, d.palette.data(), 0, static_cast<int>(d.palette.size()));
    // The key is a palette index, which is the pixel value of an 8-bit surface.
    if (d.colour_key >= 0) SDL_SetColorKey(s, SDL_TRUE, static_cast<Uint32>(d.colour_key));
    // Copied row by row because the surface pitch may be wider than the packed stride.
    const size_t stride = static_cast<size_t>(d.w) * static_cast<size_t>(d.channels);
    SDL_LockSurface(s);
    for (int y = 0; y < d.h; ++y)
        std::memcpy(static_cast<unsigned char*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                    d.rows[static_cast<size_t>(y)], stride);
    SDL_UnlockSurface(s);
    return s;
}

// `d` holds 3 (RGB) or 4 (RGBA) channels.
bool to_texture_buffer(const Decoded& d, int& frame_w, int& frame_h, std::vector<unsigned char>& buffer, int& texture_w,
                       int& texture_h) {
    // Example: frame and texture -1 with a 300 by 200 picture give frame 300 by 200, then texture
    // sizes as powers of two holding it (512 by 256) and a zero-filled buffer of 524288 bytes.
    if (frame_w == -1 || frame_h == -1) {
        frame_w = d.w;
        frame_h = d.h;
    }
    // A new picture size drops the texture size and buffer so the next step sizes both afresh.
    if (d.w != frame_w || d.h != frame_h) {
        frame_w = d.w;
        frame_h = d.h;
        texture_w = texture_h = -1;
        buffer.clear();
    }
    // A texture the caller sized too small for the frame is sized afresh.
    if (texture_w < d.w || texture_h < d.h) {
        texture_w = power_of_two(d.w);
        texture_h = power_of_two(d.h);
        buffer.clear();
    }
    const size_t bytes = static_cast<size_t>(texture_w) * static_cast<size_t>(texture_h) * 4;
    // An unchanged size reuses the buffer; each call then rewrites only the frame's rectangle.
    if (buffer.size() != bytes) {
        try {
            buffer.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            std::printf("malloc fail\n");
            buffer.clear();
            return false;
        }
    }
    for (int y = 0; y < d.h; ++y) {
        const unsigned char* in = d.rows[static_cast<size_t>(y)];
        unsigned char* out =
            buffer.data() + static_cast<size_t>(texture_h - 1 - y) * static_cast<size_t>(texture_w) * 4;
        for (int x = 0; x < d.w; ++x, in += d.channels, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // RGB pictures get opaque alpha.
            out[3] = d.channels == 4 ? in[3] : 255;
        }
    }
    return true;
}

}  // namespace

// rgba false keeps palettes, keys and 24-bit RGB for the surface; failure text is printed.
SDL_Surface* LoadPngInSurface(const ImageSource& source) {
    PngJob job;
    if (const char* failure = decode_png(source, false, job)) {
        std::printf("%s\n", failure);
        return nullptr;
    }
    return to_surface(job.out);
}

SDL_Surface* LoadJpegInSurface(const ImageSource& source) {
    JpegJob job;
    if (!decode_jpeg(source, job)) return nullptr;
    return to_surface(job.out);
}

// rgba true guarantees the 4 channels to_texture_buffer expects; JPEG below always gives 3.
bool LoadPngInTextureBuffer(const ImageSource& source, int& frame_w, int& frame_h, std::vector<unsigned char>& buffer,
                            int& texture_w, int& texture_h) {
    PngJob job;
    if (const char* failure = decode_png(source, true, job)) {
        std::printf("%s\n", failure);
        return false;
    }
    return to_texture_buffer(job.out, frame_w, frame_h, buffer, texture_w, texture_h);
}

bool LoadJpegInTextureBuffer(const ImageSource& source, int& frame_w, int& frame_h, std::vector<unsigned char>& buffer,
                             int& texture_w, int& texture_h) {
    JpegJob job;
    if (!decode_jpeg(source, job)) return false;
    return to_texture_buffer(job.out, frame_w, frame_h, buffer, texture_w, texture_h);
}

SDL_Surface* load_icon_surface(const ImageSource& source, const std::string& name) {
    std::string lower = name;
    // Lower-casing lets ".PNG" or ".Jpg" match.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Tried in this order, each anywhere in the name.
    const bool bmp = lower.find(".bmp") != std::string::npos;
    if (!bmp && lower.find(".png") != std::string::npos) return LoadPngInSurface(source);
    if (!bmp && (lower.find(".jpeg") != std::string::npos || lower.find(".jpg") != std::string::npos))
        return LoadJpegInSurface(source);
    SDL_RWops* rw = nullptr;
    if (source.kind == ImageSource::Memory) rw = SDL_RWFromConstMem(source.data, static_cast<int>(source.size));
    else if (source.kind == ImageSource::OpenFile) rw = SDL_RWFromFP(source.file, SDL_FALSE);
    else rw = SDL_RWFromFile(source.path.c_str(), "rb");
    if (rw == nullptr) return nullptr;
    // The decoders above check sizes themselves; these two are checked here,
    // by the header before decoding and, for formats it cannot size, after.
    if (!image_header_problem(rw, "").empty()) {
        // No loader has taken the stream yet, so it is closed here.
        SDL_RWclose(rw);
        return nullptr;
    }
    SDL_Surface* s = nullptr;
    if (bmp) {
        // Passing 1 hands the stream to SDL, which closes it; IMG_Load_RW below does the same.
        s = SDL_LoadBMP_RW(rw, 1);
    } else if (std::strcmp(read_image_header(rw, "").format, "GIF") == 0) {
        std::string problem;
        s = LoadGifInSurface(rw, problem);
        // The GIF decoder is given the stream without it being closed, so it is closed here.
        SDL_RWclose(rw);
    } else {
        s = IMG_Load_RW(rw, 1);
    }
    // This catches oversize pictures from formats whose header gives no size.
    if (s != nullptr && !image_size_problem(s->w, s->h).empty()) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

}  // namespace runqrl::render
