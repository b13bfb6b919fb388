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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hotfix/HotFixFile.h"

class HotFixFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HotFixVersion {
public:
    // A dictionary from `Name` to entry that keeps the order in which entries were added (the file's
    // order), which is the order comparisons and rewritten version texts follow.
    class FileMap {
    public:
        using const_iterator = std::vector<HotFixFile>::const_iterator;

        // Room for `count` entries without growing the index.
        void Reserve(std::size_t count);
        // Adds the entry unless its name is present; false when it was present (the first one stays).
        bool Add(HotFixFile file);
        const HotFixFile* Find(const std::string& name) const;
        bool Contains(const std::string& name) const { return Find(name) != nullptr; }
        std::size_t Count() const { return _files.size(); }
        const_iterator begin() const { return _files.begin(); }
        const_iterator end() const { return _files.end(); }

    private:
        friend class HotFixVersion;

        // Add with the name's hash computed already (HashOf).
        bool AddHashed(HotFixFile file, std::uint64_t hash);
        // Asks the processor for the slot where a name of this hash is first looked for.
        void Prefetch(std::uint64_t hash) const;
        static std::uint64_t HashOf(std::string_view name);

        // Open addressing, at most half full: a version file holds up to a hundred thousand entries, and
        // one node per entry would cost an allocation and a cache miss each. A slot holds the upper half
        // of the name's hash and the entry's position + 1 (0: empty), so that a probe compares names
        // only when their hashes agree.
        std::size_t Slot(std::string_view name, std::uint64_t hash) const;
        void Grow(std::size_t slots);

        std::vector<HotFixFile> _files;
        std::vector<std::uint64_t> _slots;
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
