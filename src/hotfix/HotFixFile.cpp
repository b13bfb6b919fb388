// Version-file entries.
#include "hotfix/HotFixFile.h"

std::string HotFixFile::ToLine() const {
    std::string line = Name + "," + MD5 + "," + std::to_string(Size) + "," + (Local ? "True" : "False");
    if (IsMaJia) {
        line += ",1";
    }
    line += "\n";
    return line;
}
