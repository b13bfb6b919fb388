// Reading and writing version files.
#include "hotfix/HotFixVersion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/core/Debug.h"

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The fields of a line: at most the five an entry has are kept (more are ignored), with their count.
struct Fields {
    std::string_view at[5];
    std::size_t size = 0;
    std::string_view operator[](std::size_t i) const { return at[i]; }
};

Fields Split(std::string_view line) {
    Fields out;
    std::size_t start = 0;
    for (;;) {
        auto comma = line.find(',', start);
        std::string_view field =
            line.substr(start, comma == std::string_view::npos ? line.size() - start : comma - start);
        if (out.size < 5) {
            out.at[out.size] = field;
        }
        ++out.size;
        if (comma == std::string_view::npos) {
            return out;
        }
        start = comma + 1;
    }
}

[[noreturn]] void Fail(std::size_t lineNo, const std::string& message) {
    throw HotFixFormatError("version file, line " + std::to_string(lineNo) + ": " + message);
}

// Sizes and versions are plain decimal digits: no sign, no spaces, no other base, at most 2^31 - 1.
int ParseDecimal(std::string_view field, std::size_t lineNo, const char* what) {
    int64_t v = 0;
    bool plain = !field.empty() && field.size() <= 10;
    for (char c : field) {
        plain = plain && c >= '0' && c <= '9';
        v = plain ? v * 10 + (c - '0') : v;
    }
    if (!plain || v > INT_MAX) {
        Fail(lineNo, std::string(what) +
                         " is not a decimal number from 0 to 2147483647: " + engine::Debug::Quote(field));
    }
    return static_cast<int>(v);
}

bool EqualsNoCase(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

bool ParseBool(std::string_view field, std::size_t lineNo, const char* what) {
    std::string_view s = Trim(field);
    if (EqualsNoCase(s, "true")) {
        return true;
    }
    if (EqualsNoCase(s, "false")) {
        return false;
    }
    Fail(lineNo, std::string(what) + " is neither True nor False: " + engine::Debug::Quote(field));
}

// The bytes a name or digest may have: letters, digits, '.', '_' and '-'.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c) {
        plain[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    }
    return plain;
}();

bool IsDirectoryReference(std::string_view s) {
    return s == "." || s == "..";
}

// A name or digest becomes part of a file name (persistent directory, store address): it must be one
// short plain file name of letters, digits, '.', '_' and '-', and not a directory reference.
void CheckFileNamePart(std::string_view s, std::size_t lineNo, const char* what) {
    if (s.empty() || IsDirectoryReference(s)) {
        Fail(lineNo, std::string(what) + " is empty or a directory reference");
    }
    if (s.size() > HotFixVersion::kMaxNameBytes) {
        Fail(lineNo, std::string(what) + " is longer than " + std::to_string(HotFixVersion::kMaxNameBytes) +
                         " bytes: " + engine::Debug::Quote(s, 64));
    }
    for (unsigned char c : s) {
        if (!kPlain[c]) {
            Fail(lineNo, std::string(what) + " is not a plain file name: " + engine::Debug::Quote(s));
        }
    }
}

// The optional fields after Size (`Local`, `IsMaJia`) of an entry line.
void ReadFlags(std::string_view rest, std::size_t lineNo, HotFixEntry& e) {
    auto fields = Split(rest);
    e.Local = ParseBool(fields[0], lineNo, "Local");
    if (fields.size > 1) {
        e.IsMaJia = Trim(fields[1]) == "1";
    }
}

