// The movie players without a display: FLIC chunks decoded into the frame
// buffer, frame timing on a clock the test moves, play counts and statuses,
// FILM ranges, seeking and backward play, the film builder, and damaged
// files of both kinds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/film.h"
#include "media/flic.h"
#include "render/image.h"
#include "tests/media/media_support.h"
#include "tests/process.h"

namespace runqrl::media {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::operator+;

// A player context whose files are byte strings the test holds.
struct Files {
    // Files the player can open by name, held as bytes in the test; a name missing here falls
    // through to open_file_source, which the film tests use for files built on disk.
    std::map<std::string, Bytes> bytes;
    // The clock every player reads through ctx.ticks, in milliseconds; only the tests move it, by
    // adding to it before an Update, so frame timing never depends on the machine.
    uint32_t now = 10000;
    // Both callbacks capture this, so a Files must stay where it was built and outlive every
    // player given its ctx; a copy would still read the original's clock and map.
    MovieContext ctx;
    Files() {
        ctx.ticks = [this] { return now; };
        ctx.open = [this](const std::string& name) -> std::unique_ptr<ByteSource> {
            // Names match the map's keys exactly, case included.
            const auto f = bytes.find(name);
            if (f != bytes.end()) return memory_view_source(f->second.data(), f->second.size());
            return open_file_source(name);
        };
    }
};

// Expected from the names below: an extension counts in either case and even before another
// suffix, a name with both a FILM and a FLIC extension gets the FILM player, and a name with
// neither gets no player.
TEST(MovieInterface, ThePlayerFollowsTheName) {
    const std::pair<const char*, const char*> names[] = {
        {"movie.FLC", "FLIC"},  {"intro.fli.bak", "FLIC"}, {"a.flm", "FILM"},
        {"b.FILM.old", "FILM"}, {"both.film.flc", "FILM"}, {"picture.png", ""},
    };
    MovieContext ctx;
    for (const auto& [name, player] : names) {
        // A null result means no player, so it is compared against an empty name.
        const std::unique_ptr<MovieBase> p = MovieSetPlayer(name, ctx);
        EXPECT_EQ(p ? p->Name() : "", std::string(player)) << name;
        // MovieIs must agree with MovieSetPlayer: true exactly for the rows that name a player.
        EXPECT_EQ(MovieIs(name), *player != 0) << name;
    }
}

// The frame buffer as rows of letters: '.' black, R, G, B, r for (252, 0, 0), ? anything else.
std::vector<std::string> rows(const FlicPlayer& flic, int w, int h) {
    std::vector<std::string> out;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            // Pixels are packed 3 bytes each, row after row at width w, so w and h must be the
            // decoded frame's size; with w 5, the pixel at x 2, y 1 starts at byte (5 + 2) * 3 =
            // 21.
            const unsigned char* p = &flic.pixels()[(static_cast<size_t>(y) * w + x) * 3];
            // Packs the bytes as 0xRRGGBB so each colour is one comparison; full red (255, 0, 0)
            // becomes 0xFF0000.
            const int c = p[0] << 16 | p[1] << 8 | p[2];
            // The first match wins; 'r' is the red that a 6-bit level of 63 gives once scaled by
            // 4, as the COLOR_64 case expects.
            row += c == 0 ? '.' : c == 0xFF0000 ? 'R' : c == 0xFF00 ? 'G' : c == 0xFF ? 'B' : c == 0xFC0000 ? 'r' : '?';
        }
        out.push_back(row);
    }
    return out;
}

