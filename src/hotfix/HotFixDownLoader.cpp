// Fetching one hot-update file: package, persistent directory or resource store; resource files
// streamed to disk, verified and resumable.
#include "hotfix/HotFixDownLoader.h"

#include <cstdio>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/web/WebRequest.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"

namespace {

std::optional<std::uint64_t> SizeOf(const std::string& path) {
    return HotFixDisk::FileSize(path);
}

// "bytes FROM-TO/SIZE" starts at `offset`.
bool RangeStartsAt(const std::string& contentRange, std::uint64_t offset) {
    const std::string expected = "bytes " + std::to_string(offset) + "-";
    return contentRange.rfind(expected, 0) == 0;
}

}  // namespace

HotFixDownLoader::HotFixDownLoader(std::string path)
    : _hotFixManager(HotFixManager::GetInstance()), _path(std::move(path)) {}

HotFixDownLoader::~HotFixDownLoader() = default;

void HotFixDownLoader::SetHttpWebVersion(std::string version) {
    _version = std::move(version);
}

void HotFixDownLoader::SetStoreTarget(const HotFixFile& entry, std::string finalPath) {
    _entry = entry;
    _finalPath = std::move(finalPath);
}

std::string HotFixDownLoader::StoreUrl() const {
    std::string url = ServerConfig::Resource + "/" + _path;
    if (!_version.empty()) {
        url += "_" + _version;
    }
    return url;
}

std::uint64_t HotFixDownLoader::BytesReceived() const {
    return _resumedBytes + (_request ? _request->BytesReceived() : 0);
}

void HotFixDownLoader::Load(HotFixPathStatus kind, HotFixDownLoaderEvent complete) {
    if (_state == HotFixDLState::Running) {
        _completes.push_back(std::move(complete));
        return;
    }
    if (_state != HotFixDLState::None) {
        return;  // one request per loader
    }
    _completes.push_back(std::move(complete));
    _state = HotFixDLState::Running;
    auto self = shared_from_this();
    switch (kind) {
        case HotFixPathStatus::InSideReques:
            _hotFixManager->StartCoroutine(InSideRoutine(self));
            break;
        case HotFixPathStatus::LocalReques:
            _hotFixManager->StartCoroutine(LocalRoutine(self));
            break;
        case HotFixPathStatus::HttpWebReques:
            _hotFixManager->StartCoroutine(_entry ? StoreRoutine(self) : HttpRoutine(self));
            break;
    }
}

void HotFixDownLoader::Cancel() {
    _cancelled = true;
    _completes.clear();
    _onTransferEnded = nullptr;
    if (_request) {
        _request->Abort();
    }
}

bool HotFixDownLoader::IsTransferring() const {
    return _state == HotFixDLState::Running && !_transferEnded;
}

void HotFixDownLoader::EndTransfer() {
    if (_transferEnded) {
        return;
    }
    _transferEnded = true;
    if (_onTransferEnded && !_cancelled) {
        auto ended = std::move(_onTransferEnded);
        _onTransferEnded = nullptr;
        ended();
    }
}

void HotFixDownLoader::Answer() {
    if (_cancelled) {
        return;
    }
    _transferEnded = true;
    _onTransferEnded = nullptr;
    _state = HotFixDLState::Complete;
    auto completes = std::move(_completes);
    _completes.clear();
    static const std::string kNone;
    for (auto& complete : completes) {
        if (complete) {
            complete(_bytes ? HotFixEvent::Complete : HotFixEvent::Error, _bytes ? *_bytes : kNone);
        }
    }
}

void HotFixDownLoader::Fail(std::string error) {
    _bytes.reset();
    _errorText = std::move(error);
    Answer();
}

engine::Routine HotFixDownLoader::InSideRoutine(std::shared_ptr<HotFixDownLoader> self) {
    // `self` keeps the loader alive until it has answered.
    static_cast<void>(self);
    if (!PathMj.empty()) {
        _path = PathMj;
    }
    auto request = engine::WebRequest::Get(AssetDataPath::StreamingAssetsPath + _path);
    request->SetMaxResponseBytes(_maxBytes);
    request->SendWebRequest();
    co_await request;
    if (request->Error().empty()) {
        _bytes = request->Data();
    } else {
        _errorText = request->Error();
    }
    Answer();
}