// An entry line of the usual form, read in one pass: Name and MD5 plain and followed by commas, Size
// plain digits, then the flags. False, with nothing thrown, when the line is anything else; the checks
// field by field then say what is wrong with it.
bool ReadUsualEntry(std::string_view line, std::size_t lineNo, HotFixEntry& e) {
    const char* p = line.data();
    const char* const end = p + line.size();
    auto plainField = [&](std::string_view& out) {
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (comma == nullptr) {
            return false;
        }
        const auto n = static_cast<std::size_t>(comma - p);
        if (n == 0 || n > HotFixVersion::kMaxNameBytes || IsDirectoryReference({p, n})) {
            return false;
        }
        // Every byte is looked at without a branch per byte: names are mostly as long as a digest.
        bool plain = true;
        for (std::size_t i = 0; i < n; ++i) {
            plain &= kPlain[static_cast<unsigned char>(p[i])];
        }
        if (!plain) {
            return false;
        }
        out = {p, n};
        p = comma + 1;
        return true;
    };
    if (!plainField(e.Name) || !plainField(e.MD5)) {
        return false;
    }
    const char* digits = p;
    int64_t size = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 10) {
        size = size * 10 + (*p - '0');
        ++p;
    }
    if (p == digits || size > INT_MAX || (p < end && *p != ',')) {
        return false;
    }
    e.Size = static_cast<int>(size);
    if (p < end) {
        ReadFlags({p + 1, static_cast<std::size_t>(end - p - 1)}, lineNo, e);
    }
    return true;
}

}  // namespace

namespace {

constexpr std::uint64_t kPositionMask = 0xffffffffull;

std::uint64_t SlotValue(std::uint64_t hash, std::size_t position) {
    return (hash & ~kPositionMask) | static_cast<std::uint64_t>(position + 1);
}

}  // namespace

HotFixVersion::FileMap::FileMap(const FileMap& other) {
    Reserve(other.Count());
    for (const auto& e : other) {
        Add(e);
    }
}

HotFixVersion::FileMap& HotFixVersion::FileMap::operator=(const FileMap& other) {
    if (this != &other) {
        FileMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

HotFixVersion::FileMap::FileMap(FileMap&& other) noexcept {
    *this = std::move(other);
}

HotFixVersion::FileMap& HotFixVersion::FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        // The other map is left empty, and without the free end of a block it no longer owns.
        _files = std::exchange(other._files, {});
        _slots = std::exchange(other._slots, {});
        _blocks = std::exchange(other._blocks, {});
        _free = std::exchange(other._free, nullptr);
        _freeBytes = std::exchange(other._freeBytes, 0);
    }
    return *this;
}

std::uint64_t HotFixVersion::FileMap::HashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

void HotFixVersion::FileMap::Prefetch(std::uint64_t hash) const {
    if (!_slots.empty()) {
        __builtin_prefetch(&_slots[static_cast<std::size_t>(hash) & (_slots.size() - 1)]);
    }
}

std::size_t HotFixVersion::FileMap::Slot(std::string_view name, std::uint64_t hash) const {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (;;) {
        const std::uint64_t v = _slots[i];
        if (v == 0 || ((v & ~kPositionMask) == (hash & ~kPositionMask) &&
                       _files[(v & kPositionMask) - 1].Name == name)) {
            return i;
        }
        i = (i + 1) & mask;
    }
}

void HotFixVersion::FileMap::Grow(std::size_t slots) {
    std::size_t size = 16;
    while (size < slots) {
        size *= 2;
    }
    _slots.assign(size, 0);
    for (std::size_t k = 0; k < _files.size(); ++k) {
        const std::uint64_t hash = HashOf(_files[k].Name);
        _slots[Slot(_files[k].Name, hash)] = SlotValue(hash, k);
    }
}

void HotFixVersion::FileMap::Reserve(std::size_t count) {
    _files.reserve(count);
    if (_slots.size() < count * 2) {
        Grow(count * 2);
    }
}

std::string_view HotFixVersion::FileMap::Keep(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    if (_freeBytes < bytes.size()) {
        // Blocks of 64 KiB hold the names and digests of about a thousand entries each.
        const std::size_t size = std::max<std::size_t>(std::size_t{64} << 10, bytes.size());
        _blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        _free = _blocks.back().get();
        _freeBytes = size;
    }
    char* at = _free;
    std::memcpy(at, bytes.data(), bytes.size());
    _free += bytes.size();
    _freeBytes -= bytes.size();
    return {at, bytes.size()};
}

bool HotFixVersion::FileMap::Add(const HotFixFile& file) {
    return Add(HotFixEntry{file.Name, file.MD5, file.Size, file.Local, file.IsMaJia});
}

bool HotFixVersion::FileMap::Add(const HotFixEntry& entry) {
    return Insert(entry, HashOf(entry.Name), true);
}

