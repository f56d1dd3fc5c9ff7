// The pack formats and the file layer on packs made at test time: what a
// directory reader keeps of good and hostile packs, how entries read, and
// how names are found.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "tests/pack/pack_support.h"

namespace runqrl::pack {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

// One temporary folder per test process, named by its process id and created on first use by the
// static's initializer. Every test writes its packs here, and later writes under the same name
// replace earlier ones.
const fs::path& folder() {
    static const fs::path p = [] {
        fs::path f = fs::temp_directory_path() / ("qrl_pack_" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return p;
}

class RemoveFolder : public ::testing::Environment {
    void TearDown() override { fs::remove_all(folder()); }
};
// Google Test takes ownership of the environment and runs its TearDown once after all tests,
// removing the folder. The pointer is kept only so that registration happens during static
// initialization.
const auto* const remove_folder = ::testing::AddGlobalTestEnvironment(new RemoveFolder);

std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// Lists the entry names of the first pack only. The at(0) call throws if no pack was added, so
// callers use it only after a successful open.
std::vector<std::string> names(const PackState& s) {
    std::vector<std::string> out;
    for (const Entry& e : s.PACKList.at(0)->entries) out.push_back(e.name);
    return out;
}

// The buffer is sized from the file's reported size and then shrunk to what RPACK_FileRead
// actually returned, so a short read shows up as a shorter string instead of trailing zero bytes.
std::string read_all(RPACK_File& f) {
    std::string out(static_cast<size_t>(f.size), '\0');
    out.resize(RPACK_FileRead(out.data(), 1, out.size(), f));
    return out;
}

// A 10,000-character name. An RPK stops listing entries at it, and a ZIP is refused with a message
// giving its length.
const std::string kLong(10000, 'n');

TEST(PackDirectory, WhatEachFormatKeepsOfGoodAndHostilePacks) {
    const auto rpk = [](std::vector<std::pair<std::string, std::string>> e) { return test::rpk_bytes(e); };
    const std::string good_rpk = rpk({{"a", "one"}, {"dir/b", "two"}});
    test::ZipLayout at;
    // A directory entry, a stored entry and a deflated one. The layout receives the offsets of
    // each central record and of the end record, which the hostile cases patch.
    const std::string good_zip =
        test::zip_bytes({{"gfx/", "", false}, {"a.txt", "stored", false}, {"b.txt", "deflated text"}}, &at);
    // Each hostile ZIP differs from the good one in a single 32-bit field. In the ZIP format, end
    // record +16 is the central directory's offset, central record +42 is the local header's
    // offset, and central record +24 is the uncompressed size.
    auto patched = [&](size_t where, uint32_t value) {
        std::string z = good_zip;
        test::set32(z, where, value);
        return z;
    };
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        std::vector<std::string> entries;  // what opens; empty with `refused` set when nothing does
        const char* refused = "";
    };
    // An RPK keeps every entry before the first bad one, so a pack cut inside its last entry still
    // lists "a". A ZIP with any bad field is refused as a whole, with the given text in its error.
    const Case cases[] = {
        {"RPK", "p.rpk", good_rpk, {"a", "dir/b"}},
        {"RPK whose last entry is cut short", "p.rpk", good_rpk.substr(0, good_rpk.size() - 3), {"a"}},
        {"RPK with a negative size", "p.rpk", rpk({{"a", "one"}}) + "[[NEW_ENTRY:b:-5]\nxx\n", {"a"}},
        {"RPK with a size past any file", "p.rpk", rpk({{"a", "one"}}) + "[[NEW_ENTRY:b:99999999999]\nxx\n", {"a"}},
        {"RPK with a name of 10,000 characters", "p.rpk", rpk({{"a", "one"}, {kLong, "x"}, {"c", "three"}}), {"a"}},
        {"RPK cut inside a header", "p.rpk", rpk({{"a", "one"}}) + "[[NEW_ENTRY:b:12", {"a"}},
        {"RPK of other bytes", "p.rpk", "just some text\n", {}},
        {"empty RPK", "p.rpk", "", {}},
        {"ZIP", "p.zip", good_zip, {"gfx/", "a.txt", "b.txt"}},
        {"ZIP under a .PK3 name", "DATA.PK3", good_zip, {"gfx/", "a.txt", "b.txt"}},
        {"ZIP with a comment", "p.zip", test::zip_bytes({{"a", "x"}}, nullptr, "note"), {}, "not a ZIP archive"},
        {"ZIP cut short", "p.zip", good_zip.substr(0, good_zip.size() - 10), {}, "not a ZIP archive"},
        {"ZIP whose directory lies past the file", "p.zip", patched(at.end + 16, 0x7FFFFFF0), {}, "outside the file"},
        {"ZIP whose entry lies past the file",
         "p.zip",
         patched(at.central[1] + 42, 0x7FFFFFF0),
         {},
         "outside the file"},
        {"ZIP with a negative size", "p.zip", patched(at.central[2] + 24, 0xFFFFFFF0), {}, "outside the file"},
        {"ZIP with a name of 10,000 characters", "p.zip", test::zip_bytes({{kLong, "x"}}), {}, "a name of 10000 bytes"},
        {"a name of neither format", "p.tar", good_rpk, {}, "none of .rpk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackState s;
        const bool opened = RPACK_AddPack(s, write(c.file, c.bytes));
        // The refused text is empty exactly for the cases expected to open, so the expected result
        // of the open is read from it.
        EXPECT_EQ(opened, *c.refused == 0) << s.last_error;
        if (opened) {
            EXPECT_EQ(names(s), c.entries);
        } else {
            EXPECT_NE(s.last_error.find(c.refused), std::string::npos) << s.last_error;
        }
    }
    PackState s;
    // RPACK_AddPackEx tries each listed folder in turn. When none holds the name, it fails with
    // this message.
    EXPECT_FALSE(RPACK_AddPackEx(s, "absent.rpk", {folder().string(), ""}));
    EXPECT_EQ(s.last_error, "no such file can be read");
    write("found.zip", good_zip);
    // found.zip is missing from the first folder but present in the second, so the search must
    // continue past the first miss.
    EXPECT_TRUE(RPACK_AddPackEx(s, "found.zip", {"/nowhere", folder().string()})) << s.last_error;
}

// Raw deflate data inflating to `size` zero bytes, made a piece at a time.
std::string deflated_zeros(size_t size) {
    // Raw deflate: the negative window bits tell zlib to write no header, as ZIP entries require.
    // Level 1 keeps a gigabyte of zeros quick to compress.
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::string out;
    unsigned char buf[1 << 16];
    // Feeds at most 1 MiB of zeros per pass, so 1 GiB takes 1024 passes without a gigabyte of
    // input in memory. Z_FINISH goes only with the last piece.
    for (size_t left = size;;) {
        const size_t now = std::min(left, zeros.size());
        left -= now;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(now);
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

TEST(PackEntries, ZipEntriesReadStoredOrInflatedAndNothingElse) {
    test::ZipLayout at;
    const std::string text = "a line of text, a line of text, a line of text\n";
    // The bomb's data inflates to 1 GB; it says 1 KB.
    std::string zip = test::zip_bytes({{"stored", text, false},
                                       {"deflated", text},
                                       {"other", text, false},
                                       {"bomb", "", true, deflated_zeros(size_t{1} << 30), 1024},
                                       {"short", text, true, "", 4096},
                                       {"huge", text, true, "", 0x7FFFFFFF}},
                                      &at);
    // Offset 10 of a central record is the compression method field. It is patched only in the
    // central record of the third entry, "other".
    zip[at.central[2] + 10] = 12;  // bzip2
    PackState s;
    ASSERT_TRUE(RPACK_AddPack(s, write("entries.zip", zip))) << s.last_error;
    const std::pair<const char*, const char*> cases[] = {
        {"stored", ""},
        {"deflated", ""},
        {"other", "compressed with method 12"},
        {"bomb", "inflates to more than its declared 1024 bytes"},
        {"short", "inflates to fewer than its declared 4096 bytes"},
        {"huge", "inflates to fewer than its declared 2147483647 bytes"},
    };
    // Each entry is opened by name. Readable entries must be held in memory and read back the
    // original text; the rest must return null and leave the listed problem in last_error.
    for (const auto& [name, problem] : cases) {
        SCOPED_TRACE(name);
        FilePtr f = RPACK_FileOpen(s, name, "");
        if (*problem == 0) {
            ASSERT_NE(f, nullptr) << s.last_error;
            EXPECT_TRUE(f->in_memory());
            // Stored and deflated entries give back identical text.
            EXPECT_EQ(read_all(*f), text);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_NE(s.last_error.find(problem), std::string::npos) << s.last_error;
        }
    }
}

TEST(PackFiles, NamesAreFoundFromThePackDirectoryIgnoringCase) {
    PackState s;
    ASSERT_TRUE(RPACK_AddPack(
        s, write("names.rpk", test::rpk_bytes({{"gfx/a.png", "A"}, {"gfx/deep/b.png", "B"}, {"top.txt", "T"}}))));
    const std::string disk = write("disk.txt", "from the disk");
    struct Case {
        const char* chdir;  // nullptr: stay
        bool chdir_ok;
        const char* name;
        const char* content;  // "" when nothing opens
    };
    const Case cases[] = {
        {nullptr, true, "gfx/a.png", "A"},
        {nullptr, true, "GFX/A.PNG", "A"},
        {"gfx", true, "a.png", "A"},
        {nullptr, true, "~/gfx/a.png", "A"},
        {nullptr, true, "~/top.txt", "T"},
        {nullptr, true, "top.txt", "from the disk"},  // gfx/top.txt is not in the pack
        {"deep", true, "B.png", "B"},
        {"..", true, "a.png", "A"},
        {"../..", false, "a.png", "A"},  // one step too far: nothing changes
        {"nowhere", false, "a.png", "A"},
        {"~/", true, "top.txt", "T"},
        {"..", false, "top.txt", "T"},  // nothing above the root
        {"~/gfx/deep", true, "b.png", "B"},
        {"~/GFX", true, "deep/b.png", "B"},
    };
    // The current pack folder carries over from case to case. For example, "deep" is entered from
    // gfx, giving gfx/deep, and ".." then returns to gfx. From gfx, "../.." would go above the
    // root, so it fails and gfx stays current.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chdir ? c.chdir : "-") + " " + c.name);
        if (c.chdir != nullptr) {
            EXPECT_EQ(RPACK_Chdir(s, c.chdir), c.chdir_ok);
        }
        // The second argument is the disk path used when the name is not in the pack. This is how
        // "top.txt" opens disk.txt while gfx is current.
        FilePtr f = RPACK_FileOpen(s, c.name, disk);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_all(*f), c.content);
    }
    // Neither the pack nor the disk.
    EXPECT_EQ(RPACK_FileOpen(s, "none.png", (folder() / "none.png").string()), nullptr);
    // With the pack disabled, even a name starting with "~/" opens the disk path.
    s.RPACK_Enabled = 0;
    FilePtr off = RPACK_FileOpen(s, "~/top.txt", disk);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(read_all(*off), "from the disk");
}

TEST(PackFiles, SeeksLinesAndCharactersStayInsideTheContent) {
    PackState s;
    // The content is 13 bytes: "one\r\n" is 5, "two\n" is 4 and "last" is 4.
    ASSERT_TRUE(RPACK_AddPack(s, write("lines.rpk", test::rpk_bytes({{"t", "one\r\ntwo\nlast"}}))));
    FilePtr f = RPACK_FileOpen(s, "t", "");
    ASSERT_NE(f, nullptr);
    // The \r\n pair comes back as a single \n. A limit of 3 gives at most two characters, "tw".
    EXPECT_EQ(RPACK_FileGetString(100, *f), "one\n");
    EXPECT_EQ(RPACK_FileGetString(3, *f), "tw");
    // The last line has no newline: it is not a line.
    EXPECT_EQ(RPACK_FileGetString(100, *f), std::nullopt);
    EXPECT_TRUE(RPACK_EndOfFile(*f));
    EXPECT_EQ(RPACK_FileGetChar(*f), -1);

    ASSERT_EQ(RPACK_FileSeek(*f, 5, 0), 0);
    const struct {
        int64_t offset;
        int whence;
        int result;
        int64_t position;
    } seeks[] = {{14, 0, -1, 5}, {-6, 1, -1, 5}, {2, 1, 0, 7},   {-4, 2, 0, 9},
                 {0, 2, 0, 13},  {1, 2, -1, 13}, {0, 7, -1, 13}, {INT64_MAX, 1, -1, 13}};
    for (const auto& k : seeks) {
        EXPECT_EQ(RPACK_FileSeek(*f, k.offset, k.whence), k.result) << k.offset << " " << k.whence;
        EXPECT_EQ(RPACK_FileTell(f.get()), k.position);
    }
    char c = 0;
    EXPECT_EQ(RPACK_FileRead(&c, 1, 1, *f), 0u);
    RPACK_FileSeek(*f, 0, 0);
    char pairs[8];
    // Whole items only: 13 bytes are six items of two.
    EXPECT_EQ(RPACK_FileRead(pairs, 2, 4, *f), 4u);
    EXPECT_EQ(RPACK_FileRead(pairs, 2, 4, *f), 2u);
    // A null file reports position -1 and size 0.
    EXPECT_EQ(RPACK_FileTell(nullptr), -1);
    EXPECT_EQ(RPACK_FileSize(nullptr), 0);
}

TEST(PackFiles, StreamsShowTheirWindowAndOutliveThePack) {
    // One byte under the limit is held in memory; at the limit the entry is
    // read from a file of its own, even after the pack is closed.
    std::string big(static_cast<size_t>(kRpkInMemoryLimit), 'b');
    // The marker sits 5 bytes into the window opened at 12340 below, so the window reads
    // "bbbbbXbbbb".
    big[12345] = 'X';
    // One byte shorter than the limit, so this entry is held in memory.
    const std::string small = big.substr(1);
    PackState s;
    ASSERT_TRUE(RPACK_AddPack(s, write("big.rpk", test::rpk_bytes({{"small", small}, {"big", big}})))) << s.last_error;
    FilePtr in_memory = RPACK_FileOpen(s, "small", "");
    FilePtr from_file = RPACK_FileOpen(s, "big", "");
    ASSERT_NE(in_memory, nullptr);
    ASSERT_NE(from_file, nullptr);
    EXPECT_TRUE(in_memory->in_memory());
    EXPECT_FALSE(from_file->in_memory());
    // The big entry has a file handle of its own, not the pack's, which is why it can still be
    // read after RPACK_CloseAllPacks.
    EXPECT_NE(from_file->file, s.PACKList[0]->file);
    RPACK_CloseAllPacks(s);

    // The stream takes ownership of the file and exposes only the 10 bytes from 12340, so sizes
    // and seeks are measured within the window.
    SDL_RWops* rw = RPACK_RWFromFileOffset(std::move(from_file), 12340, 10);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->type, kStreamType);
    EXPECT_EQ(SDL_RWsize(rw), 10);
    char buf[16] = {};
    EXPECT_EQ(SDL_RWread(rw, buf, 1, sizeof buf), 10u);
    EXPECT_EQ(std::string(buf, 10), "bbbbbXbbbb");
    EXPECT_EQ(SDL_RWseek(rw, 11, RW_SEEK_SET), -1);
    // Seeking to 11 fails in a 10-byte window. Three back from the end gives position 7.
    EXPECT_EQ(SDL_RWseek(rw, -3, RW_SEEK_END), 7);
    EXPECT_EQ(SDL_RWread(rw, buf, 2, 2), 1u);  // three bytes left: one whole item of two
    // Pack streams are read-only, so a write stores nothing.
    EXPECT_EQ(SDL_RWwrite(rw, buf, 1, 1), 0u);
    EXPECT_EQ(SDL_RWclose(rw), 0);

    // A stream of another kind is not closed by a pack stream's close.
    SDL_RWops* mem = SDL_RWFromConstMem(buf, 4);
    SDL_RWops* ours = RPACK_RWFromFile(std::move(in_memory));
    ASSERT_NE(ours, nullptr);
    // Calling our close on a stream of another type returns -1 and leaves that stream open, so it
    // is still closed with its own close afterwards.
    EXPECT_EQ(ours->close(mem), -1);
    SDL_RWclose(mem);
    SDL_RWclose(ours);
    // A window of 2 bytes from offset 3 ends at 5, past the 4-byte file, so no stream is made.
    EXPECT_EQ(RPACK_RWFromFileOffset(RPACK_FileOpenDisk(write("four", "1234")), 3, 2), nullptr);
}

}  // namespace
}  // namespace runqrl::pack
