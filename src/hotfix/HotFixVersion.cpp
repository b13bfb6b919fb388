// Reading and writing version files.
#include "hotfix/HotFixVersion.h"

#include <climits>
#include <cstdint>

#include "engine/core/Debug.h"
#include "engine/core/Files.h"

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

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, comma - start));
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

bool ParseBool(std::string_view field, std::size_t lineNo, const char* what) {
    std::string s = engine::files::AsciiLower(Trim(field));
    if (s == "true") {
        return true;
    }
    if (s == "false") {
        return false;
    }
    Fail(lineNo, std::string(what) + " is neither True nor False: " + engine::Debug::Quote(field));
}

// A name or digest becomes part of a file name (persistent directory, store address): it must be one
// short plain file name of letters, digits, '.', '_' and '-', and not a directory reference.
void CheckFileNamePart(std::string_view s, std::size_t lineNo, const char* what) {
    if (s.empty() || s == "." || s == "..") {
        Fail(lineNo, std::string(what) + " is empty or a directory reference");
    }
    if (s.size() > HotFixVersion::kMaxNameBytes) {
        Fail(lineNo, std::string(what) + " is longer than " + std::to_string(HotFixVersion::kMaxNameBytes) +
                         " bytes: " + engine::Debug::Quote(s, 64));
    }
    for (char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain) {
            Fail(lineNo, std::string(what) + " is not a plain file name: " + engine::Debug::Quote(s));
        }
    }
}

}  // namespace

bool HotFixVersion::FileMap::Add(HotFixFile file) {
    if (_index.count(file.Name) != 0) {
        return false;
    }
    _index.emplace(file.Name, _files.size());
    _files.push_back(std::move(file));
    return true;
}

const HotFixFile* HotFixVersion::FileMap::Find(const std::string& name) const {
    auto it = _index.find(name);
    return it == _index.end() ? nullptr : &_files[it->second];
}

HotFixVersion HotFixVersion::Read(std::string_view text) {
    HotFixVersion v;
    if (text.empty()) {
        return v;
    }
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
        auto fields = Split(line);
        if (lineNo == 1) {
            if (fields.size() < 2) {
                Fail(lineNo, "expected ResVersion,IsResFull");
            }
            v.ResVersion = ParseDecimal(fields[0], lineNo, "ResVersion");
            v.IsResFull = ParseBool(fields[1], lineNo, "IsResFull");
            continue;
        }
        if (line.empty()) {
            continue;
        }
        if (fields.size() < 3) {
            Fail(lineNo, "expected Name,MD5,Size[,Local[,IsMaJia]]");
        }
        CheckFileNamePart(fields[0], lineNo, "Name");
        CheckFileNamePart(fields[1], lineNo, "MD5");
        HotFixFile f;
        f.Name = std::string(fields[0]);
        f.MD5 = std::string(fields[1]);
        f.Size = ParseDecimal(fields[2], lineNo, "Size");
        if (fields.size() > 3) {
            f.Local = ParseBool(fields[3], lineNo, "Local");
        }
        if (fields.size() > 4) {
            f.IsMaJia = Trim(fields[4]) == "1";
        }
        v.ResFileByName.Add(std::move(f));
    }
    return v;
}

std::string HotFixVersion::Write() const {
    std::string out = std::to_string(ResVersion) + "," + (IsResFull ? "True" : "False") + "\n";
    for (const auto& f : ResFileByName) {
        out += f.ToLine();
    }
    return out;
}
