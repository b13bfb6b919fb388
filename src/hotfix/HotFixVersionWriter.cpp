// Writing the growing version file.
#include "hotfix/HotFixVersionWriter.h"

#include <stdexcept>
#include <system_error>

#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"

// Gathers the lines of stored files in one shared text and writes that text out, either on a
// background thread or while the caller waits. Append queues a line and its path; FlushIfDue hands
// the queued paths and a copy of the text to a thread, and Flush does the same work in place. Both
// go through Collect first, which joins the previous thread and takes its paths back if it failed,
// so two writes never overlap.
HotFixVersionWriter::HotFixVersionWriter(std::string path, std::shared_ptr<std::string> text)
    : _path(std::move(path)), _text(std::move(text)), _lastWrite(std::chrono::steady_clock::now()) {}

HotFixVersionWriter::~HotFixVersionWriter() {
    if (_background.joinable()) {
        _background.join();
    }
}

void HotFixVersionWriter::Append(const HotFixFile& file, const std::string& path) {
    _stored.push_back(path);
    *_text += file.Name + "," + file.MD5 + "," + std::to_string(file.Size) + "\n";
    _unwritten = true;
}

void HotFixVersionWriter::Collect() {
    if (!_background.joinable()) {
        return;
    }
    _background.join();
    if (!_backgroundError.empty()) {
        // The lines of the failed write are still to be written, after their files are flushed.
        _stored.insert(_stored.begin(), _backgroundStored.begin(), _backgroundStored.end());
        _unwritten = true;
        // The error is cleared before the throw; left in place, it would make a later successful
        // write look failed.
        std::string error = std::move(_backgroundError);
        _backgroundError.clear();
        _backgroundStored.clear();
        throw std::runtime_error(error);
    }
    _backgroundStored.clear();
}

void HotFixVersionWriter::FlushIfDue() {
    if (_background.joinable() && !_backgroundDone.load()) {
        return;  // the next write starts when this one has finished
    }
    Collect();
    if (!_unwritten ||
        std::chrono::steady_clock::now() - _lastWrite < std::chrono::duration<double>(kFlushSeconds)) {
        return;
    }
    // Counted from the start of a write, so a failed attempt also waits the full interval before
    // the next one.
    _lastWrite = std::chrono::steady_clock::now();
    _backgroundStored = std::move(_stored);
    _stored.clear();
    _unwritten = false;
    // Must come before the thread starts: set afterwards, it could overwrite the thread's own
    // true, and FlushIfDue would keep returning early.
    _backgroundDone.store(false);
    try {
        _background = std::thread([this, text = *_text] {
            try {
                HotFixDisk::Flush(_backgroundStored);
                engine::files::WriteAtomic(_path, text);
            } catch (const std::exception& e) {
                _backgroundError = e.what();
            }
            _backgroundDone.store(true);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the lines wait for a later write.
        _stored = std::move(_backgroundStored);
        _backgroundStored.clear();
        _unwritten = true;
    }
}

void HotFixVersionWriter::Flush() {
    Collect();
    if (!_unwritten) {
        return;
    }
    // If this or the write below throws, the paths and the unwritten mark remain, so the next call
    // tries again.
    HotFixDisk::Flush(_stored);
    _stored.clear();
    engine::files::WriteAtomic(_path, *_text);
    _unwritten = false;
    _lastWrite = std::chrono::steady_clock::now();
}