engine::Routine HotFixDownLoader::LocalRoutine(std::shared_ptr<HotFixDownLoader> self) {
    // `self` keeps the loader alive until it has answered.
    static_cast<void>(self);
    const std::string path = engine::files::Join(engine::Application::PersistentDataPath(), _path);
    if (engine::files::Exists(path)) {
        auto size = SizeOf(path);
        auto bytes = size && *size <= _maxBytes ? engine::files::ReadAll(path) : std::nullopt;
        if (bytes) {
            _bytes = std::move(*bytes);
            Answer();
        } else {
            Fail("cannot read " + path);
        }
        co_return;
    }
    co_await InSideRoutine(self);
}

engine::Routine HotFixDownLoader::HttpRoutine(std::shared_ptr<HotFixDownLoader> self) {
    // `self` keeps the loader alive until it has answered.
    static_cast<void>(self);
    const std::string url = StoreUrl();
    _request = engine::WebRequest::Get(url);
    _request->SetMaxResponseBytes(_maxBytes);
    _request->SendWebRequest();
    co_await _request;
    if (_request->Error().empty()) {
        _bytes = _request->Data();
        _request.reset();
        Answer();
    } else {
        L::Log("HttpWebReques:" + engine::Debug::Quote(url) + ">" + engine::Debug::Quote(_request->Error()));
        std::string error = _request->Error();
        _request.reset();
        Fail(std::move(error));
    }
}

