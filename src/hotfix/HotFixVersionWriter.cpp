// Writing the growing version file.
#include "hotfix/HotFixVersionWriter.h"

#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"

HotFixVersionWriter::HotFixVersionWriter(std::string path, std::shared_ptr<std::string> text)
    : _path(std::move(path)), _text(std::move(text)), _lastWrite(std::chrono::steady_clock::now()) {}

void HotFixVersionWriter::Append(const HotFixFile& file, const std::string& path) {
    _stored.push_back(path);
    *_text += file.Name + "," + file.MD5 + "," + std::to_string(file.Size) + "\n";
    _unwritten = true;
}

void HotFixVersionWriter::FlushIfDue() {
    if (_unwritten &&
        std::chrono::steady_clock::now() - _lastWrite >= std::chrono::duration<double>(kFlushSeconds)) {
        Flush();
    }
}

void HotFixVersionWriter::Flush() {
    if (!_unwritten) {
        return;
    }
    HotFixDisk::Flush(_stored);
    _stored.clear();
    engine::files::WriteAtomic(_path, *_text);
    _unwritten = false;
    _lastWrite = std::chrono::steady_clock::now();
}
