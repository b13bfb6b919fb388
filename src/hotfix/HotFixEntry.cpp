// Entries of read version lists.
#include "hotfix/HotFixEntry.h"

#include <charconv>

// Turns list entries into independent copies and into lines of a version file.
HotFixFile HotFixEntry::ToFile() const {
    HotFixFile f;
    f.Name = std::string(Name);
    f.MD5 = std::string(MD5);
    f.Size = Size;
    f.Local = Local;
    f.IsMaJia = IsMaJia;
    return f;
}

void HotFixEntry::AppendLine(std::string& out) const {
    AppendLine(out, Name, MD5, Size, Local, IsMaJia);
}

void HotFixEntry::AppendLine(std::string& out, std::string_view name, std::string_view md5, int size,
                             bool local, bool isMaJia) {
    // Sixteen characters hold any 32-bit int, since the longest, -2147483648, takes 11.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
    out.append(name).append(1, ',').append(md5).append(1, ',').append(digits, end);
    out.append(local ? ",True" : ",False");
    // The fifth field is written only when set: "a,b,5,False" against "a,b,5,False,1".
    if (isMaJia) {
        out.append(",1");
    }
    out.append(1, '\n');
}
