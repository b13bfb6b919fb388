// The engine's log and its sinks.
#include "engine/core/Debug.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace engine {
namespace {

// Sends each log line to a shared list of sinks and makes outside text fit to be quoted in one.
// The level helpers and the exception loggers all end in Write, which copies the list under its
// mutex and calls the sinks after releasing it. Sinks can therefore be entered by several threads
// at once and must protect their own state, as the capture sink does with its mutex. Quote does
// not log; callers put its result into their message.
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<ConsoleLogSink>()};
};

LogState& State() {
    // Built on first use, so code that logs during static initialization already finds the console
    // sink.
    static LogState state;
    return state;
}

// The length of the UTF-8 sequence at `s` (`n` bytes left), or 0 when it is not one: overlong forms,
// surrogates and values above U+10FFFF are not UTF-8. `code` receives the character.
std::size_t Utf8Sequence(const unsigned char* s, std::size_t n, uint32_t& code) {
    const unsigned char c = s[0];
    // Continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1, which could only begin
    // overlong forms, get 0. Leads from 0xF5 up fall into the three-byte case here and are refused
    // by the next test.
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (c >= 0xF5 || len == 0 || len > n) {
        return 0;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C3 A9 this gives 3, and the loop then makes 3 << 6 | 0x29 = 0xE9.
    code = c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (s[i] & 0x3F);
    }
    // Two-byte overlong forms were already refused by their lead byte. E0 80 80 passes the loop
    // but decodes to 0, below 0x800, and is refused here.
    const bool overlong = (len == 3 && code < 0x800) || (len == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return len;
}

}  // namespace

// Works one character at a time: each is first built in a small buffer, as itself or as its
// escape, and appended only if it fits whole. The limit counts output bytes, so escapes use it up
// faster than plain text, and the closing note comes on top of it.
std::string Debug::Quote(std::string_view outside, std::size_t maxBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* s = reinterpret_cast<const unsigned char*>(outside.data());
    std::string out;
    out.reserve(std::min(outside.size(), maxBytes) + 24);
    std::size_t i = 0;
    char piece[8];
    while (i < outside.size()) {
        // The next character as it is written, and how many input bytes it takes.
        const unsigned char c = s[i];
        std::size_t pieceLen = 0;
        std::size_t used = 1;
        uint32_t code = 0;
        // ASCII never needs decoding. A len of 0 therefore means either an ASCII byte or a broken
        // sequence, and the ASCII cases that print or have a short escape are taken first below.
        const std::size_t len = c >= 0x80 ? Utf8Sequence(s + i, outside.size() - i, code) : 0;
        auto escape = [&](char kind, uint32_t v) {
            piece[0] = '\\';
            piece[1] = kind;
            pieceLen = 2;
            if (kind == 'u') {
                piece[pieceLen++] = '{';
            }
            piece[pieceLen++] = kHex[(v >> 4) & 15];
            piece[pieceLen++] = kHex[v & 15];
            if (kind == 'u') {
                piece[pieceLen++] = '}';
            }
        };
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            piece[pieceLen++] = static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t' || c == '\\') {
            piece[0] = '\\';
            piece[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\';
            pieceLen = 2;
        } else if (len == 0) {
            // Takes the remaining ASCII controls, DEL included, and broken bytes. Just one input
            // byte is used, so decoding resumes at the next one: 0x1B becomes \x1B.
            escape('x', c);
        } else if (code <= 0x9F) {
            // The second set of control characters (U+0080 to U+009F), which terminals also obey.
            escape('u', code);
            used = len;
        } else {
            std::memcpy(piece, s + i, len);
            pieceLen = len;
            used = len;
        }
        // A character that would pass the limit is left out whole.
        if (out.size() + pieceLen > maxBytes) {
            break;
        }
        out.append(piece, pieceLen);
        i += used;
    }
    // Input is left over only when the loop stopped at the limit, so text that fits exactly gets
    // no note.
    if (i < outside.size()) {
        out += "...(" + std::to_string(outside.size()) + " bytes)";
    }
    return out;
}

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Info:
            return "info";
        case LogType::Warning:
            return "warning";
        case LogType::Error:
            return "error";
        case LogType::Exception:
            return "exception";
    }
    return "?";
}

void ConsoleLogSink::Write(LogType type, std::string_view message) {
    // Relies on LogType being declared from mildest to worst; a new level must be put in its place
    // in that order.
    if (type < _minimum) {
        return;
    }
    // The view need not end in a null character, so its length is passed as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
}

FileLogSink::FileLogSink(const std::string& path) {
    // Opening for append keeps earlier lines. A failed open does not throw: the pointer stays
    // null, IsOpen tells the caller, and Write drops its lines.
    _file = std::fopen(path.c_str(), "ab");
}

FileLogSink::~FileLogSink() {
    if (_file) {
        std::fclose(_file);
    }
}

void FileLogSink::Write(LogType type, std::string_view message) {
    if (!_file) {
        return;
    }
    std::fprintf(_file, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
    std::fflush(_file);
}

void CaptureLogSink::Write(LogType type, std::string_view message) {
    std::lock_guard lock(_mutex);
    _entries.push_back({type, std::string(message)});
}

std::vector<CaptureLogSink::Entry> CaptureLogSink::Entries() const {
    std::lock_guard lock(_mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads keep
    // logging.
    return _entries;
}

bool CaptureLogSink::Contains(std::string_view text) const {
    std::lock_guard lock(_mutex);
    for (const auto& e : _entries) {
        if (e.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool CaptureLogSink::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(_mutex);
    for (const auto& e : _entries) {
        if (e.type == type && e.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t CaptureLogSink::Count(LogType type) const {
    std::lock_guard lock(_mutex);
    std::size_t n = 0;
    for (const auto& e : _entries) {
        n += e.type == type ? 1 : 0;
    }
    return n;
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

void Debug::Log(std::string_view message) {
    Write(LogType::Info, message);
}
void Debug::LogWarning(std::string_view message) {
    Write(LogType::Warning, message);
}
void Debug::LogError(std::string_view message) {
    Write(LogType::Error, message);
}

void Debug::LogException(const std::exception& e, std::string_view prefix) {
    std::string line(prefix);
    line += e.what();
    Write(LogType::Exception, line);
}

void Debug::LogCurrentException(std::string_view prefix) {
    try {
        // Rethrows the exception in flight to learn its type. With none being handled, this
        // statement ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        LogException(e, prefix);
    } catch (...) {
        std::string line(prefix);
        line += "unknown exception";
        Write(LogType::Exception, line);
    }
}

void Debug::Write(LogType type, std::string_view message) {
    // Sinks are copied out so that a sink may log or be removed without deadlocking.
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        sinks = s.sinks;
    }
    // Runs on the copy without the lock. The shared pointers keep a sink alive even if it is
    // removed meanwhile, and such a sink may still receive this line.
    for (auto& sink : sinks) {
        sink->Write(type, message);
    }
}

void Debug::AddSink(std::shared_ptr<LogSink> sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Duplicates are not checked: a sink added twice gets each line twice.
    s.sinks.push_back(std::move(sink));
}

void Debug::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Compares pointers and removes all entries for that sink, so one call undoes repeated adds;
    // an unknown sink changes nothing.
    std::erase(s.sinks, sink);
}

void Debug::ClearSinks() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.clear();
}

void Debug::AddConsoleSink(LogType minimum) {
    AddSink(std::make_shared<ConsoleLogSink>(minimum));
}

}  // namespace engine
