// Downloads while playing: priorities, parallel slots, storing and the scripts' failure callback.
#include "hotfix/HotFixPlayAndDown.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixDownLoader.h"
#include "hotfix/HotFixWork.h"
#include "launch/texts/L.h"

namespace {

// Fetches the files left over at launch in parallel during play and keeps a version text of what
// has been stored. Names wait in three queues, served in this order: requests with a callback,
// names brought forward, then the rest in list order. LoadNext fills the free slots; OnAnswer
// records a stored file, removes it from the queues, answers its callbacks and calls LoadNext
// again until the list is empty. A failed download pauses the task until StartPlayAndDown or a new
// request, while a failed store stops it for good.
std::string PersistentPath(const std::string& name) {
    return engine::files::Join(engine::Application::PersistentDataPath(), name);
}

}  // namespace

HotFixPlayAndDown::HotFixPlayAndDown(const std::string& versionFileName,
                                     std::shared_ptr<std::string> stringBuilder,
                                     std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc)
    : _stringBuilder(std::move(stringBuilder)),
      _localVersionPath(PersistentPath(versionFileName)),
      _completesFunc(std::move(completesFunc)),
      _versionWriter(_localVersionPath, _stringBuilder),
      _alive(std::make_shared<bool>(true)) {
    for (auto& f : hotFixFileList) {
        // A name listed twice keeps its first entry, so the queue and the map start with the same
        // names.
        if (_hotFixFileList.count(f.Name) != 0) {
            continue;
        }
        // The queue's copy is taken before the next line moves the entry away.
        _hotFixSequence1.push_back(f.Name);
        _hotFixFileList.emplace(f.Name, std::move(f));
    }
}

HotFixPlayAndDown::~HotFixPlayAndDown() {
    for (auto& [name, loader] : _inFlight) {
        loader->Cancel();
    }
    // Lists the files stored since the last flush. FlushVersion turns exceptions into a log line,
    // so none leaves the destructor.
    FlushVersion();
}

bool HotFixPlayAndDown::FlushVersion() {
    try {
        _versionWriter.Flush();
        return true;
    } catch (const std::exception& e) {
        L::LogError(std::string("HotFixPlayAndDown: ") + e.what());
        return false;
    }
}

void HotFixPlayAndDown::LuaPlayAndDownEvent(EventUtils::EventWithInt event) {
    _playAndDownEvent = std::move(event);
}

void HotFixPlayAndDown::StartPlayAndDown() {
    // A call while running changes nothing. After a failed download the flag is false again, and
    // the same call resumes.
    if (_isPlayAndDown) {
        return;
    }
    _isPlayAndDown = true;
    LoadNext();
}

bool HotFixPlayAndDown::IsHotFixFile(const std::string& name) const {
    return _hotFixFileList.count(name) != 0;
}

void HotFixPlayAndDown::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent event) {
    // A name outside the list is already stored or never belonged to the task, so the persistent
    // directory answers at once.
    if (!IsHotFixFile(name)) {
        if (event) {
            auto bytes = engine::files::ReadAll(PersistentPath(name));
            static const std::string kNone;
            event(bytes ? HotFixEvent::Complete : HotFixEvent::Error, bytes ? *bytes : kNone);
        }
        return;
    }
    if (std::find(_hotFixSequence3.begin(), _hotFixSequence3.end(), name) == _hotFixSequence3.end()) {
        _hotFixSequence3.push_back(name);
    }
    // Several requests for one name wait together and are answered by a single download.
    _hotFixEvent[name].push_back(std::move(event));
    if (!_isPlayAndDown) {
        StartPlayAndDown();
    } else {
        LoadNext();  // a free slot takes it now
    }
}

void HotFixPlayAndDown::SequenceHoxFixFile(const std::string& name) {
    if (!IsHotFixFile(name)) {
        return;
    }
    // This only changes the order: no download starts here, the name is preferred when LoadNext
    // next fills a slot.
    if (std::find(_hotFixSequence2.begin(), _hotFixSequence2.end(), name) == _hotFixSequence2.end()) {
        _hotFixSequence2.push_back(name);
    }
}

bool HotFixPlayAndDown::IsComplete() const {
    return _hotFixFileList.empty();
}

