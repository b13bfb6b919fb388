// An entry of a read version list: the fields of a HotFixFile, with the name and digest viewed in the
// list's own storage, so that reading a list of a hundred thousand entries allocates nothing per entry.
// It lives as long as the list that holds it; ToFile makes an independent copy.
#pragma once

#include <string>
#include <string_view>

#include "hotfix/HotFixFile.h"

class HotFixEntry {
public:
    std::string_view Name;
    std::string_view MD5;
    int Size = 0;
    bool Local = false;
    bool IsMaJia = false;

    HotFixFile ToFile() const;
    // The entry's line of a version file, with its line feed, appended to `out` (HotFixFile::ToLine).
    void AppendLine(std::string& out) const;
    static void AppendLine(std::string& out, std::string_view name, std::string_view md5, int size,
                           bool local, bool isMaJia);
};
