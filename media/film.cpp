// The FILM player. Counts, offsets and sizes in a film are checked against
// the file before they are used, so a damaged film plays what it can.
#include "media/film.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "render/decoders.h"

namespace runqrl::media {

namespace {

// The frame rate used when a film's header or fps line gives 0 or no number.
constexpr int kDefaultFps = 30;

// Reads four bytes as a little-endian value, the byte order the film writer uses: bytes 1, 0, 0, 0
// give 1.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Keeps a 32-bit header value from turning negative in an int: 0x80000000 becomes INT_MAX.
int clamp_int(uint32_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The leading decimal digits of a line, at most INT_MAX.
int leading_number(const std::string& line) {
    // Leading spaces and tabs are skipped and reading stops at the first non-digit, so "24 fps"
    // gives 24 while "-5" and "abc" give 0.
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    long long v = 0;
    // The running value is capped at each digit, so a long run of digits gives INT_MAX instead of
    // overflowing.
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0; ++i)
        v = std::min<long long>(INT_MAX, v * 10 + (line[i] - '0'));
    return static_cast<int>(v);
}

}  // namespace

int film_frame_type(const std::string& name) {
    const std::string l = lower(name);
    // The extensions are matched anywhere in the lower-cased name, JPEG first: "A.PNG.jpg" is
    // JPEG, and "x.jpgold" counts as JPEG too.
    if (l.find(".jpg") != std::string::npos || l.find(".jpeg") != std::string::npos) return FILM_JPEG;
    if (l.find(".png") != std::string::npos) return FILM_PNG;
    return 0;
}

FilmPlayer::FilmPlayer(MovieContext& ctx) : MovieBase(ctx) { reset(); }

// Returns every field to the unopened state but leaves the music alone, which is why Close frees
// the music before calling it.
void FilmPlayer::reset() {
    file.reset();
    reset_common(kDefaultFps);
    packed = false;
    direction = 0;
    frame_offset = {};
    frame_type = {};
    frame_size = {};
    picture = {};
    in_memory = {};
    work = {};
    music_name.clear();
    work_texture = {};
    picture_w = picture_h = buffer_w = buffer_h = -1;
}

void FilmPlayer::Close() {
    if (music != nullptr) {
        Mix_FreeMusic(music);
        music = nullptr;
        // Only the film that holds the music lets another film have one.
        ctx_.FILMMusicLoaded = false;
    }
    // The error text survives the reset, so a failure recorded by Open is still there after the
    // Close that Open runs on failure.
    const std::string keep = error_;
    reset();
    error_ = keep;
}

bool FilmPlayer::Open(const std::string& name) {
    // Opening over an open film first frees its music and tables; any earlier error is cleared
    // only after that.
    Close();
    error_.clear();
    filename = name;
    file = ctx_.open(name);
    if (!file) return fail("Unable to open file %s", name.c_str());
    // The eight signature bytes are consumed here, so open_text reads from just after them and
    // open_packed reads its header from offset 8.
    unsigned char magic[8];
    if (!read_exact(*file, magic, sizeof magic)) {
        file.reset();
        return fail("Read error from file %s", name.c_str());
    }
    bool ok = false;
    if (std::memcmp(magic, kFilmTextMagic, 8) == 0) {
        ok = open_text();
    } else if (std::memcmp(magic, kFilmBinMagic, 8) == 0) {
        ok = open_packed();
    }
    // Any other signature leaves the player unopened with no error text.
    if (!ok) {
        Close();
        return false;
    }
    // A fresh film plays its whole range once, forward, and its first step lands on frame 0.
    current_frame = -1;
    first_frame = 0;
    last_frame = frames;
    plays_left = 1;
    direction = 0;
    status = MOVIE_LOADED;
    return true;
}

bool FilmPlayer::open_text() {
    std::vector<unsigned char> text;
    const bool read = read_rest(*file, text);
    // The text form's handle is dropped once read; its frames are later opened by the names it
    // lists.
    file.reset();
    if (!read) return fail("Read error from file %s", filename.c_str());
    // The first line's rest, then every non-empty line.
    size_t i = 0;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    // lines[0] is the description, lines[1] to lines[5] hold the frame count, width, height, fps
    // and music, and each later line names a picture; blank lines, including the empty half of a
    // CRLF pair, are dropped so they cannot shift these positions.
    std::vector<std::string> lines;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        if (i > start) lines.emplace_back(reinterpret_cast<const char*>(&text[start]), i - start);
        ++i;
    }
    static const char* const missing[] = {
        "Invalid file %s (line 2, film description)", "Invalid file %s (line 3, film frame number)",
        "Invalid file %s (line 4, film width)",       "Invalid file %s (line 5, film height)",
        "Invalid file %s (line 6, film fps)",         "Invalid file %s (line 7, film music)"};
    // The lines are checked in order, so the message names the first one missing: four non-empty
    // lines after the signature line fail on the fps line.
    for (size_t k = 0; k < 6; ++k)
        if (lines.size() <= k) return fail(missing[k], filename.c_str());
    frames = leading_number(lines[1]);
    width = leading_number(lines[2]);
    height = leading_number(lines[3]);
    fps = leading_number(lines[4]);
    if (fps == 0) fps = kDefaultFps;
    music_name = lines[5];
    // Frames beyond the listed pictures have none; no table is sized by the count.
    const size_t listed = std::min(lines.size() - 6, static_cast<size_t>(frames));
    picture.assign(lines.begin() + 6, lines.begin() + 6 + static_cast<std::ptrdiff_t>(listed));
    // The music is skipped without error when its line says soundoff in any case, when there is no
    // audio, or when another film already holds the music.
    if (lower(music_name) == "soundoff" || !ctx_.audio || ctx_.FILMMusicLoaded) return true;
    std::unique_ptr<ByteSource> source = ctx_.open(music_name);
    // A named music file that cannot be opened fails the whole open.
    if (!source) return fail("Unable to load music %s for file %s", music_name.c_str(), filename.c_str());
    const uint64_t size = source->size();
    load_music(range_rwops(std::move(source), 0, size));
    return true;
}