TEST(Flic, EveryChunkTypeDecodesToItsPixels) {
    // Frames of 5 x 3 pixels; palette entries 0..3 are black, red, green, blue.
    auto brun_line = Bytes{2, 3, 1, 0xFE, 2, 3};  // 3 x red, then green and blue literally
    Bytes lc, delta, color64;
    fixture::put16(lc, 1);  // skip one line
    fixture::put16(lc, 2);  // two lines
    lc = lc + Bytes{2, 1, 2, 1, 2, 1, 0xFF, 3, 1, 0, 0xF7, 1};
    fixture::put16(delta, 2);       // two lines
    fixture::put16(delta, 0xFFFF);  // skip one line
    fixture::put16(delta, 0x8003);  // the odd last pixel of the line: blue
    fixture::put16(delta, 1);       // one packet: two literal pairs
    delta = delta + Bytes{0, 2, 1, 2, 2, 1};
    fixture::put16(delta, 1);  // one packet: skip 1, the pair (blue, blue) twice, clipped
    // 0xFE is -2: the pair (3, 3) is repeated twice, four blue pixels from x 1, giving .BBBB.
    delta = delta + Bytes{1, 0xFE, 3, 3};
    fixture::put16(color64, 1);
    // One packet skips entry 0 and sets entry 1 to the 6-bit levels (63, 0, 0), drawn as 252 red
    // by the fill that follows.
    color64 = color64 + Bytes{1, 1, 63, 0, 0};
    Bytes copy;
    // Indexes 0, 1, 2, 3, 0, ... fill the frame row by row, so row 1 starts with index 5 % 4 = 1,
    // red.
    for (int k = 0; k < 15; ++k) copy.push_back(static_cast<unsigned char>(k % 4));
    Bytes lc_one_pixel;
    fixture::put16(lc_one_pixel, 0);
    fixture::put16(lc_one_pixel, 1);
    // No lines skipped, one line with one packet: skip 0, one literal index 1, so only the
    // top-left pixel changes.
    lc_one_pixel = lc_one_pixel + Bytes{1, 0, 1, 1};
    Bytes green_entry_1;
    fixture::put16(green_entry_1, 1);
    // COLOR_256 levels are 8-bit, so entry 1 becomes full green with no scaling.
    green_entry_1 = green_entry_1 + Bytes{1, 1, 0, 255, 0};

    struct Case {
        const char* name;
        std::vector<std::vector<Bytes>> frames;  // each frame's chunks after the palette
        std::vector<std::string> want;
    };
    // In "BRUN by width" the zero counts are passed over, 5 x 2 fills two lines and the third gets
    // 3 x 1 plus the literal pair (3, 3). The later-frame case shows the buffer keeps colours, not
    // indexes: frame 0's red stays red after entry 1 turns green.
    const Case cases[] = {
        {"BRUN", {{fixture::flic_chunk(FLI_BRUN, brun_line + brun_line + brun_line)}}, {"RRRGB", "RRRGB", "RRRGB"}},
        // A first packet count of 0: each line runs until its width is full.
        {"BRUN by width",
         {{fixture::flic_chunk(FLI_BRUN, Bytes{0, 5, 2, 0, 5, 2, 0, 3, 1, 0xFE, 3, 3})}},
         {"GGGGG", "GGGGG", "RRRBB"}},
        {"LC", {{fixture::flic_chunk(FLI_LC, lc)}}, {".....", ".RG.B", "RRRRR"}},
        {"DELTA with skips and the last-pixel word",
         {{fixture::flic_chunk(FLI_DELTA, delta)}},
         {".....", "RGGRB", ".BBBB"}},
        {"COLOR_64",
         {{fixture::flic_chunk(FLI_COLOR_64, color64), fixture::flic_fill(5, 3, 1)}},
         {"rrrrr", "rrrrr", "rrrrr"}},
        {"COPY", {{fixture::flic_chunk(FLI_COPY, copy)}}, {".RGB.", "RGB.R", "GB.RG"}},
        {"BLACK", {{fixture::flic_fill(5, 3, 2), fixture::flic_chunk(FLI_BLACK, {})}}, {".....", ".....", "....."}},
        {"skipped chunks",
         {{fixture::flic_fill(5, 3, 3), fixture::flic_chunk(FLI_MINI, {9}), fixture::flic_chunk(FLI_CEL_DATA, {})}},
         {"BBBBB", "BBBBB", "BBBBB"}},
        // A palette change reaches only the pixels decoded after it.
        {"COLOR_256 in a later frame",
         {{fixture::flic_fill(5, 3, 1)},
          {fixture::flic_chunk(FLI_COLOR_256, green_entry_1), fixture::flic_chunk(FLI_LC, lc_one_pixel)}},
         {"GRRRR", "RRRRR", "RRRRR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Files per case, so no bytes or clock carry over.
        Files files;
        std::vector<Bytes> frames;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            std::vector<Bytes> chunks = c.frames[k];
            // Only the first frame carries the palette; later frames decode with the entries it
            // set.
            if (k == 0) chunks.insert(chunks.begin(), fixture::flic_palette());
            frames.push_back(fixture::flic_frame(chunks));
        }
        files.bytes["a.flc"] = fixture::flic_file({}, frames);
        FlicPlayer flic(files.ctx);
        ASSERT_TRUE(flic.Open("a.flc")) << flic.GetError();
        // ForceUpdateFrame decodes the next frame without the clock, once per frame, so the buffer
        // is checked after the last.
        for (size_t k = 0; k < frames.size(); ++k) ASSERT_TRUE(flic.ForceUpdateFrame()) << flic.GetError();
        EXPECT_EQ(rows(flic, 5, 3), c.want);
    }
}

// The frame and status after each step of a playing movie.
struct Step {
    uint32_t advance;  // milliseconds moved before the update
    // The frame shown; -1 while none is, as before a play or after a rewind.
    int frame;
    // Codes as these tests expect them: 1 opened, 2 playing, 3 paused, 4 stopped, 6 ended.
    int status;
};

// Each step's time is added before its Update, so a step's expectations hold for the total advance
// since Play; a failure names the step's index.
void play_steps(MovieBase& movie, Files& files, const std::vector<Step>& steps) {
    for (size_t k = 0; k < steps.size(); ++k) {
        files.now += steps[k].advance;
        movie.Update();
        MovieStatus st;
        movie.GetStatus(st);
        EXPECT_EQ(st.current_frame, steps[k].frame) << "step " << k;
        EXPECT_EQ(st.status, steps[k].status) << "step " << k;
    }
}

TEST(Flic, FramesFollowTheClockAndPlayCounts) {
    const std::vector<Bytes> three = {fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(5, 3, 1)}),
                                      fixture::flic_frame({fixture::flic_fill(5, 3, 2)}),
                                      fixture::flic_frame({fixture::flic_fill(5, 3, 3)})};
    struct Case {
        const char* name;
        // Fields as the cases use them: FLC or not, width, height, speed, then bit depth and frame
        // count in the damaged-file cases.
        fixture::FlicHeader header;
        int count;
        std::vector<Step> steps;  // after PLAY, which shows frame 0 at once
    };
    // FLC speed 0: 4 ms is too early, 5 ms reaches frame 1, 10 ms frame 2, 15 ms frame 3, one past
    // the last, with status 6 kept afterwards. With count 2 the step after frame 2 reports -1
    // while still playing, and the next, with no time added, shows frame 0.
    const Case cases[] = {
        // Speed 0 means 5 ms: 200 frames a second on FLC.
        {"FLC speed 0", {true, 5, 3, 0}, 1, {{4, 0, 2}, {1, 1, 2}, {5, 2, 2}, {5, 3, 6}, {50, 3, 6}}},
        // FLI counts in 1/70 s: speed 0 is 5/70 s, 14 frames a second, 71 ms each.
        {"FLI speed 0", {false, 5, 3, 0}, 1, {{70, 0, 2}, {1, 1, 2}}},
        // Twice: the end of the first play rewinds, the next step shows frame 0.
        {"count 2",
         {true, 5, 3, 100},
         2,
         {{100, 1, 2}, {100, 2, 2}, {100, -1, 2}, {0, 0, 2}, {100, 1, 2}, {100, 2, 2}, {100, 3, 6}}},
        {"count 0 loops", {true, 5, 3, 100}, 0, {{100, 1, 2}, {100, 2, 2}, {100, -1, 2}, {0, 0, 2}, {100, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        files.bytes["a.flc"] = fixture::flic_file(c.header, three);
        FlicPlayer flic(files.ctx);
        ASSERT_TRUE(flic.Open("a.flc"));
        ASSERT_TRUE(flic.Play(c.count));
        play_steps(flic, files, c.steps);
    }
}

TEST(Flic, PauseResumeStopAndWhatAFlicCannotDo) {
    Files files;
    files.bytes["a.flc"] =
        fixture::flic_file({}, {fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(5, 3, 1)}),
                                fixture::flic_frame({fixture::flic_fill(5, 3, 2)})});
    FlicPlayer flic(files.ctx);
    ASSERT_TRUE(flic.Open("a.flc"));
    auto status = [&] {
        MovieStatus st;
        flic.GetStatus(st);
        return std::pair(st.status, st.current_frame);
    };
    // Opened but not started: status 1 and no frame shown.
    EXPECT_EQ(status(), std::pair(1, -1));
    EXPECT_FALSE(flic.Stop());  // only a movie that played stops
    flic.Play(1);
    files.now += 100;
    flic.Update();
    EXPECT_EQ(status(), std::pair(2, 1));
    flic.Pause();
    // Time passing while paused leaves the frame at 1.
    files.now += 500;
    flic.Update();
    EXPECT_EQ(status(), std::pair(3, 1));
    flic.Resume();
    // No clock move since Resume, yet this Update moves on and finds the play over.
    flic.Update();
    EXPECT_EQ(status(), std::pair(6, 2));  // frame 2 is past the last: the play ended
    // Stop rewinds and redraws frame 0, so the top row reads red again.
    flic.Stop();
    EXPECT_EQ(status(), std::pair(4, 0));  // stopped, showing the first frame
    EXPECT_EQ(rows(flic, 5, 3)[0], "RRRRR");
    // A FLIC player returns false for seeking, loading into memory and play modes.
    EXPECT_FALSE(flic.GoToFrame(1));
    EXPECT_FALSE(flic.LoadInMemory());
    EXPECT_FALSE(flic.SetPlayMode(1));
}

