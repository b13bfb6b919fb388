// Version-file entries.
#include "hotfix/HotFixFile.h"

#include <charconv>

void HotFixFile::AppendLine(std::string& out) const {
    char size[16];
    const auto end = std::to_chars(size, size + sizeof size, Size).ptr;
    out.append(Name).append(1, ',').append(MD5).append(1, ',').append(size, end);
    out.append(Local ? ",True" : ",False");
    if (IsMaJia) {
        out.append(",1");
    }
    out.append(1, '\n');
}

std::string HotFixFile::ToLine() const {
    std::string line;
    AppendLine(line);
    return line;
}