bool FilmPlayer::open_packed() {
    unsigned char h[kFilmHeaderSize];
    // The first eight bytes of h stay unfilled: Open has read the signature, and the fields below
    // start at offset 8.
    if (!read_exact(*file, h + 8, kFilmHeaderSize - 8)) return fail("Read error from file %s", filename.c_str());
    // Each header field is four bytes, little-endian: the count at 8, width 12, height 16, fps 20,
    // table offset 24, music offset 28 and music size 32.
    const uint32_t count = le32(h + 8);
    width = clamp_int(le32(h + 12));
    height = clamp_int(le32(h + 16));
    fps = clamp_int(le32(h + 20));
    if (fps == 0) fps = kDefaultFps;
    const uint64_t table = le32(h + 24), music_at = le32(h + 28), music_size = le32(h + 32);
    unsigned char tag[4];
    if (!file->seek(table) || !read_exact(*file, tag, 4) || std::memcmp(tag, "TBL", 4) != 0)
        return fail("Not an film file %s", filename.c_str());
    // The three arrays must be in the file before anything is sized by the count.
    const uint64_t arrays = static_cast<uint64_t>(count) * 12;
    // The arrays are measured against the bytes left after the tag, so a damaged count of four
    // billion cannot ask for 48 GB.
    if (arrays > file->size() - file->tell()) return fail("Read error from file %s", filename.c_str());
    frames = static_cast<int>(count);
    std::vector<unsigned char> raw(static_cast<size_t>(arrays));
    if (!read_exact(*file, raw.data(), raw.size())) return fail("Read error from file %s", filename.c_str());
    // The arrays are stored column by column: every offset, then every type, then every size. With
    // count 3, frame 1's type is at raw bytes 16 to 19.
    for (auto* table_of : {&frame_offset, &frame_type, &frame_size}) table_of->resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        frame_offset[k] = le32(&raw[k * 4]);
        frame_type[k] = le32(&raw[(static_cast<size_t>(count) + k) * 4]);
        frame_size[k] = le32(&raw[(2 * static_cast<size_t>(count) + k) * 4]);
    }
    packed = true;
    // A music size of 0 means the film has no music.
    if (ctx_.audio && !ctx_.FILMMusicLoaded && music_size > 0) {
        // The music is read while it plays, on the audio thread: through a
        // handle of its own, never the one the frames are read with.
        load_music(range_rwops(ctx_.open(filename), music_at, music_size));
    }
    return true;
}

void FilmPlayer::load_music(SDL_RWops* stream) {
    // A music the audio library cannot read leaves the film silent.
    if (stream == nullptr) return;
    // The 1 hands the stream to the audio library, which closes it along with the music.
    music = Mix_LoadMUS_RW(stream, 1);
    if (music != nullptr) ctx_.FILMMusicLoaded = true;
}

