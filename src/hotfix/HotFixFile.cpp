// Version-file entries.
#include "hotfix/HotFixFile.h"

#include "hotfix/HotFixEntry.h"

// Writes lines through HotFixEntry's static AppendLine, so both types share one line format.
void HotFixFile::AppendLine(std::string& out) const {
    HotFixEntry::AppendLine(out, Name, MD5, Size, Local, IsMaJia);
}

std::string HotFixFile::ToLine() const {
    std::string line;
    AppendLine(line);
    return line;
}
