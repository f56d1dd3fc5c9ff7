// The text mesh file: the byte sources the reader takes, the reader and the
// writer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "mesh/mesh.h"

namespace runqrl::mesh {

// Where the reader's bytes come from: a file, a buffer, or later a stream of
// an enabled pack.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buf; fewer only at the end of the data or on a read error.
    virtual std::size_t read(char* buf, std::size_t n) = 0;
    // How many bytes the source holds; reading stops there.
    virtual std::size_t size() const = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const char*>(data)), size_(size) {}
    std::size_t read(char* buf, std::size_t n) override;
    std::size_t size() const override { return size_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FileSource : public ByteSource {
public:
    // Null when the file does not open as a regular file.
    static std::unique_ptr<FileSource> open(const std::string& path);
    ~FileSource() override;
    std::size_t read(char* buf, std::size_t n) override;
    std::size_t size() const override { return size_; }

private:
    FileSource(std::FILE* f, std::size_t size) : f_(f), size_(size) {}
    std::FILE* f_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The longest keyword or parameter a tag may hold.
constexpr std::size_t kMaxToken = 512;

// Reads a whole text mesh; null with the error slot set. Warnings go to
// lib.warnings. Never allocates more than the source's bytes could fill.
MeshPtr MSC_LoadTextMesh(MscLibrary& lib, ByteSource& source);
// Opens the file and reads it; "file not found" when it does not open.
MeshPtr MSC_LoadTextMesh(MscLibrary& lib, const std::string& path);

// Writes the mesh as a text mesh file: 1, or 0 with the error slot set
// (what was written before a write error stays).
int MSC_SaveTextMesh(MscLibrary& lib, const MscMesh& m, const std::string& path);
// The same text, into a stream that is left open.
int MSC_SaveTextMesh(MscLibrary& lib, const MscMesh& m, std::FILE* out);

}  // namespace runqrl::mesh