TEST(Flic, DamagedFilesFailWithTheirMessageOrPlayWhatTheyCan) {
    const Bytes good = fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(5, 3, 1)});
    Bytes past_frame = fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(5, 3, 2)});
    past_frame[16 + 20 + 0] = 0xFF;  // the COPY chunk's size reaches far past its frame
    past_frame[16 + 20 + 1] = 0xFF;
    const Bytes whole = fixture::flic_file({}, {good});
    Bytes huge_frame = good;
    // Byte 3 is the top byte of the frame's little-endian 32-bit size, which FLI frame headers
    // start with, making it over 2,000,000,000 bytes.
    huge_frame[3] = 0x7F;  // a frame size past the end of the file
    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        const char* error;    // after opening or after the updates
        const char* top_row;  // after the updates, when it opens
    };
    // Cases that fail Open report at once; the rest play and may report later. Damage inside
    // frames keeps what was decoded: an unknown frame type or chunk leaves the top row black,
    // while a chunk or frame running past its end still shows its fill.
    const Case cases[] = {
        {"truncated header", Bytes(40, 0), false, "Read error from file a.flc", ""},
        {"not a FLIC", Bytes(200, 7), false, "Not an FLI/FLC file a.flc", ""},
        {"16-bit", fixture::flic_file({true, 5, 3, 100, 16}, {good}), false, "Unsupported bit depth 16 in file a.flc",
         ""},
        {"width 0", fixture::flic_file({true, 0, 3}, {good}), false, "Unsupported size 0x3 in file a.flc", ""},
        {"width past the limit", fixture::flic_file({true, 50000, 50000}, {good}), false,
         "Unsupported size 50000x50000 in file a.flc", ""},
        {"unknown frame type", fixture::flic_file({}, {fixture::flic_frame({}, 0x1234)}), true,
         "Unsuported frame (magic=0x1234) in file a.flc", "....."},
        {"unknown chunk", fixture::flic_file({}, {fixture::flic_frame({fixture::flic_chunk(99, {})})}), true,
         "Unsuported chunk (magic=99) in file a.flc", "....."},
        {"chunk past its frame", fixture::flic_file({}, {past_frame}), true, "", "GGGGG"},
        {"frame past the file", fixture::flic_file({}, {huge_frame}), true, "", "RRRRR"},
        {"file cut inside a frame", Bytes(whole.begin(), whole.end() - 10), true, "", "RRRRR"},
        // 65535 frames announced, one there: the rest are read errors, not a hang.
        {"frame count past the frames", fixture::flic_file({true, 5, 3, 100, 8, 65535}, {good}), true,
         "Read error from file a.flc", "RRRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        files.bytes["a.flc"] = c.file;
        FlicPlayer flic(files.ctx);
        ASSERT_EQ(flic.Open("a.flc"), c.opens) << flic.GetError();
        if (c.opens) {
            // Five 100 ms updates, each reading what the clock makes due, so the damaged frames
            // are met here.
            flic.Play(1);
            for (int k = 0; k < 5; ++k) {
                files.now += 100;
                flic.Update();
            }
            EXPECT_EQ(rows(flic, 5, 3)[0], c.top_row);
        }
        // Checked whether or not Open succeeded; an empty expectation means no error was reported.
        EXPECT_EQ(flic.GetError(), c.error);
    }
}