void HotFixPlayAndDown::RemoveName(std::vector<std::string>& list, const std::string& name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

void HotFixPlayAndDown::LoadNext() {
    if (_stopped || !_isPlayAndDown || _completed) {
        return;
    }
    if (_hotFixFileList.empty()) {
        if (_inFlight.empty()) {
            // The last lines must be written before completion is reported; if that fails, it
            // counts as a store failure.
            if (!FlushVersion()) {
                _stopped = true;
                Fail(1);
                return;
            }
            _completed = true;
            if (_completesFunc) {
                // Held in a local, because the call may destroy this object together with its
                // members; nothing of it is used afterwards.
                auto complete = std::move(_completesFunc);
                complete();  // the manager may drop the task here
            }
        }
        return;
    }
    // At least one slot, so a setting of zero or less still makes progress.
    const auto slots = static_cast<std::size_t>(std::max(1, HotFixWork::FilesInFlight));
    // A loader's callback can outlive the task, so it holds only a weak pointer and does nothing
    // once that has expired.
    std::weak_ptr<bool> alive = _alive;
    while (_inFlight.size() < slots) {
        const std::string* next = nullptr;
        for (const auto* list : {&_hotFixSequence3, &_hotFixSequence2, &_hotFixSequence1}) {
            for (const auto& name : *list) {
                // Names stay queued while they load and may stand in several queues. With "a" in
                // flight and queued twice, the search passes over it both times and takes "b".
                if (_inFlight.count(name) == 0 && _hotFixFileList.count(name) != 0) {
                    next = &name;
                    break;
                }
            }
            if (next != nullptr) {
                break;
            }
        }
        if (next == nullptr) {
            return;
        }
        // A copy, since `next` points into a queue from which an answer may erase the name.
        const std::string name = *next;
        _hotFixFile = _hotFixFileList.at(name);
        auto loader = std::make_shared<HotFixDownLoader>(name);
        loader->SetHttpWebVersion(_hotFixFile.MD5);
        loader->SetStoreTarget(_hotFixFile, PersistentPath(name));
        // Registered before Load, because OnAnswer ignores names that are not in flight.
        _inFlight.emplace(name, loader);
        loader->Load(HotFixPathStatus::HttpWebReques,
                     [this, alive, name](HotFixEvent event, const std::string&) {
                         if (!alive.expired()) {
                             OnAnswer(name, event);
                         }
                     });
    }
}

void HotFixPlayAndDown::Fail(int code) {
    // What was stored before the failure is listed before the scripts hear of it.
    FlushVersion();
    // Code 1 means that storing failed and the task has stopped, code 2 that a download failed and
    // the task can be resumed.
    if (_playAndDownEvent) {
        _playAndDownEvent(code);
    }
}

void HotFixPlayAndDown::OnAnswer(const std::string& name, HotFixEvent event) {
    auto it = _inFlight.find(name);
    if (it == _inFlight.end() || _stopped) {
        return;
    }
    // Erasing the map entry drops its reference, and the loader is still asked below whether
    // storing failed.
    auto loader = it->second;
    _inFlight.erase(it);
    if (event == HotFixEvent::Error) {
        if (loader->StoreFailed()) {
            _stopped = true;
            for (auto& [n, l] : _inFlight) {
                l->Cancel();
            }
            _inFlight.clear();
            Fail(1);
            return;
        }
        // When several loaders fail in a row, only the first finds the flag set and reports code
        // 2. Files still in flight are recorded as usual, but LoadNext starts no new ones. The
        // failed name stays queued for the next start.
        const bool wasRunning = _isPlayAndDown;
        _isPlayAndDown = false;
        if (wasRunning) {
            Fail(2);
        }
        return;
    }
    const HotFixFile file = _hotFixFileList.at(name);
    std::vector<HotFixDownLoaderEvent> callbacks;
    try {
        // The loader stored the file under its name; the version text lists it now.
        const std::string path = PersistentPath(name);
        _versionWriter.Append(file, path);
        _versionWriter.FlushIfDue();
        // The name leaves the queues and the list before the callbacks run, so a callback that
        // requests it again is served from disk.
        RemoveName(_hotFixSequence1, name);
        RemoveName(_hotFixSequence2, name);
        RemoveName(_hotFixSequence3, name);
        _hotFixFileList.erase(name);
        if (auto found = _hotFixEvent.find(name); found != _hotFixEvent.end()) {
            callbacks = std::move(found->second);
            _hotFixEvent.erase(found);
        }
        if (!callbacks.empty()) {
            auto bytes = engine::files::ReadAll(path);
            if (!bytes) {
                throw std::runtime_error("cannot read back " + path);
            }
            std::weak_ptr<bool> alive = _alive;
            for (auto& callback : callbacks) {
                if (callback) {
                    callback(HotFixEvent::Complete, *bytes);
                }
                // A callback may drop the task, so this is checked before any member is touched
                // again.
                if (alive.expired()) {
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        L::LogError(std::string("HotFixPlayAndDown: ") + e.what());
        // An exception from recording, reading back or a callback is treated like a failed store.
        _stopped = true;
        for (auto& [n, l] : _inFlight) {
            l->Cancel();
        }
        _inFlight.clear();
        Fail(1);
        return;
    }
    LoadNext();
}
