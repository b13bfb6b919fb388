// One entry of a version file: a resource file's stored name, content digest, size and flags.
#pragma once

#include <string>

class HotFixFile {
public:
    // The stored (hashed) name; also the file's name in the persistent data directory.
    std::string Name;
    // The content digest; two entries are the same file when names and digests are equal.
    std::string MD5;
    // Bytes, for progress and the download total.
    int Size = 0;
    // Download-while-playing: the file is needed before the game starts.
    bool Local = false;
    // The packaged copy of this file is a repackaging file (key name, prefix).
    bool IsMaJia = false;

    // The entry's line of a version file, with its line feed: Name,MD5,Size,True|False and ",1" when
    // IsMaJia.
    std::string ToLine() const;
    // The same line appended to `out`.
    void AppendLine(std::string& out) const;
};