engine::Routine HotFixDownLoader::StoreRoutine(std::shared_ptr<HotFixDownLoader> self) {
    // `self` keeps the loader alive until it has answered.
    static_cast<void>(self);
    const HotFixFile entry = *_entry;
    const std::string url = StoreUrl();
    const std::string partPath = HotFixDisk::PartPath(_finalPath);
    const auto expected = static_cast<std::uint64_t>(entry.Size);

    // Stored by an earlier run that ended before its version file listed the file.
    bool nothingOnDisk = _nothingOnDisk;
    _nothingOnDisk = false;
    if (auto size = nothingOnDisk ? std::nullopt : SizeOf(_finalPath); size && *size == expected) {
        auto digest = HotFixDisk::DigestOfFile(_finalPath);
        if (digest && digest->md5 == entry.MD5) {
            _resumedBytes = expected;
            _bytes = std::string{};
            Answer();
            co_return;
        }
    }

    bool mayResume = true;
    for (;;) {
        std::uint64_t offset = 0;
        if (mayResume && !nothingOnDisk) {
            if (auto size = SizeOf(partPath); size && *size > 0 && *size <= expected) {
                offset = *size;
            }
        }
        bool usedPart = offset > 0;
        _resumedBytes = offset;
        std::string digest;
        std::uint64_t have = 0;
        // The writer's thread renamed the matching file to its name.
        bool stored = false;
        if (offset == expected) {
            // The whole file arrived before; only its check is left.
            if (auto d = HotFixDisk::DigestOfFile(partPath)) {
                digest = d->md5;
                have = d->size;
            }
        } else {
            std::unique_ptr<HotFixDisk::PartWriter> writer;
            std::string storeError;
            _transferEnded = false;
            auto owned = engine::WebRequest::Get(url);
            _request = owned;
            // The stream refers to this routine's locals: a routine stopped before the answer (its
            // component destroyed) takes the transfer with it.
            struct AbortOnExit {
                std::shared_ptr<engine::WebRequest> request;
                ~AbortOnExit() {
                    if (request && request->IsSent() && !request->IsDone()) {
                        request->Abort();
                    }
                }
            } guard{owned};
            if (offset > 0) {
                owned->SetRequestHeader("Range", "bytes=" + std::to_string(offset) + "-");
            }
            engine::WebRequest* request = owned.get();
            engine::WebRequest::BodyStream stream;
            stream.begin = [&, request](long status) {
                bool append = offset > 0;
                if (append &&
                    (status != 206 || !RangeStartsAt(request->GetResponseHeader("Content-Range"), offset))) {
                    // The store answered the whole file: start over from its first byte.
                    append = false;
                }
                if (!append) {
                    usedPart = false;
                    offset = 0;
                    _resumedBytes = 0;
                }
                writer = std::make_unique<HotFixDisk::PartWriter>(
                    partPath, append, HotFixDisk::PartWriter::Target{_finalPath, expected, entry.MD5});
                return true;
            };
            stream.write = [&, request](std::string_view bytes) {
                if (offset + request->BytesReceived() + bytes.size() > expected) {
                    return false;  // longer than its entry: it cannot match
                }
                try {
                    writer->Write(bytes);
                } catch (const std::exception& e) {
                    storeError = e.what();
                    return false;
                }
                return true;
            };
            owned->SetBodyStream(std::move(stream));
            owned->SendWebRequest();
            co_await owned;
            _request.reset();
            if (_cancelled) {
                co_return;
            }
            const std::string error = owned->Error();
            const long status = owned->ResponseCode();
            const std::uint64_t received = owned->BytesReceived();
            // The bytes stay counted as on hand while the writer finishes the file.
            _resumedBytes = offset + received;
            if (status == 416 && offset > 0) {
                // The partial file is not a prefix the store knows: start over.
                writer.reset();
                std::remove(partPath.c_str());
                mayResume = false;
                continue;
            }
            if (writer) {
                // What arrived is on disk before anything is decided, so a later attempt resumes after it.
                // The file's last pieces are written and digested on the writer's thread, which also stores
                // a complete transfer whose size and digest match, while the frames (and the other
                // transfers) go on.
                if (error.empty() && storeError.empty()) {
                    writer->Store();
                } else {
                    writer->Close();
                }
                EndTransfer();
                if (!writer->IsDone()) {
                    HotFixDisk::PartWriter* w = writer.get();
                    co_await engine::WaitUntil{[w] { return w->IsDone(); }};
                }
                if (_cancelled) {
                    co_return;
                }
                HotFixDisk::PartWriter::Result r = writer->Finish();
                if (storeError.empty()) {
                    storeError = r.error;
                }
                digest = r.md5;
                have = r.size;
                stored = r.stored;
            } else if (error.empty() && offset == 0) {
                // An empty body: the file is empty.
                try {
                    HotFixDisk::PartFile(partPath, false).Close();
                } catch (const std::exception& e) {
                    storeError = e.what();
                }
                HotFixDisk::Md5 none;
                digest = none.Finish();
            } else if (error.empty()) {
                // A range answered with no bytes: the file is what the partial file holds.
                if (auto d = HotFixDisk::DigestOfFile(partPath)) {
                    digest = d->md5;
                    have = d->size;
                }
            }
            if (!storeError.empty()) {
                _storeFailed = true;
                L::LogError("HotFixDownLoader: cannot store " + _finalPath + ": " + storeError);
                Fail(storeError);
                co_return;
            }
            if (!error.empty()) {
                L::Log("HttpWebReques:" + engine::Debug::Quote(url) + ">" + engine::Debug::Quote(error));
                // A partial file stays for the next attempt, unless it already holds more than its entry.
                if (offset + received > expected) {
                    std::remove(partPath.c_str());
                }
                Fail(error);
                co_return;
            }
        }
        EndTransfer();
        if (have == expected && digest == entry.MD5) {
            if (!stored) {
                // Checked here (a partial file that was already whole, or an empty body).
                try {
                    HotFixDisk::Commit(partPath, _finalPath);
                } catch (const std::exception& e) {
                    _storeFailed = true;
                    L::LogError("HotFixDownLoader: cannot store " + _finalPath + ": " + e.what());
                    Fail(e.what());
                    co_return;
                }
            }
            _resumedBytes = expected;
            _bytes = std::string{};
            Answer();
            co_return;
        }
        std::remove(partPath.c_str());
        nothingOnDisk = false;
        L::LogError("HotFixDownLoader: " + engine::Debug::Quote(url) + " does not match its entry (" +
                    std::to_string(have) + " of " + std::to_string(expected) + " bytes, digest " + digest +
                    ", expected " + entry.MD5 + ")");
        _resumedBytes = 0;
        if (usedPart) {
            // Resumed from a partial file: the mismatch may come from the kept part. Once more from zero.
            mayResume = false;
            continue;
        }
        Fail("the file does not match its entry in the version file");
        co_return;
    }
}