bool FilmPlayer::step() {
    // Over the range 0 to 10, forward play shows frames 0 to 9 and backward play shows 9 down to
    // 0.
    const int next = direction == 1 ? current_frame - 1 : current_frame + 1;
    if (direction == 1 ? next < first_frame : next >= last_frame) return false;
    // A text film's frame without a picture ends the range.
    if (!packed && next >= static_cast<int>(picture.size())) return false;
    current_frame = next;
    return true;
}

void FilmPlayer::before(int frame) {
    // Going forward, before(5) leaves current_frame at 4; going backward it leaves 6. Either way
    // the next step lands on 5.
    current_frame = direction == 1 ? frame + 1 : frame - 1;
    due = true;
}

bool FilmPlayer::Update() {
    // A film with status 0 reports failure; a film in any other state that is not playing or
    // forced succeeds without moving.
    if (status == 0) return false;
    if (status != MOVIE_PLAYING && status != MOVIE_FORCED) return true;
    if (too_early()) return true;
    if (!step()) {
        // A forced update only shows; plays are counted while playing.
        if (status != MOVIE_PLAYING) return true;
        // A finite count drops by one each time the range runs out: with count 2 the range plays
        // twice, then the film is finished and its music paused.
        if (!loop_forever) --plays_left;
        if (!loop_forever && plays_left <= 0) {
            status = MOVIE_FINISHED;
            if (music != nullptr) Mix_PauseMusic();
            return true;
        }
        // Otherwise the range restarts and the music is moved to its start; a range with no frame
        // to step to ends the update without showing anything.
        before(range_start());
        set_music_position(range_start());
        if (!step()) return true;
    }
    return show();
}

// In the text form a picture comes from LoadInMemory's copy when there is one, else from its file
// into work. A picture that cannot be opened or read gives Ready with no bytes, which show reports
// as a decode failure.
FilmPlayer::Bytes FilmPlayer::frame_bytes(int frame, int& type, const unsigned char*& data, size_t& size) {
    data = nullptr;
    size = 0;
    if (!packed) {
        const std::string& name = picture[static_cast<size_t>(frame)];
        type = film_frame_type(name);
        if (const auto found = in_memory.find(name); found != in_memory.end()) {
            data = found->second.data();
            size = found->second.size();
            return Bytes::Ready;
        }
        std::unique_ptr<ByteSource> source = ctx_.open(name);
        if (source && read_rest(*source, work)) {
            data = work.data();
            size = work.size();
        }
        return Bytes::Ready;
    }
    // Each packed record starts with a 16-byte header: the length at 0, "FRM " at 4 and the type
    // at 8. The table's offsets point at this header.
    const uint64_t at = frame_offset[static_cast<size_t>(frame)];
    unsigned char h[kFilmFrameHeaderSize];
    if (!file->seek(at) || !read_exact(*file, h, sizeof h)) {
        fail("Read error from file %s", filename.c_str());
        return Bytes::Failed;
    }
    // A record without its tag shows nothing.
    if (std::memcmp(h + 4, "FRM ", 4) != 0) return Bytes::Nothing;
    type = clamp_int(le32(h + 8));
    // The length is capped at what the file holds after the header, so a damaged length cannot
    // size the buffer beyond the file.
    const uint64_t want = std::min<uint64_t>(le32(h), file->size() - file->tell());
    try {
        work.resize(static_cast<size_t>(want));
    } catch (const std::bad_alloc&) {
        fail("Read error from file %s", filename.c_str());
        return Bytes::Failed;
    }
    // A record cut short by the end of the file is decoded as far as it goes.
    work.resize(file->read(work.data(), work.size()));
    data = work.data();
    size = work.size();
    return Bytes::Ready;
}

bool FilmPlayer::show() {
    int type = 0;
    const unsigned char* data = nullptr;
    size_t size = 0;
    const Bytes got = frame_bytes(current_frame, type, data, size);
    // Nothing counts as success with no picture shown; Failed has already recorded its error.
    if (got != Bytes::Ready) return got == Bytes::Nothing;
    const render::ImageSource source = render::ImageSource::from_memory(data, size);
    bool ok = false;
    // The decoder reuses work_texture and the four sizes from the previous frame. No bytes, or a
    // type that is neither PNG nor JPEG, leaves ok false.
    if (size > 0 && type == FILM_PNG)
        ok = render::LoadPngInTextureBuffer(source, picture_w, picture_h, work_texture, buffer_w, buffer_h);
    else if (size > 0 && type == FILM_JPEG)
        ok = render::LoadJpegInTextureBuffer(source, picture_w, picture_h, work_texture, buffer_w, buffer_h);
    if (!ok) {
        // The next picture starts from nothing rather than from a half-reset buffer.
        work_texture.clear();
        picture_w = picture_h = buffer_w = buffer_h = -1;
        return fail("%s", "Unable to decode frame");
    }
    // The film takes the size of each decoded picture, whatever its header said.
    width = picture_w;
    height = picture_h;
    show_rgba(work_texture.data(), picture_w, picture_h, buffer_w, buffer_h);
    return true;
}

