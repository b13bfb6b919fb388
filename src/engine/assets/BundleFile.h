// The bundle container (docs/formats/bundle.md): a header with magic, version, flags and the bundle's
// name, a table of contents of typed entries with their checksums, then the entries' bytes.
//
// BundleWriter builds a bundle file in memory; ReadBundleHeader reads and checks the header and table of
// a bundle held by a ByteSource (a file from a byte offset, or memory). Every offset and size in the
// table is checked against the source before anything is read; a bad bundle throws BundleFormatError.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetData.h"
#include "engine/assets/ByteIO.h"

namespace engine {

inline constexpr char kBundleMagic[4] = {'K', 'B', 'D', 'L'};
inline constexpr uint16_t kBundleVersion = 1;
// A table of contents larger than this is refused before it is read.
inline constexpr uint32_t kMaxBundleHeaderBytes = 64u << 20;

enum BundleFlags : uint16_t {
    kBundleFlagScene = 1,  // a scene bundle: its entries build scenes, nothing is loaded out of it
};

struct BundleEntryInfo {
    std::string name;
    AssetKind kind = AssetKind::Text;
    // Listed entries are the bundle's assets; unlisted ones are included only because a listed asset
    // refers to them (they are loaded through those references).
    bool listed = true;
    uint64_t offset = 0;  // from the start of the data region
    uint64_t size = 0;
    uint32_t crc = 0;
};

struct BundleHeader {
    uint16_t version = kBundleVersion;
    uint16_t flags = 0;
    std::string name;
    std::vector<BundleEntryInfo> entries;
    uint64_t dataStart = 0;  // from the start of the bundle
    uint64_t dataSize = 0;

    bool IsSceneBundle() const { return (flags & kBundleFlagScene) != 0; }
};

// Where a bundle's bytes come from. Offsets are from the start of the bundle (after any prefix).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Exactly `n` bytes at `offset`; BundleFormatError when they are not there.
    virtual std::string Read(uint64_t offset, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::shared_ptr<const std::string> bytes, uint64_t base = 0);
    uint64_t Size() const override;
    std::string Read(uint64_t offset, std::size_t n) override;

private:
    std::shared_ptr<const std::string> _bytes;
    uint64_t _base;
};

class FileSource final : public ByteSource {
public:
    // Opens `path`, the bundle starting `base` bytes into the file; std::runtime_error when the file cannot
    // be opened or is shorter than `base`.
    FileSource(const std::string& path, uint64_t base);
    uint64_t Size() const override { return _size; }
    std::string Read(uint64_t offset, std::size_t n) override;

private:
    std::ifstream _in;
    std::string _path;
    uint64_t _base;
    uint64_t _size;
};

// Reads and checks the header and table of contents.
BundleHeader ReadBundleHeader(ByteSource& source, const std::string& what);
// The CRC-32 of `bytes`.
uint32_t Crc32(std::string_view bytes);

class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName, bool sceneBundle = false)
        : _name(std::move(bundleName)), _scene(sceneBundle) {}

    // Adds an entry; entry names must be unique (std::invalid_argument otherwise). Entries keep the
    // order in which they were added: the first listed entry is the bundle's main asset.
    void Add(std::string name, const AssetData& asset, bool listed = true);
    void AddEncoded(std::string name, AssetKind kind, std::string bytes, bool listed = true);
    bool Has(const std::string& name) const;
    std::size_t EntryCount() const { return _entries.size(); }

    // The bundle file. The same entries in the same order give the same bytes.
    std::string Finish() const;

private:
    struct Entry {
        std::string name;
        AssetKind kind;
        bool listed;
        std::string bytes;
    };
    std::string _name;
    bool _scene;
    std::vector<Entry> _entries;
};

}  // namespace engine
