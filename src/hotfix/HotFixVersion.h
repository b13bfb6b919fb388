// A read version file: the resource version, whether the list is complete, and its entries by name.
//
// The text (UTF-8, lines separated by line feeds, values by commas, no quoting): the first line is
// `ResVersion`,`IsResFull` ("True"/"False", any case); every further non-empty line is
// `Name`,`MD5`,`Size`[,`Local`[,`IsMaJia`]]. For a name listed twice the first line counts; an empty
// text is version 0, incomplete, no files. The file comes from the resource store, so it is refused with
// HotFixFormatError when a line does not parse, a version or size is not plain decimal digits (no sign,
// no spaces) up to 2^31 - 1, or a name or digest is not a plain file name of at most kMaxNameBytes
// letters, digits, '.', '_' and '-' (nothing that could leave the data directory or reach a log raw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hotfix/HotFixEntry.h"
#include "hotfix/HotFixFile.h"

class HotFixFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HotFixVersion {
public:
    // A dictionary from `Name` to entry that keeps the order in which entries were added (the file's
    // order), which is the order comparisons and rewritten version texts follow. The names and digests
    // live in blocks of the map's own storage, so that an entry costs no allocation of its own.
    class FileMap {
    public:
        using const_iterator = std::vector<HotFixEntry>::const_iterator;

        FileMap() = default;
        FileMap(const FileMap& other);
        FileMap& operator=(const FileMap& other);
        FileMap(FileMap&& other) noexcept;
        FileMap& operator=(FileMap&& other) noexcept;

        // Room for `count` entries without growing the index.
        void Reserve(std::size_t count);
        // Adds the entry unless its name is present; false when it was present (the first one stays).
        bool Add(const HotFixFile& file);
        bool Add(const HotFixEntry& entry);
        // The entry of that name, valid until the next Add; nullptr when there is none.
        const HotFixEntry* Find(std::string_view name) const;
        bool Contains(std::string_view name) const { return Find(name) != nullptr; }
        std::size_t Count() const { return _files.size(); }
        // The entry at a position of the order (below Count()).
        const HotFixEntry& At(std::size_t position) const { return _files[position]; }
        const_iterator begin() const { return _files.begin(); }
        const_iterator end() const { return _files.end(); }

    private:
        friend class HotFixVersion;

        // Adds the entry with the name's hash (HashOf) unless its name is present; `keep`: its name and
        // digest are copied into the map's storage first (else they are there already).
        bool Insert(const HotFixEntry& entry, std::uint64_t hash, bool keep);
        // Asks the processor for the slot where a name of this hash is first looked for.
        void Prefetch(std::uint64_t hash) const;
        static std::uint64_t HashOf(std::string_view name);
        // A copy of `bytes` in the map's storage.
        std::string_view Keep(std::string_view bytes);

        // Open addressing, at most half full: a version file holds up to a hundred thousand entries, and
        // one node per entry would cost an allocation and a cache miss each. A slot holds the upper half
        // of the name's hash and the entry's position + 1 (0: empty), so that a probe compares names
        // only when their hashes agree.
        std::size_t Slot(std::string_view name, std::uint64_t hash) const;
        void Grow(std::size_t slots);

        std::vector<HotFixEntry> _files;
        std::vector<std::uint64_t> _slots;
        // Blocks that the entries' names and digests point into; a block never moves once made.
        std::vector<std::unique_ptr<char[]>> _blocks;
        // The unused end of the block that Keep fills.
        char* _free = nullptr;
        std::size_t _freeBytes = 0;
    };

    // The longest name or digest an entry may have.
    static constexpr std::size_t kMaxNameBytes = 128;

    FileMap ResFileByName;
    int ResVersion = 0;
    bool IsResFull = false;

    // Reads a version text; throws HotFixFormatError with the line number when it does not parse.
    static HotFixVersion Read(std::string_view text);
    // The version text: the first line, then one line per entry in order (HotFixFile::ToLine).
    std::string Write() const;
};
