// The persistent version file while files are being stored: the version text (the current entries
// under an incomplete first line) grows by one line `Name`,`MD5`,`Size` per stored file, in the order
// files are stored, and is written out atomically.
//
// Writing it out first waits until the stored files it newly names are on the device, then replaces it
// (temporary file, flushed, renamed), so the version file never names a file that is not complete on
// disk, even after a power cut. While files arrive it is written at most every `kFlushSeconds`, on a
// thread of its own so that the frames do not wait for the device; before a prompt or a failure report
// and at the end it is written while the caller waits. It is not written after every file: a thousand
// small files would otherwise cost a thousand flushes of the device and rewrites of a growing list, and
// flushing all the time slows the storing of the files that are still arriving. A file that was stored but
// not yet listed when the process died is found on disk with the right digest by the next run and is not
// fetched again, so an interrupted update still resumes with the missing files only.
//
// Ownership: held by the worker or the task; the text buffer is shared with the comparison that began
// it. Main thread only (the background write gets its own copy of the text).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hotfix/HotFixFile.h"

class HotFixVersionWriter {
public:
    static constexpr double kFlushSeconds = 0.5;

    HotFixVersionWriter(std::string path, std::shared_ptr<std::string> text);
    // Waits for a background write.
    ~HotFixVersionWriter();
    HotFixVersionWriter(const HotFixVersionWriter&) = delete;
    HotFixVersionWriter& operator=(const HotFixVersionWriter&) = delete;

    // Appends the line of a file stored at `path`; written out by a later flush.
    void Append(const HotFixFile& file, const std::string& path);
    // Starts writing the version file in the background when lines were appended, the last write is long
    // enough ago and no background write runs. Throws std::runtime_error when the last background write
    // failed (its lines stay unwritten).
    void FlushIfDue();
    // Waits for a background write, then writes the version file when lines were appended since. Throws
    // std::runtime_error when writing fails.
    void Flush();
    bool HasUnwritten() const { return _unwritten; }

private:
    // Waits for the background write; throws its failure.
    void Collect();

    std::string _path;
    std::shared_ptr<std::string> _text;
    bool _unwritten = false;
    std::vector<std::string> _stored;
    std::chrono::steady_clock::time_point _lastWrite;

    std::thread _background;
    std::atomic<bool> _backgroundDone{false};
    // The files of the background write and its failure; read after it has been joined.
    std::vector<std::string> _backgroundStored;
    std::string _backgroundError;
};