bool HotFixVersion::FileMap::Insert(const HotFixEntry& entry, std::uint64_t hash, bool keep) {
    if (_slots.size() < (_files.size() + 1) * 2) {
        Grow((_files.size() + 1) * 2);
    }
    const std::size_t slot = Slot(entry.Name, hash);
    if (_slots[slot] != 0) {
        return false;
    }
    _files.push_back(entry);
    if (keep) {
        _files.back().Name = Keep(entry.Name);
        _files.back().MD5 = Keep(entry.MD5);
    }
    _slots[slot] = SlotValue(hash, _files.size() - 1);
    return true;
}

const HotFixEntry* HotFixVersion::FileMap::Find(std::string_view name) const {
    if (_slots.empty()) {
        return nullptr;
    }
    const std::uint64_t v = _slots[Slot(name, HashOf(name))];
    return v == 0 ? nullptr : &_files[(v & kPositionMask) - 1];
}

HotFixVersion HotFixVersion::Read(std::string_view text) {
    HotFixVersion v;
    if (text.empty()) {
        return v;
    }
    // The entries' names and digests are copied into the list's storage as they are read: blocks that the
    // allocator reuses, rather than one copy of the whole text that goes back to the system when freed.
    // One line per entry: the index is made large enough once, up to a bound (a text of blank lines
    // must not reserve memory for entries it does not have; larger lists grow as they are read).
    constexpr std::size_t kMaxReserved = std::size_t{1} << 17;
    std::size_t lines = 0;
    for (const char* at = text.data(); lines < kMaxReserved;) {
        at = static_cast<const char*>(
            std::memchr(at, '\n', static_cast<std::size_t>(text.data() + text.size() - at)));
        if (at == nullptr) {
            break;
        }
        ++lines;
        ++at;
    }
    v.ResFileByName.Reserve(lines);
    // Entries wait a few lines before they enter the index: the slot each one goes to is fetched from
    // memory meanwhile, instead of every insertion waiting for a slot of a table of megabytes.
    constexpr std::size_t kAhead = 16;
    struct Parsed {
        HotFixEntry entry;
        std::uint64_t hash = 0;
    };
    std::array<Parsed, kAhead> ahead;
    std::size_t aheadFirst = 0;
    std::size_t aheadCount = 0;
    auto addOldest = [&] {
        const Parsed& p = ahead[aheadFirst];
        v.ResFileByName.Insert(p.entry, p.hash, true);
        aheadFirst = (aheadFirst + 1) % kAhead;
        --aheadCount;
    };
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto lf = text.find('\n', start);
        std::string_view line =
            text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        start = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
        ++lineNo;
        // Files edited on another system end their lines in CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (lineNo == 1) {
            auto fields = Split(line);
            if (fields.size < 2) {
                Fail(lineNo, "expected ResVersion,IsResFull");
            }
            v.ResVersion = ParseDecimal(fields[0], lineNo, "ResVersion");
            v.IsResFull = ParseBool(fields[1], lineNo, "IsResFull");
            continue;
        }
        if (line.empty()) {
            continue;
        }
        HotFixEntry e;
        if (!ReadUsualEntry(line, lineNo, e)) {
            auto fields = Split(line);
            if (fields.size < 3) {
                Fail(lineNo, "expected Name,MD5,Size[,Local[,IsMaJia]]");
            }
            CheckFileNamePart(fields[0], lineNo, "Name");
            CheckFileNamePart(fields[1], lineNo, "MD5");
            e = HotFixEntry{fields[0], fields[1], ParseDecimal(fields[2], lineNo, "Size")};
            if (fields.size > 3) {
                ReadFlags(line.substr(static_cast<std::size_t>(fields[3].data() - line.data())), lineNo, e);
            }
        }
        if (aheadCount == kAhead) {
            addOldest();
        }
        Parsed& p = ahead[(aheadFirst + aheadCount) % kAhead];
        p.hash = FileMap::HashOf(e.Name);
        v.ResFileByName.Prefetch(p.hash);
        p.entry = e;
        ++aheadCount;
    }
    while (aheadCount > 0) {
        addOldest();
    }
    return v;
}

std::string HotFixVersion::Write() const {
    std::string out = std::to_string(ResVersion) + "," + (IsResFull ? "True" : "False") + "\n";
    for (const auto& f : ResFileByName) {
        f.AppendLine(out);
    }
    return out;
}