// ---- FILM

// The colour of the film's picture at its top-left corner.
fixture::Colour corner(const FilmPlayer& film) {
    MovieStatus st;
    film.GetStatus(st);
    const auto& px = film.pixels();
    // No frame decoded yet: (1, 1, 1) has no channel above 128, so colour_index gives -1, the
    // cases' none.
    if (px.empty()) return {1, 1, 1};
    // The texture buffer has power-of-two rows of the frame's top row last.
    const int tex_w = render::power_of_two(st.frame_w), tex_h = render::power_of_two(st.frame_h);
    const unsigned char* p = &px[static_cast<size_t>(tex_h - 1) * tex_w * 4];
    return {p[0], p[1], p[2]};
}

// The first channel above 128 decides, red before green before blue, so 0, 1, 2 name the test
// frames and -1 anything darker.
int colour_index(fixture::Colour c) { return c.r > 128 ? 0 : c.g > 128 ? 1 : c.b > 128 ? 2 : -1; }

TEST(Film, RangesSeekingAndBackwardPlay) {
    // Three 4 x 4 pictures, red, green and blue in order, as the expected indexes 0, 1, 2 show.
    const auto frames = fixture::rgb_frames(4, 4);
    // The same frames at 10 per second, 100 ms each, with no music: packed here, as text below.
    const fs::path packed = fixture::build_film("rgb.flm", {frames, 10, "", false});
    const fs::path text = fixture::build_film("rgb.film", {frames, 10, "", true});
    struct Case {
        const char* name;
        std::function<void(FilmPlayer&)> start;
        std::vector<int> shown;  // the colour after each 100 ms step; -1 none
        int end_status;
    };
    // Each step adds 100 ms, one frame. Play(2) goes from 2 straight to 0; backward play shows 1
    // then 0; seeking to frame 2 or to 250 ms (rounded down to frame 2) is followed by frame 0,
    // since Play(0) keeps looping with status 2.
    const Case cases[] = {
        {"play", [](FilmPlayer& f) { f.Play(1); }, {1, 2, 2}, 6},
        {"play twice", [](FilmPlayer& f) { f.Play(2); }, {1, 2, 0, 1, 2, 2}, 6},
        {"frames 1 to 3", [](FilmPlayer& f) { f.PlayFrames(1, 3, 1); }, {2, 2}, 6},
        {"a range out of bounds plays the whole film", [](FilmPlayer& f) { f.PlayFrames(2, 9, 1); }, {1, 2, 2}, 6},
        {"time 0.1 s to 0.3 s", [](FilmPlayer& f) { f.PlayTime(100, 300, 1); }, {2, 2}, 6},
        {"backward from the end of the range",
         [](FilmPlayer& f) {
             f.SetPlayMode(1);
             f.Play(1);
         },
         {1, 0, 0},
         6},
        {"seek by frame", [](FilmPlayer& f) { f.Play(0), f.GoToFrame(2); }, {2, 0}, 2},
        // 0.25 s at 10 frames a second is frame 2.
        {"seek by time", [](FilmPlayer& f) { f.Play(0), f.GoToTime(250); }, {2, 0}, 2},
        {"pause", [](FilmPlayer& f) { f.Play(0), f.Pause(); }, {0, 0}, 3},
        {"stop", [](FilmPlayer& f) { f.Play(0), f.Update(), f.Stop(); }, {0, 0}, 4},
    };
    // Every case runs on both formats, each read from the file and after LoadInMemory.
    for (const fs::path& film_file : {packed, text})
        for (const bool in_memory : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(film_file.string() + (in_memory ? " in memory: " : ": ") + c.name);
                Files files;
                FilmPlayer film(files.ctx);
                ASSERT_TRUE(film.Open(film_file.string())) << film.GetError();
                // Before play, ForceUpdateFrame shows frame 0, so the corner is red whatever the
                // case does.
                ASSERT_TRUE(film.ForceUpdateFrame());
                EXPECT_EQ(colour_index(corner(film)), 0);
                if (in_memory) {
                    // Loaded after frame 0 is shown, so both ways start from the same picture.
                    ASSERT_TRUE(film.LoadInMemory()) << film.GetError();
                }
                c.start(film);
                std::vector<int> shown;
                for (size_t k = 0; k < c.shown.size(); ++k) {
                    files.now += 100;
                    film.Update();
                    shown.push_back(colour_index(corner(film)));
                }
                EXPECT_EQ(shown, c.shown);
                MovieStatus st;
                film.GetStatus(st);
                EXPECT_EQ(st.status, c.end_status);
                EXPECT_EQ(st.frames, 3);
                EXPECT_EQ(st.frame_w, 4);
            }
}

