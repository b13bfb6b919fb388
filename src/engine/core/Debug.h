// The engine's log: information, warning and error lines, written to every installed sink.
//
// Sinks: the console (standard error), a file, and a capture that tests read. Logging is thread-safe;
// the game connection logs from its receive thread.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Info, Warning, Error, Exception };

const char* LogTypeName(LogType type);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogType type, std::string_view message) = 0;
};

// Writes each line of `minimum` or worse to standard error, prefixed by its type.
class ConsoleLogSink final : public LogSink {
public:
    explicit ConsoleLogSink(LogType minimum = LogType::Info) : _minimum(minimum) {}
    void Write(LogType type, std::string_view message) override;

private:
    LogType _minimum;
};

// Appends each line to a file; the file is opened once, lines are flushed as they are written.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    void Write(LogType type, std::string_view message) override;
    bool IsOpen() const { return _file != nullptr; }

private:
    std::FILE* _file = nullptr;
};

// Keeps every line in memory, for tests.
class CaptureLogSink final : public LogSink {
public:
    struct Entry {
        LogType type;
        std::string message;
    };

    void Write(LogType type, std::string_view message) override;
    std::vector<Entry> Entries() const;
    // True when some line of `type` (any type when omitted) contains `text`.
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    std::size_t Count(LogType type) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
};

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    // Logs `prefix` followed by the exception's message, as an exception line.
    static void LogException(const std::exception& e, std::string_view prefix = {});
    // Logs the exception currently being handled (call inside a catch block).
    static void LogCurrentException(std::string_view prefix = {});
    static void Write(LogType type, std::string_view message);

    // What a log line may quote of outside input (a token, a line of a downloaded file, a server's
    // answer): control characters, backslashes and bytes that are not UTF-8 escaped (\n, \r, \t, \\,
    // \xNN, \u{NN}), at most `maxBytes` bytes of that, cut before a character and followed by
    // "...(N bytes)" with the input's length when it is cut. A quoted text can then neither forge log lines
    // nor reach a terminal as control sequences, and a huge input gives a short line.
    static constexpr std::size_t kQuoteBytes = 256;
    static std::string Quote(std::string_view outside, std::size_t maxBytes = kQuoteBytes);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // Removes every sink, the console included.
    static void ClearSinks();
    // The console sink is installed by default; this puts it back after ClearSinks(), showing lines of
    // `minimum` or worse.
    static void AddConsoleSink(LogType minimum = LogType::Info);
};

}  // namespace engine