bool FilmPlayer::set_music_position(int frame) {
    if (music == nullptr) return false;
    return Mix_SetMusicPosition(static_cast<double>(frame / std::max(1, fps))) == 0;
}

bool FilmPlayer::GoToFrame(int frame) {
    // The frame may equal frames: going forward, before(frames) leaves the film past its last
    // frame, so the next step ends the range.
    if (status == 0 || frame < 0 || frame > frames) return false;
    before(frame);
    set_music_position(frame);
    return true;
}

bool FilmPlayer::GoToTime(int ms) {
    if (ms < 0) return false;
    // With a period of 40, 1000 ms gives frame 25.
    return GoToFrame(ms / period());
}

bool FilmPlayer::PlayFrames(int first, int last, int count) {
    if (status == 0) return false;
    // A range that is not inside the film, such as first 5 and last 3 or a negative end, plays the
    // whole film.
    if (0 <= first && first <= last && last <= frames) {
        first_frame = first;
        last_frame = last;
    } else {
        first_frame = 0;
        last_frame = frames;
    }
    // The music is started, looping, only on the first play or after it has stopped; otherwise it
    // is only moved and resumed below.
    if (music != nullptr && (status == MOVIE_LOADED || Mix_PlayingMusic() == 0)) Mix_PlayMusic(music, -1);
    // PLAY always starts from the range start; RESUME continues.
    before(range_start());
    set_plays(count);
    status = MOVIE_PLAYING;
    if (music != nullptr) {
        set_music_position(range_start());
        Mix_ResumeMusic();
    }
    // Update shows the first frame of the range at once.
    return Update();
}

bool FilmPlayer::Play(int count) { return PlayFrames(0, frames, count); }

bool FilmPlayer::PlayTime(int first_ms, int last_ms, int count) {
    const int p = period();
    // A negative time becomes -1, which fails PlayFrames' range check, so the whole film plays.
    return PlayFrames(first_ms < 0 ? -1 : first_ms / p, last_ms < 0 ? -1 : last_ms / p, count);
}

bool FilmPlayer::Pause() {
    if (!MovieBase::Pause()) return false;
    if (music != nullptr) Mix_PauseMusic();
    return true;
}

bool FilmPlayer::Resume() {
    if (!MovieBase::Resume()) return false;
    if (music != nullptr) Mix_ResumeMusic();
    return true;
}

bool FilmPlayer::Stop() {
    // A film that is only loaded, or already stopped, cannot be stopped again.
    if (status != MOVIE_PLAYING && status != MOVIE_PAUSED && status != MOVIE_FINISHED) return false;
    status = MOVIE_STOPPED;
    // The film returns to the start of its range, and the forced update redraws from there.
    before(range_start());
    if (music != nullptr) Mix_PauseMusic();
    return ForceUpdateFrame();
}

bool FilmPlayer::SetPlayMode(int mode) {
    // The mode sets the direction of later steps and of range_start; the current frame does not
    // move.
    if (mode != 0 && mode != 1) return false;
    direction = mode;
    return true;
}

bool FilmPlayer::LoadInMemory() {
    if (status == 0) return false;
    if (packed) {
        std::vector<unsigned char> bytes;
        // The whole file is read from offset 0, so the table's offsets still point at the same
        // records in the copy.
        if (!file->seek(0) || !read_rest(*file, bytes)) return fail("Read error from file %s", filename.c_str());
        // The frames are read from memory from now on; the music keeps its own handle.
        file = memory_source(std::move(bytes));
    } else {
        // Each picture once, however many frames name it.
        for (const std::string& name : picture) {
            if (in_memory.count(name) != 0) continue;
            std::vector<unsigned char>& block = in_memory[name];
            std::unique_ptr<ByteSource> source = ctx_.open(name);
            // A picture that cannot be opened keeps an empty entry, so its frames get no bytes and
            // fail to decode; one that opens but cannot be read fails here.
            if (source && !read_rest(*source, block)) return fail("Read error from file %s", name.c_str());
        }
    }
    // The film is left placed before frame 0.
    return GoToFrame(0);
}

}  // namespace runqrl::media
