// Every loading command reading from packs, run through the runtime as a
// user runs it: an RPK made by runqrl-pack and a ZIP of stored and deflated
// entries hold the same assets; names missing from the pack come from the
// disk, and DISABLE_RPK brings the disk back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/film_writer.h"
#include "tests/media/media_support.h"
#include "tests/pack/pack_support.h"
#include "tests/process.h"
#include "tests/render/render_check.h"

namespace runqrl::pack {
namespace {

namespace fs = std::filesystem;
using runqrl::test::Rgb;
namespace fixture = media::fixture;

// The bytes of this system font become fonts/sans.ttf in both packs, so the test reads it from
// this path.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string bytes_of(const fixture::Bytes& b) { return std::string(b.begin(), b.end()); }

// Copies an object's bytes as the host holds them. LOAD_VAR must then give back 1234567, 2.5 and
// the row 1, 2, 3.
std::string le_bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// A fresh folder holding the assets under assets/ and the disk's own files.
struct Game {
    fs::path dir;
    // Pairs of pack name and content. The same bytes go under assets/ so runqrl-pack can build the
    // RPK, and test::zip_bytes builds the ZIP from this list.
    std::vector<std::pair<std::string, std::string>> assets;  // name in the pack, bytes

    Game() {
        static int counter = 0;
        // The process id keeps parallel test processes apart, and the counter keeps apart several
        // Games within one process.
        dir = fs::temp_directory_path() / ("qrl_packs_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir / "gfx");
        const int32_t number = 1234567;
        const double fraction = 2.5, row[3] = {1, 2, 3};
        assets = {
            {"gfx/red.png", bytes_of(fixture::solid_png(8, 8, fixture::kRed))},
            {"fonts/sans.ttf", runqrl::test::read_file(kFont)},
            {"mesh/cube.msh", runqrl::test::read_file(fs::path(SCRIPTS_DIR) / "mesh/fixtures/cube.msh")},
            {"movies/rgb.flc",
             bytes_of(fixture::flic_file(
                 {true, 8, 8, 100}, {fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(8, 8, 1)})}))},
            {"movies/f0.png", bytes_of(fixture::solid_png(8, 8, fixture::kGreen))},
            {"sfx/tune.wav", bytes_of(fixture::wav_bytes(4410, 4000))},
            {"data/int.bin", le_bytes(&number, 4)},
            {"data/float.bin", le_bytes(&fraction, 8)},
            {"data/matrix.bin", le_bytes(row, 24)},
            {"data/text.txt", "hello pack"},
        };
        // Writes each asset under assets/, creating folders such as assets/gfx and assets/movies
        // as needed.
        for (const auto& [name, bytes] : assets) write("assets/" + name, bytes);
        // Films name their pictures and music relative to the pack's root.
        const fs::path old = fs::current_path();
        // The films are written from inside assets/ so the paths they record are relative to the
        // pack's root. The old path is restored afterwards.
        fs::current_path(dir / "assets");
        EXPECT_EQ(media::write_film({{"movies/f0.png"}, 10, "", true}, "movies/slides.film"), "");
        EXPECT_EQ(media::write_film({{"movies/f0.png"}, 10, "sfx/tune.wav", false}, "movies/tune.flm"), "");
        fs::current_path(old);
        // The films are added after being written, so they end up in both packs too.
        for (const char* film : {"movies/slides.film", "movies/tune.flm"})
            assets.emplace_back(film, runqrl::test::read_file(dir / "assets" / film));
        // On the disk only, and on the disk in another colour than the pack's.
        write("blue.png", bytes_of(fixture::solid_png(8, 8, fixture::kBlue)));
        // The disk copy of gfx/red.png is green, so a green square in the screenshot shows the
        // disk was read instead of the pack.
        write("gfx/red.png", bytes_of(fixture::solid_png(8, 8, fixture::kGreen)));
    }
    ~Game() { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Every script is saved as test.qrl and run headless, with the Game's folder as working
    // directory, so relative names resolve against it.
    runqrl::test::Result run(const std::string& script) const {
        write("test.qrl", script);
        return runqrl::test::run({RUNQRL_BINARY, "--headless", "--console", "test.qrl"}, dir);
    }
};

TEST(PackLoading, EveryLoadingCommandReadsFromTheEnabledPack) {
    Game game;
    // The RPK as a user makes it; the ZIP with every other entry stored.
    const runqrl::test::Result built =
        runqrl::test::run({RUNQRL_PACK_BINARY, "game.rpk", (game.dir / "assets").string()}, game.dir);
    ASSERT_EQ(built.status, 0) << built.err;
    std::vector<test::ZipEntry> zip;
    // Alternates the compression flag by index, so neighbouring assets use different ZIP entry
    // kinds.
    for (size_t i = 0; i < game.assets.size(); ++i)
        zip.push_back({game.assets[i].first, game.assets[i].second, i % 2 == 0});
    game.write("game.zip", test::zip_bytes(zip));
    // Only the packs hold the assets now.
    fs::rename(game.dir / "assets", game.dir / "away");

    for (const char* pack : {"game.rpk", "game.zip"}) {
        SCOPED_TRACE(pack);
        // The same script runs against each pack. It loads from the pack root, from a pack folder
        // reached by CHDIR with a name in the wrong case, and from the disk for blue.png. After
        // DISABLE_RPK it loads again, this time from the disk.
        const runqrl::test::Result r = game.run(
            "<SET_DISPLAY 128, 32, WINDOW><SET_WORKING_RESOLUTION 128, 32><SET_BACKGROUND_COLOR 0, 0, 0>\n"
            "<IMG a, b, c, d><FONT f><MESH m><MOVIE v, w, x><SOUND s><MUSIC u><INT i><FLOAT g, y, z>"
            "<MATRIX mm[3]><STRING t, e>\n"
            "<ENABLE_RPK " +
            std::string(pack) +
            ">\n"
            "<LOAD_IMG a, gfx/red.png>\n<CHDIR gfx><LOAD_IMG c, RED.PNG><SET_WINDOW_ICON red.png><CHDIR ~/>\n"
            "<LOAD_IMG b, blue.png>\n"
            "<LOAD_FONT f, fonts/sans.ttf>\n<LOAD_MESH m, mesh/cube.msh>\n"
            "<LOAD_MOVIE v, movies/rgb.flc><LOAD_MOVIE w, movies/slides.film><LOAD_MOVIE_IN_MEMORY x, "
            "movies/tune.flm>\n"
            "<LOAD_SOUND s, sfx/tune.wav><LOAD_MUSIC u, sfx/tune.wav><PLAY_MUSIC u, 1>\n"
            "<LOAD_VAR i, data/int.bin><LOAD_VAR g, data/float.bin><LOAD_VAR mm, data/matrix.bin>"
            "<LOAD_VAR t, data/text.txt>\n"
            "<C_PRINT_VALUE i><BR><C_PRINT_VALUEF g><BR><C_PRINT_VALUEF mm[2]><BR><C_PRINT_TEXT $t><BR>\n"
            "<GET_MESH_SIZE m, g, y, z><C_PRINT_VALUEF g><BR>\n"
            "<ENABLE_ERROR_CATCHING><LOAD_IMG d, nothere.png><GET_ERROR_MESSAGE e><C_PRINT_TEXT $e>\n"
            "<LOAD_VAR i, nothing.bin><GET_ERROR_MESSAGE e><C_PRINT_TEXT $e><DISABLE_ERROR_CATCHING>\n"
            "<DISABLE_RPK><LOAD_IMG d, gfx/red.png>\n"
            "<SET_COLOR 1, 1, 1><CLEAR>\n"
            "<DRAW_SCALED_IMG a, 0, 0, 16, 16><DRAW_SCALED_IMG b, 16, 0, 16, 16><DRAW_SCALED_IMG c, 32, 0, 16, 16>"
            "<DRAW_SCALED_IMG d, 48, 0, 16, 16><DRAW_SCALED_IMG v, 64, 0, 16, 16><DRAW_SCALED_IMG w, 80, 0, 16, 16>"
            "<DRAW_SCALED_IMG x, 96, 0, 16, 16>\n"
            "<DRAW_TEXT f, 0, 16, 16, \"HHHHHHHH\">\n"
            "<RENDER><SAVE_SCREENSHOT shot.png><EXIT>\n");
        ASSERT_EQ(r.status, 0) << r.err;
        // The values after the text are the loaded int, float, last matrix item and the mesh
        // size's first component. Two error messages follow: one for a picture found nowhere, one
        // for a variable missing from the archive.
        EXPECT_EQ(r.out,
                  "1234567\n2.500000\n3.000000\nhello pack\n2.000000\n"
                  "\nError: Can't find nothere.png file\nError: Can't find nothing.bin file in archive");
        runqrl::test::Picture shot;
        ASSERT_TRUE(shot.load((game.dir / "shot.png").string()));
        const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
        // From the pack, from the disk, from the pack's folder, from the disk
        // once the pack is gone, and the movies' first frames.
        const Rgb want[] = {red, blue, red, green, red, green, green};
        for (int k = 0; k < 7; ++k)
            EXPECT_TRUE(shot.near(16 * k + 8, 8, want[k], 8))
                << k << " " << runqrl::test::describe(shot.at(16 * k + 8, 8));
        // The text is drawn across rows 16 to 31 on a black background. More than 40 pixels with
        // red above 128 means the font's glyphs were drawn.
        int lit = 0;
        for (int y = 16; y < 32; ++y)
            for (int x = 0; x < 128; ++x) lit += shot.at(x, y).r > 128;
        EXPECT_GT(lit, 40) << "the font drew nothing";
    }
}

TEST(PackLoading, PacksThatCannotServeEndOrReportClearly) {
    Game game;
    test::ZipLayout at;
    std::string zip = test::zip_bytes({{"gfx/odd.png", "xx", false}, {"gfx/fine.txt", "fine"}}, &at);
    // Only gfx/odd.png gets the unknown method 14, so the pack opens and only that entry fails
    // when loaded.
    zip[at.central[0] + 10] = 14;
    game.write("odd.zip", zip);
    game.write("comment.zip", test::zip_bytes({{"a", "b"}}, nullptr, "a comment"));
    game.write("notes.rpk", test::rpk_bytes({{"gfx/x.txt", "x"}}));
    struct Case {
        std::string script;
        int status;
        const char* out;
        const char* err;  // the start of the message on standard error
    };
    // A pack that cannot be opened, or a CHDIR to a folder not in the pack, ends the run with
    // status 1. A bad entry under error catching only yields a message, whose "- Reason" line
    // comes from the pack layer.
    const Case cases[] = {
        {"<ENABLE_RPK missing.rpk>", 1, "",
         "Error: Can't load missing.rpk archive file\nSuported formats are RPK and ZIP.\n- Reason: no such file can be "
         "read\n"},
        {"<ENABLE_RPK comment.zip>", 1, "",
         "Error: Can't load comment.zip archive file\nSuported formats are RPK and ZIP.\n- Reason: no ZIP end record"},
        {"<ENABLE_RPK gfx/red.png>", 1, "",
         "Error: Can't load gfx/red.png archive file\nSuported formats are RPK and ZIP.\n- Reason: the name ends in "
         "none"},
        {"<ENABLE_RPK notes.rpk><CHDIR gfx><CHDIR nowhere>", 1, "", "Error: Can't find path in archive nowhere\n"},
        {"<ENABLE_RPK odd.zip><ENABLE_ERROR_CATCHING><IMG i><STRING e><LOAD_IMG i, gfx/odd.png><GET_ERROR_MESSAGE e>"
         "<C_PRINT_TEXT $e><EXIT>",
         0,
         "\nError: Can't find gfx/odd.png file\n- Reason: the entry gfx/odd.png of odd.zip cannot be read: it is "
         "compressed with method 14 (packs read stored and deflated entries)",
         ""},
        // CHDIR is the disk's again once the pack is closed.
        {"<ENABLE_RPK notes.rpk><CHDIR gfx><DISABLE_RPK><CHDIR gfx><C_PRINT_TEXT moved><CHDIR gfx>", 1, "moved",
         "Error: Can't find path gfx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every script is wrapped between SET_DISPLAY and EXIT. A case that fails partway never
        // reaches the EXIT.
        const runqrl::test::Result r = game.run("<SET_DISPLAY 32, 32, WINDOW>" + c.script + "<EXIT>\n");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // rfind with position 0 matches only at the start, so each expected message is checked as
        // a prefix of standard error.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
}

TEST(PackLoading, TheSpriteExampleTakesItsPicturesFromAPackBesideIt) {
    Game game;
    const fs::path examples(EXAMPLES_DIR);
    // The script is placed in gfx/ and the pack is built beside it there. The run starts from the
    // Game's folder, so the pictures must be found through a pack next to the script.
    fs::copy_file(examples / "sprite.qrl", game.dir / "gfx" / "sprite.qrl");
    const runqrl::test::Result built =
        runqrl::test::run({RUNQRL_PACK_BINARY, "gfx/sprite.rpk", (examples / "sprite_back.png").string(),
                           (examples / "sprite_hero.png").string()},
                          game.dir);
    ASSERT_EQ(built.status, 0) << built.err;
    // No loose pictures anywhere the script could find them.
    const runqrl::test::Result r =
        runqrl::test::run({RUNQRL_BINARY, "--headless", "--console", "gfx/sprite.qrl", "screenshot"}, game.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "saved sprite.png\n");
    EXPECT_TRUE(fs::exists(game.dir / "sprite.png"));
}

TEST(PackBuilder, PacksFoldersAndListsAnyPack) {
    Game game;
    // Runs runqrl-pack with the given arguments, using the Game's folder as working directory.
    const auto pack = [&](std::vector<std::string> args) {
        args.insert(args.begin(), RUNQRL_PACK_BINARY);
        return runqrl::test::run(args, game.dir);
    };
    // One folder and one file. The listing below shows that the folder's files are stored under
    // names relative to it, and the file under its base name.
    ASSERT_EQ(pack({"both.rpk", "assets/data", "blue.png"}).status, 0);
    game.write("list.zip", test::zip_bytes({{"z/a", "12345"}, {"b", "", false}}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The listing shows each entry's content length, right-aligned in 12 columns, then two spaces
    // and the name. "12345" lists as 5 in the ZIP whichever kind of entry holds it.
    const Case cases[] = {
        {{"--list", "both.rpk"},
         0,
         "           8  float.bin\n           4  int.bin\n          24  matrix.bin\n          10  text.txt\n"
         "          77  blue.png\n",
         ""},
        {{"--list", "list.zip"}, 0, "           5  z/a\n           0  b\n", ""},
        {{}, 1, "", "usage: runqrl-pack OUTPUT.rpk FOLDER_OR_FILE...\n       runqrl-pack --list PACK\n"},
        {{"out.rpk", "nothing"}, 1, "", "runqrl-pack: can't read nothing: no such file or folder\n"},
        {{"out.zip", "blue.png"}, 1, "", "runqrl-pack: the pack to write must have a name ending in .rpk: out.zip\n"},
        {{"out.rpk", "blue.png", "blue.png"},
         1,
         "",
         "runqrl-pack: two files would be stored as blue.png (names are found without regard to case)\n"},
        {{"--list", "blue.png"},
         1,
         "",
         "runqrl-pack: can't open the pack blue.png: the name ends in none of .rpk, .zip, .pk3, .pk4\n"},
        {{"--list", "none.zip"}, 1, "", "runqrl-pack: can't open the pack none.zip: no such file can be read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        const runqrl::test::Result r = pack(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // None of the failed runs leaves a partial out.rpk behind.
    EXPECT_FALSE(fs::exists(game.dir / "out.rpk"));
}

}  // namespace
}  // namespace runqrl::pack
