// The bundle container: writing, and reading with every size checked.
#include "engine/assets/BundleFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace engine {

// Writes a bundle into one string, and reads back its header and table of contents, refusing one
// whose sizes or checksum do not add up. BundleWriter collects encoded entries, and Finish lays
// them out as header, table, header checksum and data. ReadBundleHeader goes the other way over a
// ByteSource, which hides whether the bytes sit in memory or in a file and shifts offsets by its
// base. It parses names and ranges only once the header checksum matches. Entry data is not read
// there; only its range is checked.
uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    // zlib takes 32-bit lengths: feed large inputs in pieces.
    while (left > 0) {
        // The running checksum goes back in with each piece, so the result equals a single pass:
        // 2.5 GiB is fed as 1, 1 and 0.5 GiB. Empty input skips the loop and gives 0.
        uInt n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

MemorySource::MemorySource(std::shared_ptr<const std::string> bytes, uint64_t base)
    : _bytes(std::move(bytes)), _base(base) {
    // Tests the member, since the parameter has been moved from. A base equal to the size is
    // accepted and leaves an empty source; a larger one would make the subtraction in Size wrap
    // round.
    if (!_bytes || _base > _bytes->size()) {
        throw BundleFormatError("the data is shorter than the byte offset " + std::to_string(base));
    }
}

uint64_t MemorySource::Size() const {
    return _bytes->size() - _base;
}

std::string MemorySource::Read(uint64_t offset, std::size_t n) {
    // Subtracts instead of adding, so a huge `n` cannot wrap the sum. With 100 bytes, offset 90
    // and n 20, 20 > 10 throws. The first test keeps the subtraction from wrapping.
    if (offset > Size() || n > Size() - offset) {
        throw BundleFormatError("truncated: " + std::to_string(n) + " bytes wanted at " +
                                std::to_string(offset) + " of " + std::to_string(Size()));
    }
    return _bytes->substr(static_cast<std::size_t>(_base + offset), n);
}

FileSource::FileSource(const std::string& path, uint64_t base) : _path(path), _base(base) {
    _in.open(path, std::ios::binary);
    if (!_in) {
        throw std::runtime_error("cannot open " + path);
    }
    _in.seekg(0, std::ios::end);
    auto end = static_cast<uint64_t>(_in.tellg());
    if (base > end) {
        throw BundleFormatError(path + " is shorter than the byte offset " + std::to_string(base));
    }
    // Measured once, at opening; a file that shrinks afterwards is caught by the byte count in
    // Read.
    _size = end - base;
}

std::string FileSource::Read(uint64_t offset, std::size_t n) {
    if (offset > _size || n > _size - offset) {
        throw BundleFormatError("truncated: " + std::to_string(n) + " bytes wanted at " +
                                std::to_string(offset) + " of " + std::to_string(_size));
    }
    std::string out(n, '\0');
    // A short read leaves the stream in a failed state, in which seekg would not move it, so the
    // state is cleared before each seek.
    _in.clear();
    _in.seekg(static_cast<std::streamoff>(_base + offset));
    _in.read(out.data(), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(_in.gcount()) != n) {
        throw BundleFormatError("cannot read " + _path + " (it changed while open?)");
    }
    return out;
}

namespace {
constexpr std::size_t kFixedHeader = 12;  // magic, version, flags, header size
// The least an entry can take: name length, kind, flags, offset, size and checksum, 26 bytes with
// an empty name. Count uses it to refuse an impossible number of entries before `entries` is
// reserved.
constexpr std::size_t kMinEntryBytes = 4 + 1 + 1 + 8 + 8 + 4;
}  // namespace

BundleHeader ReadBundleHeader(ByteSource& source, const std::string& what) {
    if (source.Size() < kFixedHeader) {
        throw BundleFormatError(what + ": not a bundle (only " + std::to_string(source.Size()) + " bytes)");
    }
    std::string fixed = source.Read(0, kFixedHeader);
    if (std::memcmp(fixed.data(), kBundleMagic, 4) != 0) {
        throw BundleFormatError(what + ": not a bundle (wrong magic)");
    }
    ByteReader fr(fixed, what);
    fr.Raw(4);
    BundleHeader h;
    h.version = fr.U16();
    if (h.version != kBundleVersion) {
        throw BundleFormatError(what + ": bundle format version " + std::to_string(h.version) +
                                " (this build reads version " + std::to_string(kBundleVersion) + ")");
    }
    h.flags = fr.U16();
    uint32_t headerSize = fr.U32();
    // 12 fixed bytes, 4 for the name length, 4 for the entry count, 8 for the data size and 4 for
    // the checksum make 32, the header of an empty, unnamed bundle. Testing before the read keeps
    // a false size from causing a large allocation, and keeps `headerSize - 4` and `source.Size()
    // - h.dataStart` from wrapping.
    if (headerSize < kFixedHeader + 4 + 4 + 8 + 4 || headerSize > kMaxBundleHeaderBytes ||
        headerSize > source.Size()) {
        throw BundleFormatError(what + ": header size " + std::to_string(headerSize) + " does not fit the " +
                                std::to_string(source.Size()) + " bytes of the bundle");
    }
    std::string header = source.Read(0, headerSize);
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        // The checksum is the last four header bytes, lowest first. Going through uint8_t stops a
        // negative char from filling the upper bits.
        stored |= static_cast<uint32_t>(static_cast<uint8_t>(header[headerSize - 4 + i])) << (8 * i);
    }
    if (Crc32(std::string_view(header).substr(0, headerSize - 4)) != stored) {
        throw BundleFormatError(what + ": the table of contents is corrupted (checksum mismatch)");
    }
    // Leaves the checksum out, so ExpectEnd passes only when the data size is the last field
    // before it.
    ByteReader r(std::string_view(header).substr(0, headerSize - 4), what + " table of contents");
    r.Raw(kFixedHeader);
    h.name = r.String();
    uint32_t n = r.Count(kMinEntryBytes);
    h.entries.reserve(n);
    std::unordered_set<std::string> names;
    for (uint32_t i = 0; i < n; ++i) {
        BundleEntryInfo e;
        e.name = r.String();
        uint8_t kind = r.U8();
        // Checked on the raw byte, so that the cast below yields only kinds this code knows.
        if (!IsKnownAssetKind(kind)) {
            r.Fail("entry '" + e.name + "' has the unknown kind " + std::to_string(kind));
        }
        e.kind = static_cast<AssetKind>(kind);
        uint8_t flags = r.U8();
        if (flags > 1) {
            r.Fail("entry '" + e.name + "' has unknown flags");
        }
        e.listed = (flags & 1) != 0;
        e.offset = r.U64();
        e.size = r.U64();
        e.crc = r.U32();
        if (e.name.empty() || !names.insert(e.name).second) {
            r.Fail("an entry name is empty or repeated: '" + e.name + "'");
        }
        h.entries.push_back(std::move(e));
    }
    h.dataSize = r.U64();
    r.ExpectEnd();
    h.dataStart = headerSize;
    if (h.dataSize > source.Size() - h.dataStart) {
        throw BundleFormatError(what + ": truncated (" + std::to_string(source.Size() - h.dataStart) +
                                " bytes of data, the table announces " + std::to_string(h.dataSize) + ")");
    }
    for (const auto& e : h.entries) {
        // Same subtraction form as in the sources. An empty entry at the very end of the data
        // passes.
        if (e.offset > h.dataSize || e.size > h.dataSize - e.offset) {
            throw BundleFormatError(what + ": entry '" + e.name + "' lies outside the data");
        }
    }
    return h;
}

