// The engine's log and its sinks.
#include "engine/core/Debug.h"

#include <cstdio>
#include <typeinfo>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<ConsoleLogSink>()};
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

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
    if (type < _minimum) {
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
}

FileLogSink::FileLogSink(const std::string& path) {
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
    for (auto& sink : sinks) {
        sink->Write(type, message);
    }
}

void Debug::AddSink(std::shared_ptr<LogSink> sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(std::move(sink));
}

void Debug::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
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