TEST(Film, DamagedFilmsFailWithTheirMessageOrPlayWhatTheyCan) {
    const auto frames = fixture::rgb_frames(4, 4);
    const Bytes good = fixture::read_bytes(fixture::build_film("good.flm", {frames, 10, "", false}));
    // Header fields: count at 8, width 12, table offset 24; the table's offsets follow "TBL\0".
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        return b;
    };
    // Only the two low bytes of the table offset are read, enough while it stays below 65536.
    const uint32_t table = good[24] | good[25] << 8;
    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        const char* error;  // after opening, or after showing the first frame
        int shown;          // the colour index the first frame shows; -1 none
    };
    // A text film whose header lines stop early; Open must name the line and field it could not
    // read.
    const std::string missing_lines = "FILMTEXT\n\n3\n4\n";
    // Lists two pictures that do not exist: it opens, and decoding fails when a frame is shown;
    // the lowercase soundoff line is accepted.
    const std::string missing_pictures = "FILMTEXT\nx\n2\n4\n4\n0\nsoundoff\nno.png\nno.jpg\n";
    // Header or table damage fails Open; damage in the first frame opens and shows what it can:
    // cut short still shows red, untagged shows nothing without error, and width 100,000 is
    // overruled by the decoded picture.
    const Case cases[] = {
        {"frame count 2^31", patched(8, 0x80000000u), false, "Read error from file f.flm", -1},
        {"table outside the file", patched(24, 0x7FFFFFF0u), false, "Not an film file f.flm", -1},
        {"cut inside the table", Bytes(good.begin(), good.begin() + table + 10), false, "Read error from file f.flm",
         -1},
        {"width 100,000: the pictures decide", patched(12, 100000), true, "", 0},
        {"first frame outside the file", patched(table + 4, 0x7FFFFFF0u), true, "Read error from file f.flm", -1},
        {"first frame without its tag", patched(64 + 4, 0), true, "", -1},
        {"first frame cut short", patched(64, 0x7FFFFFF0u), true, "", 0},
        {"frame data that is no picture", patched(64 + 8, 2), true, "Unable to decode frame", -1},
        {"truncated header", Bytes(good.begin(), good.begin() + 30), false, "Read error from file f.flm", -1},
        {"missing text lines", Bytes(missing_lines.begin(), missing_lines.end()), false,
         "Invalid file f.flm (line 4, film width)", -1},
        {"missing pictures", Bytes(missing_pictures.begin(), missing_pictures.end()), true, "Unable to decode frame",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        files.bytes["f.flm"] = c.file;
        FilmPlayer film(files.ctx);
        ASSERT_EQ(film.Open("f.flm"), c.opens) << film.GetError();
        if (c.opens) {
            film.ForceUpdateFrame();
            EXPECT_EQ(film.GetError(), c.error);
            EXPECT_EQ(colour_index(corner(film)), c.shown);
            // The rest plays, whatever the first frame was.
            film.Play(1);
            // Four 100 ms steps outlast every film here, so each must end with status 6 even after
            // a broken first frame.
            for (int k = 0; k < 4; ++k) {
                files.now += 100;
                film.Update();
            }
            MovieStatus st;
            film.GetStatus(st);
            EXPECT_EQ(st.status, 6);
        } else {
            EXPECT_EQ(film.GetError(), c.error);
        }
    }
}