void BundleWriter::Add(std::string name, const AssetData& asset, bool listed) {
    // The asset is encoded before AddEncoded looks at the name, so a repeated name is refused only
    // after that work.
    AddEncoded(std::move(name), asset.kind, EncodeAsset(asset), listed);
}

void BundleWriter::AddEncoded(std::string name, AssetKind kind, std::string bytes, bool listed) {
    if (name.empty() || Has(name)) {
        throw std::invalid_argument("bundle " + _name + ": the entry name '" + name +
                                    "' is empty or used twice");
    }
    _entries.push_back({std::move(name), kind, listed, std::move(bytes)});
}

bool BundleWriter::Has(const std::string& name) const {
    return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.name == name; });
}

// Entry offsets count from the start of the data: entries of 5 and 3 bytes get offsets 0 and 5,
// and the data size is 8. The writer is left unchanged, so more entries can be added and Finish
// called again.
std::string BundleWriter::Finish() const {
    ByteWriter w;
    w.Raw(std::string_view(kBundleMagic, 4));
    w.U16(kBundleVersion);
    w.U16(_scene ? kBundleFlagScene : 0);
    std::size_t sizeAt = w.Size();
    // Placeholder, because the header size is known only once the table is written.
    w.U32(0);
    w.String(_name);
    w.U32(static_cast<uint32_t>(_entries.size()));
    uint64_t offset = 0;
    for (const auto& e : _entries) {
        w.String(e.name);
        w.U8(static_cast<uint8_t>(e.kind));
        w.U8(e.listed ? 1 : 0);
        w.U64(offset);
        w.U64(e.bytes.size());
        w.U32(Crc32(e.bytes));
        offset += e.bytes.size();
    }
    w.U64(offset);
    // The 4 added bytes are the checksum that follows. It covers the patched size, so the patch
    // has to come first.
    w.PatchU32(sizeAt, static_cast<uint32_t>(w.Size() + 4));
    w.U32(Crc32(w.Bytes()));
    std::string out = w.Take();
    out.reserve(out.size() + offset);
    // Must run in the same order as the table loop, or the offsets would point at other entries'
    // bytes.
    for (const auto& e : _entries) {
        out.append(e.bytes);
    }
    return out;
}

}  // namespace engine
