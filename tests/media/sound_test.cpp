// Sound and music as they reach the output: the mixer runs on SDL's disk
// driver, which writes every mixed sample to a file, and the test sounds are
// a constant level so that plays, overlaps and volumes show as exact counts
// and peaks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interp/params.h"
#include "interp/runtime.h"
#include "media/commands.h"
#include "media/film.h"
#include "media/sound.h"
#include "pack/commands.h"
#include "pack/rpk_writer.h"
#include "tests/interp/test_support.h"
#include "tests/media/media_support.h"
#include "tests/process.h"

namespace runqrl::media {
namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 8000;
constexpr int kFrames = 2205;  // 50 ms at the device's rate, so nothing is resampled

// This process's own folder for files; the mixer's scripts run in it.
const fs::path& folder() {
    static const fs::path p = [] {
        fs::path f = fs::temp_directory_path() / ("qrl_sound_" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return p;
}

fs::path temp(const std::string& name) { return folder() / name; }

class RemoveFolder : public ::testing::Environment {
    void TearDown() override { fs::remove_all(folder()); }
};
const auto* const remove_folder = ::testing::AddGlobalTestEnvironment(new RemoveFolder);

std::string wav_bytes(int frames, int16_t level) {
    const fixture::Bytes b = fixture::wav_bytes(frames, level);
    return std::string(b.begin(), b.end());
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Frames the mixer has produced since the device opened, counted on the
// audio thread after each buffer is mixed; each buffer wakes the waits.
std::atomic<long> mixed_frames{0};
std::mutex mixed_mutex;
std::condition_variable mixed_buffer;

void count_mixed(void*, Uint8*, int len) {
    mixed_frames += len / 4;
    // No lock here: the audio thread holds the device lock, which the waits'
    // checks take. A wake that slips between a check and its wait is made
    // good by the next buffer.
    mixed_buffer.notify_all();
}

// Test commands. WAIT_QUIET waits until no channel and no music plays;
// WAIT_MIXED n until n more frames have been mixed. They wake on the audio
// thread's buffers, never on a clock: a slow machine only makes them wait
// longer (the test's own time-out stops a mixer that hangs).
template <class Done>
void wait_until(Done done) {
    std::unique_lock<std::mutex> lock(mixed_mutex);
    mixed_buffer.wait(lock, done);
}

void cmd_wait_quiet(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    wait_until([] { return Mix_Playing(-1) == 0 && Mix_PlayingMusic() == 0; });
}

void cmd_wait_mixed(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const long until = mixed_frames + static_cast<long>(interp::fetch_value(rt));
    wait_until([until] { return mixed_frames >= until; });
}

// Films opened by PLAY_FILM (which prints whether the film got the music)
// and closed by CLOSE_FILM n; MUSIC_FLAG prints whether some film holds it.
struct Films {
    MovieContext ctx;
    std::vector<std::unique_ptr<FilmPlayer>> open;
};
Films films;

void cmd_play_film(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    films.ctx.audio = true;
    auto film = std::make_unique<FilmPlayer>(films.ctx);
    EXPECT_TRUE(film->Open(interp::fetch_raw_text(rt))) << film->GetError();
    film->Play(0);
    *rt.console.out << (film->has_music() ? "music " : "silent ");
    films.open.push_back(std::move(film));
}

void cmd_close_film(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    films.open.at(static_cast<size_t>(interp::fetch_value(rt)))->Close();
}

void cmd_music_flag(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    *rt.console.out << films.ctx.FILMMusicLoaded << " ";
}

const std::vector<interp::Command> wait_commands = {{"WAIT_QUIET", cmd_wait_quiet},
                                                    {"WAIT_MIXED", cmd_wait_mixed},
                                                    {"PLAY_FILM", cmd_play_film},
                                                    {"CLOSE_FILM", cmd_close_film},
                                                    {"MUSIC_FLAG", cmd_music_flag}};

struct Mixed {
    interp::test::RunResult run;
    std::vector<int16_t> out;  // left and right, interleaved
    int loud_frames() const {
        int n = 0;
        for (size_t i = 0; i + 1 < out.size(); i += 2) n += std::abs(out[i]) > 100 || std::abs(out[i + 1]) > 100;
        return n;
    }
    int peak() const {
        int p = 0;
        for (int16_t v : out) p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    }
    // Whether the last `frames` frames are all silent.
    bool silent_tail(size_t frames) const {
        if (out.size() < 2 * frames) return false;
        for (size_t i = out.size() - 2 * frames; i < out.size(); ++i)
            if (out[i] != 0) return false;
        return true;
    }
};

// Runs a script with a mixer open on the disk driver; `inspect` sees the
// runtime before the device closes. The script finds clip.wav, one
// play of the test sound, in its folder.
Mixed mix(const std::string& script, const std::function<void(interp::Runtime&)>& inspect = {}) {
    const fs::path out = temp("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Mixed m;
    // The disk driver announces itself on every open.
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    auto rt = std::make_unique<interp::Runtime>();
    register_commands(*rt);
    pack::register_commands(*rt);
    rt->dispatcher.add_table(wait_commands);
    SoundState& s = sound_state(*rt);
    EXPECT_EQ(sound_init(s), "");
    EXPECT_EQ(s.qrlfrequency, 44100);
    rt->startup.qrlissoundinit = 1;
    mixed_frames = 0;
    Mix_SetPostMix(count_mixed, nullptr);
    if (!fs::exists(temp("clip.wav"))) write_file(temp("clip.wav"), wav_bytes(kFrames, kLevel));
    const fs::path old = fs::current_path();
    fs::current_path(folder());
    m.run = interp::test::run_text(*rt, "<SOUND s, t><MUSIC m>\n" + script + "\n<EXIT>");
    fs::current_path(old);
    if (inspect) inspect(*rt);
    close_audio(s);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const std::string bytes = test::read_file(out);
    fs::remove(out);
    m.out.resize(bytes.size() / 2);
    for (size_t i = 0; i < m.out.size(); ++i)
        m.out[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return m;
}

const std::string kLoadBoth = "<LOAD_SOUND s, clip.wav><LOAD_MUSIC m, clip.wav>";

TEST(Sound, PlaysCountsVolumesAndStops) {
    struct Case {
        const char* script;
        int min_frames, max_frames;  // loud frames in the output
        int peak;
        bool quiet_end;  // the last 4096 frames are silent
    };
    const Case cases[] = {
        {"<PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kFrames, kLevel, false},
        {"<PLAY_SOUND s, 3><WAIT_QUIET>", 3 * kFrames, 3 * kFrames, kLevel, false},
        // 50% is mixer volume 64 of 128.
        {"<SET_SOUND_VOLUME 50><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kFrames, kLevel / 2, false},
        // Started again at once, the sound restarts: never two copies summed.
        {"<PLAY_SOUND s, 1><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kFrames + 1024, kLevel, false},
        // Two different sounds do overlap.
        {"<LOAD_SOUND t, clip.wav><PLAY_SOUND s, 1><PLAY_SOUND t, 1><WAIT_QUIET>", kFrames, kFrames + 1024, 2 * kLevel,
         false},
        {"<PLAY_SOUND s, 0><WAIT_MIXED 4096><STOP_SOUND s><WAIT_MIXED 4096>", 4096, 1 << 30, kLevel, true},
        {"<PLAY_MUSIC m, 2><WAIT_QUIET>", 2 * kFrames, 2 * kFrames, kLevel, false},
        // 33% is 42 of 128.
        {"<SET_MUSIC_VOLUME 33><PLAY_MUSIC m, 1><WAIT_QUIET>", kFrames, kFrames, kLevel * 42 / 128, false},
        {"<PLAY_MUSIC m, 0><WAIT_MIXED 4096><STOP_MUSIC><WAIT_MIXED 4096>", 4096, 1 << 30, kLevel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Mixed m = mix(kLoadBoth + c.script);
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_GE(m.loud_frames(), c.min_frames);
        EXPECT_LE(m.loud_frames(), c.max_frames);
        EXPECT_NEAR(m.peak(), c.peak, 2);
        if (c.quiet_end) {
            EXPECT_TRUE(m.silent_tail(4096));
        }
    }
}

TEST(Sound, EightChannelsAndStopsThatSpareOtherSounds) {
    // Nine different endless sounds: the ninth finds no channel, and stopping
    // it stops nothing.
    std::string nine = "<SOUND a1, a2, a3, a4, a5, a6, a7, a8, a9>";
    for (int i = 1; i <= 9; ++i) nine += "<LOAD_SOUND a" + std::to_string(i) + ", clip.wav>";
    for (int i = 1; i <= 9; ++i) nine += "<PLAY_SOUND a" + std::to_string(i) + ", 0>";
    mix(nine + "<STOP_SOUND a9>", [](interp::Runtime& rt) {
        const int ninth = rt.vars.snd.DATA[static_cast<size_t>(rt.vars.snd.count() - 1)];
        EXPECT_EQ(sound_channel(sound_state(rt), ninth), -1);
        EXPECT_EQ(Mix_Playing(-1), kSoundChannels);
    });
    // s gave its channel up and t took it: stopping s again leaves t alone.
    mix("<LOAD_SOUND t, clip.wav><LOAD_SOUND s, clip.wav><PLAY_SOUND s, 0><STOP_SOUND s><PLAY_SOUND t, 0>"
        "<STOP_SOUND s>",
        [](interp::Runtime& rt) {
            EXPECT_EQ(sound_channel(sound_state(rt), 0), sound_channel(sound_state(rt), 1));
            EXPECT_EQ(Mix_Playing(sound_channel(sound_state(rt), 1)), 1);
        });
    // A procedure's own sound goes with its frame, silencing it; one loaded
    // into a parameter stays with the caller.
    mix("<PROC own><SOUND mine><LOAD_SOUND mine, clip.wav><PLAY_SOUND mine, 0><END_PROC>"
        "<PROC fill, SOUND target><LOAD_SOUND target, clip.wav><END_PROC>"
        "<own><fill t><PLAY_SOUND t, 0>",
        [](interp::Runtime& rt) {
            EXPECT_FALSE(has_sound(sound_state(rt), 2));
            EXPECT_TRUE(has_sound(sound_state(rt), 1));
            EXPECT_EQ(Mix_Playing(-1), 1);
        });
}

TEST(Sound, FilesThatAreNotSoundAreCatchableLoadFailures) {
    const std::string wav = wav_bytes(kFrames, kLevel);
    const std::pair<const char*, std::string> files[] = {
        {"missing.wav", ""}, {"empty.wav", ""}, {"cut.wav", wav.substr(0, 30)}, {"text.wav", "not a sound at all\n"}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path p = temp(name);
        if (std::string(name) != "missing.wav") write_file(p, bytes);
        const Mixed m = mix("<STRING e><ENABLE_ERROR_CATCHING><LOAD_SOUND s, clip.wav><LOAD_SOUND s, \"" + p.string() +
                            "\"><GET_ERROR_MESSAGE e><C_PRINT_TEXT $e><BR><LOAD_MUSIC m, \"" + p.string() +
                            "\"><GET_ERROR_MESSAGE e><C_PRINT_TEXT $e><BR><PLAY_SOUND s, 1>");
        fs::remove(p);
        EXPECT_EQ(m.run.out, "Error: Couldn't load sound '" + p.string() + "'.\nError: Couldn't load music '" +
                                 p.string() + "'\n");
        // The failed load left the variable empty, not holding its old clip.
        EXPECT_EQ(m.run.status, 1);
        EXPECT_NE(m.run.err.find("Error: SOUND variable s is empty"), std::string::npos) << m.run.err;
    }
    const Mixed uncaught = mix("<LOAD_MUSIC m, \"nothing.ogg\"><C_PRINT_TEXT reached>");
    EXPECT_EQ(uncaught.run.status, 1);
    EXPECT_EQ(uncaught.run.out, "");
    EXPECT_NE(uncaught.run.err.find("Error: Couldn't load music 'nothing.ogg'"), std::string::npos);
}

TEST(Sound, WithoutAudioEveryCommandDoesNothing) {
    const fs::path dir = temp("quiet");
    fs::create_directories(dir);
    write_file(dir / "all.qrl",
               "<SOUND s><MUSIC m>\n<LOAD_SOUND s, \"nothing.wav\">\n<LOAD_MUSIC m, \"nothing.ogg\">\n"
               "<SET_AUDIO_FREQUENCY 22050><SET_SOUND_VOLUME 50><SET_MUSIC_VOLUME 50>\n"
               "<PLAY_SOUND s, 1><STOP_SOUND s><DELETE_SOUND s><DELETE_SOUND s>\n"
               "<PLAY_MUSIC m, 2><STOP_MUSIC><DELETE_MUSIC m>\n<C_PRINT_TEXT done>\n<EXIT>\n");
    struct Case {
        const char* option;  // before the script; may be empty
        const char* driver;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"-ds", "disk", {}},
        {"",
         "no_such_driver",
         {"Sound initialization failed: ", "Warning: Couldn't set 44100 Hz 16-bit audio\n- Reason: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", (dir / "never.raw").c_str(), 1);
        std::vector<std::string> argv = {RUNQRL_BINARY, "--console"};
        if (*c.option != 0) argv.push_back(c.option);
        argv.push_back("all.qrl");
        const test::Result r = test::run(argv, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "done");
        for (const std::string& w : c.warnings) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        if (c.warnings.empty()) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_FALSE(fs::exists(dir / "never.raw"));
    }
    // A script that plays nothing never opens the device (the disk driver
    // would create its file), so it never waits for it either.
    write_file(dir / "silent.qrl", "<C_PRINT_TEXT done>\n<EXIT>\n");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const test::Result r = test::run({RUNQRL_BINARY, "--console", "silent.qrl"}, dir);
    EXPECT_EQ(r.out, "done");
    EXPECT_FALSE(fs::exists(dir / "never.raw"));
    fs::remove_all(dir);
}

TEST(Sound, AFilmsMusicPlaysAndOnlyItsHolderGivesItUp) {
    const fixture::Bytes png = fixture::solid_png(4, 4, fixture::kRed);
    const fs::path frame = temp("frame.png");
    write_file(frame, std::string(png.begin(), png.end()));
    write_file(temp("music.wav"), wav_bytes(kFrames, kLevel));
    const std::string film = temp("music.flm").string();
    ASSERT_EQ(write_film({{frame.string()}, 10, temp("music.wav").string(), false}, film), "");
    const Mixed m = mix("<PLAY_FILM \"" + film + "\"><PLAY_FILM \"" + film +
                        "\"><WAIT_MIXED 8192><CLOSE_FILM 1><MUSIC_FLAG><CLOSE_FILM 0><MUSIC_FLAG><PLAY_FILM \"" + film +
                        "\"><CLOSE_FILM 2>");
    films.open.clear();
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    // The second film got no music, and closing it left the first one's.
    EXPECT_EQ(m.run.out, "music silent 1 0 music ");
    // The film's music loops until its film closes.
    EXPECT_GE(m.loud_frames(), 8192 - 1024);
    EXPECT_NEAR(m.peak(), kLevel, 2);
}

TEST(Sound, SoundsAndStreamedMusicPlayFromAPack) {
    // The disk's clip.wav is twice as loud as the pack's: the level tells
    // where each sound came from.
    const std::string quiet = wav_bytes(kFrames, kLevel / 2);
    write_file(temp("pack.rpk"), pack::rpk_header("sfx/clip.wav", static_cast<long long>(quiet.size())) + quiet + "\n");
    struct Case {
        const char* script;
        int frames;  // loud frames in the output
        int peak;
    };
    const Case cases[] = {
        {"<LOAD_SOUND s, sfx/clip.wav><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kLevel / 2},
        {"<CHDIR sfx><LOAD_SOUND s, CLIP.WAV><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kLevel / 2},
        // Music reads its stream while it plays, with the pack open or closed.
        {"<LOAD_MUSIC m, sfx/clip.wav><PLAY_MUSIC m, 2><WAIT_QUIET>", 2 * kFrames, kLevel / 2},
        {"<LOAD_MUSIC m, sfx/clip.wav><DISABLE_RPK><PLAY_MUSIC m, 2><WAIT_QUIET>", 2 * kFrames, kLevel / 2},
        // Not in the pack: from the disk.
        {"<LOAD_SOUND s, clip.wav><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kLevel},
        // Once the pack is closed, the disk's.
        {"<DISABLE_RPK><LOAD_SOUND s, clip.wav><PLAY_SOUND s, 1><WAIT_QUIET>", kFrames, kLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Mixed m = mix(std::string("<ENABLE_RPK pack.rpk>") + c.script);
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_EQ(m.loud_frames(), c.frames);
        EXPECT_NEAR(m.peak(), c.peak, 2);
    }
    const Mixed missing =
        mix("<ENABLE_RPK pack.rpk><ENABLE_ERROR_CATCHING><STRING e><LOAD_MUSIC m, sfx/none.wav>"
            "<GET_ERROR_MESSAGE e><C_PRINT_TEXT $e>");
    EXPECT_EQ(missing.run.out, "\nError: Can't find sfx/none.wav file in archive");
}

}  // namespace
}  // namespace runqrl::media
