// The persistent version file while files are being stored: the version text (the current entries
// under an incomplete first line) grows by one line `Name`,`MD5`,`Size` per stored file, in the order
// files are stored, and is written out atomically.
//
// Writing it out first waits until the stored files it newly names are on the device, then replaces it
// (temporary file, flushed, renamed), so the version file never names a file that is not complete on
// disk, even after a power cut. It is written at most every `kFlushSeconds` while files arrive, before a
// prompt or a failure report, and at the end, not after every file: a thousand small files would
// otherwise cost a thousand flushes of the device and rewrites of a growing list. A file that was stored but
// not yet listed when the process died is found on disk with the right digest by the next run and is not
// fetched again, so an interrupted update still resumes with the missing files only.
//
// Ownership: held by the worker or the task; the text buffer is shared with the comparison that began
// it. Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "hotfix/HotFixFile.h"

class HotFixVersionWriter {
public:
    static constexpr double kFlushSeconds = 0.5;

    HotFixVersionWriter(std::string path, std::shared_ptr<std::string> text);

    // Appends the line of a file stored at `path`; written out by a later flush.
    void Append(const HotFixFile& file, const std::string& path);
    // Writes the version file when lines were appended and the last write is long enough ago. Throws
    // std::runtime_error when writing fails.
    void FlushIfDue();
    // Writes the version file when lines were appended since the last write. Throws
    // std::runtime_error when writing fails.
    void Flush();
    bool HasUnwritten() const { return _unwritten; }

private:
    std::string _path;
    std::shared_ptr<std::string> _text;
    bool _unwritten = false;
    std::vector<std::string> _stored;
    std::chrono::steady_clock::time_point _lastWrite;
};