TEST(Film, TextFilmsCountOnlyTheListedPicturesAndRateZeroIs30) {
    const auto frames = fixture::rgb_frames(4, 4);
    // Rate 0 must give 30 frames a second, and the count of 3 yields to the two listed pictures;
    // CRLF line ends and a mixed-case SoundOff line are read as well.
    const std::string text =
        "FILMTEXT\r\n\r\ntwo of three\n3\n4\n4\n0\nSoundOff\n" + frames[0] + "\n" + frames[1] + "\n";
    Files files;
    files.bytes["two.film"] = Bytes(text.begin(), text.end());
    FilmPlayer film(files.ctx);
    ASSERT_TRUE(film.Open("two.film")) << film.GetError();
    // 32 ms still shows frame 0, 33 ms (1000 / 30 rounded down) frame 1, and 66 ms ends on frame
    // 1, as no third frame is counted.
    film.Play(1);
    // 30 frames a second: 33 ms each.
    play_steps(film, files, {{32, 0, 2}, {1, 1, 2}, {33, 1, 6}});
}

// The builder as a user runs it, beside the runtime.
TEST(FilmBuilder, WritesFilmsAndNamesTheFrameThatDiffers) {
    // The builder program sits in the same folder as the runtime binary.
    const fs::path builder = fs::path(RUNQRL_BINARY).parent_path() / "runqrl-film";
    const auto frames = fixture::rgb_frames(4, 4);
    const fs::path dir = fixture::folder() / "pictures";
    fs::create_directories(dir);
    // A folder gives its pictures in name order.
    fs::copy_file(frames[2], dir / "c.png", fs::copy_options::overwrite_existing);
    fs::copy_file(frames[0], dir / "a.png", fs::copy_options::overwrite_existing);
    fs::copy_file(frames[1], dir / "b.png", fs::copy_options::overwrite_existing);
    fixture::write_file("notes.txt", Bytes{'x'});
    // An 8 x 4 picture, unlike the 4 x 4 first frame.
    const std::string odd = fixture::write_file("odd.png", fixture::solid_png(8, 4, fixture::kRed)).string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    // Status must match and err appear in standard error; an empty err matches any output, since
    // find locates it at 0.
    const Case cases[] = {
        {{"out.flm", dir.string()}, 0, ""},
        {{"--fps", "10", "--text", "out.film", frames[0], frames[1]}, 0, ""},
        {{"out.flm", frames[0], odd}, 1, "Frame 2 ("},
        {{"out.flm", frames[0], (fixture::folder() / "notes.txt").string()}, 1, "is not a .png, .jpg or .jpeg file"},
        {{"out.flm", frames[0], "nowhere.png"}, 1, "Can't read frame 2 (nowhere.png)"},
        {{"--fps", "0", "out.flm", frames[0]}, 1, "--fps takes a whole number"},
        {{"--music", "nowhere.wav", "out.flm", frames[0]}, 1, "Can't read the music file nowhere.wav"},
        {{"out.flm"}, 1, "an output file and at least one frame are needed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {builder.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + " ... " + c.args.back());
        // Runs in the fixture folder, so out.flm is written where the player opens it below.
        const ::runqrl::test::Result r = ::runqrl::test::run(argv, fixture::folder());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The size mismatch failure also names the odd frame's size.
    EXPECT_NE(::runqrl::test::run({builder.string(), "out.flm", frames[0], odd}, fixture::folder())
                  .err.find("is 8x4, but the first frame"),
              std::string::npos);
    // The folder's film plays red, green, blue.
    Files files;
    FilmPlayer film(files.ctx);
    // The first case's film; the later failing runs must have left it in place for these
    // expectations.
    ASSERT_TRUE(film.Open((fixture::folder() / "out.flm").string()));
    std::vector<int> shown;
    for (int k = 0; k < 3; ++k) {
        // Each call shows the next frame, clock untouched.
        film.ForceUpdateFrame();
        shown.push_back(colour_index(corner(film)));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
}

// Deletes the fixture folder after all tests; gtest owns the registered environment, and the
// static initialiser registers it before the tests run.
class RemoveFolder : public ::testing::Environment {
    void TearDown() override { fs::remove_all(fixture::folder()); }
};
const auto* const remove_folder = ::testing::AddGlobalTestEnvironment(new RemoveFolder);

}  // namespace
}  // namespace runqrl::media
