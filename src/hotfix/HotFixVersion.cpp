// Reading and writing version files.
#include "hotfix/HotFixVersion.h"

#include "engine/core/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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

int ParseInt(std::string_view field, std::size_t lineNo, const char* what) {
    std::string s(Trim(field));
    if (s.empty()) {
        Fail(lineNo, std::string(what) + " is empty");
    }
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        Fail(lineNo, std::string(what) + " is not a 32-bit integer: " + s);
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
    Fail(lineNo, std::string(what) + " is neither True nor False: " + std::string(field));
}

// A name or digest becomes part of a file name (persistent directory, store address): it must be one
// plain file name.
void CheckFileNamePart(std::string_view s, std::size_t lineNo, const char* what) {
    if (s.empty() || s == "." || s == "..") {
        Fail(lineNo, std::string(what) + " is empty or a directory reference");
    }
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
            Fail(lineNo, std::string(what) + " is not a plain file name: " + std::string(s));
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
            v.ResVersion = ParseInt(fields[0], lineNo, "ResVersion");
            v.IsResFull = ParseBool(fields[1], lineNo, "IsResFull");
            continue;
        }
        if (line.empty()) {
            continue;
        }
        if (fields.size() < 3) {
            Fail(lineNo, "expected Name,MD5,Size[,Local[,IsMaJia]]");
        }
        HotFixFile f;
        f.Name = std::string(fields[0]);
        f.MD5 = std::string(fields[1]);
        CheckFileNamePart(f.Name, lineNo, "Name");
        CheckFileNamePart(f.MD5, lineNo, "MD5");
        f.Size = ParseInt(fields[2], lineNo, "Size");
        if (f.Size < 0) {
            Fail(lineNo, "Size is negative");
        }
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
