// One file of the hot update fetched from the package, the persistent data directory or the resource
// store. A loader serves one request: callbacks registered while it runs all get its one answer, in the
// order they were registered.
//
// Version files are answered with their bytes (bounded in size). A resource file with a store target
// (SetStoreTarget) is streamed to its temporary name beside the final one with a running digest, so
// memory does not grow with the file. Its size and digest are checked against its version-file entry and
// a matching file is renamed to its final name (HotFixDisk::Commit) on a writer thread, after the
// transfer has ended; it is answered `Complete` (with no bytes) once it is stored. A partial file left by
// an earlier attempt or run is resumed with a range request; when the resumed whole does not match, the
// file is fetched once more from its first byte.
//
// Ownership: made with std::make_shared; its routine runs on the manager's component and holds the
// loader until it has answered. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "hotfix/HotFixFile.h"
#include "hotfix/HotFixTypes.h"

namespace engine {
class WebRequest;
}
class HotFixManager;

class HotFixDownLoader : public std::enable_shared_from_this<HotFixDownLoader> {
public:
    // The largest version file accepted from the store or the package.
    static constexpr std::size_t kMaxVersionFileBytes = std::size_t{64} << 20;

    // A loader for the file `path`; its routines run on HotFixManager::GetInstance().
    explicit HotFixDownLoader(std::string path);
    ~HotFixDownLoader();

    // The suffix of the store address: the resource version for a version file, the digest for a
    // resource file.
    void SetHttpWebVersion(std::string version);
    // Requests the file (the first call starts the request, later calls while it runs join it).
    void Load(HotFixPathStatus kind, HotFixDownLoaderEvent complete);

    // Package file name used instead of the file name for package requests.
    std::string PathMj;

    // The largest answer kept in memory (a version file; less for a signature).
    void SetMaxBytes(std::size_t bytes) { _maxBytes = bytes; }

    // Streams an HttpWebReques answer to HotFixDisk::PartPath(finalPath), checked against `entry`.
    void SetStoreTarget(const HotFixFile& entry, std::string finalPath);
    // Neither the file nor a partial file of it is on disk (the caller listed the directory): the
    // request starts without looking.
    void SetNothingOnDisk() { _nothingOnDisk = true; }
    // Called once when the transfer of a store target has ended (its body arrived or it failed) and the
    // file is being checked and stored, so that another transfer may start meanwhile.
    void SetTransferEnded(std::function<void()> ended) { _onTransferEnded = std::move(ended); }
    // Running, and the transfer has not ended yet.
    bool IsTransferring() const;
    // After an Error answer of a store target: writing or storing the file failed (the device is full or
    // unwritable), not the transfer.
    bool StoreFailed() const { return _storeFailed; }
    // The reason of an Error answer.
    const std::string& ErrorText() const { return _errorText; }
    // Bytes of the file on hand so far (resumed bytes included), also while the transfer runs.
    std::uint64_t BytesReceived() const;
    HotFixDLState State() const { return _state; }
    // The store address of an HttpWebReques.
    std::string StoreUrl() const;

    // Stops a running transfer without answering (the task that asked is going away).
    void Cancel();

private:
    engine::Routine InSideRoutine(std::shared_ptr<HotFixDownLoader> self);
    engine::Routine LocalRoutine(std::shared_ptr<HotFixDownLoader> self);
    engine::Routine HttpRoutine(std::shared_ptr<HotFixDownLoader> self);
    engine::Routine StoreRoutine(std::shared_ptr<HotFixDownLoader> self);
    // Calls every registered callback with the answer and forgets them.
    void Answer();
    void Fail(std::string error);
    // The transfer has ended: calls the SetTransferEnded callback (once).
    void EndTransfer();

    std::shared_ptr<HotFixManager> _hotFixManager;
    std::string _path;
    std::string _version;
    std::vector<HotFixDownLoaderEvent> _completes;
    HotFixDLState _state = HotFixDLState::None;
    std::optional<std::string> _bytes;
    std::size_t _maxBytes = kMaxVersionFileBytes;

    std::optional<HotFixFile> _entry;
    std::string _finalPath;
    bool _storeFailed = false;
    bool _cancelled = false;
    bool _transferEnded = false;
    bool _nothingOnDisk = false;
    std::function<void()> _onTransferEnded;
    std::string _errorText;
    std::uint64_t _resumedBytes = 0;
    std::shared_ptr<engine::WebRequest> _request;
};
