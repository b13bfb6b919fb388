// The update worker: the size prompt, parallel downloads, storing, progress and the retry prompt.
#include "hotfix/HotFixWork.h"

#include <algorithm>

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixDownLoader.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixPrompts.h"
#include "launch/texts/L.h"

int HotFixWork::FilesInFlight = release::HotFixWork_FilesInFlight;

namespace {

const engine::StaticReset g_reset{[] { HotFixWork::FilesInFlight = release::HotFixWork_FilesInFlight; }};

std::string PersistentPath(const std::string& name) {
    return engine::files::Join(engine::Application::PersistentDataPath(), name);
}

}  // namespace

bool HotFixWork::MayStart(std::size_t transferring, std::size_t started) {
    const auto slots = static_cast<std::size_t>(std::max(1, FilesInFlight));
    if (slots == 1) {
        return started == 0;  // one file after the other, each stored before the next starts
    }
    return transferring < slots && started < 2 * slots;
}

HotFixWork::HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                       std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc)
    : _stringBuilder(std::move(stringBuilder)),
      _localVersionPath(PersistentPath(versionFileName)),
      _hotFixFileList(std::make_move_iterator(hotFixFileList.begin()),
                      std::make_move_iterator(hotFixFileList.end())),
      _completesFunc(std::move(completesFunc)),
      _versionWriter(_localVersionPath, _stringBuilder),
      _alive(std::make_shared<bool>(true)) {
    for (const auto& f : _hotFixFileList) {
        _totalSizeNum += f.Size;
    }
    _totalSize = HotFixManager::GetSizeString(_totalSizeNum);

    // What is in the directory, read once: a file with neither a stored copy nor a partial file on disk
    // starts without looking for them.
    auto present = HotFixDisk::NamesIn(engine::Application::PersistentDataPath());
    std::uint64_t toWrite = 0;
    for (const auto& f : _hotFixFileList) {
        const bool stored = !present || present->count(f.Name) != 0;
        const bool partial = !present || present->count(f.Name + ".part") != 0;
        auto size = static_cast<std::uint64_t>(f.Size);
        if (partial) {
            // A partial file counts with what it already holds.
            auto part = HotFixDisk::FileSize(HotFixDisk::PartPath(PersistentPath(f.Name)));
            size -= part ? std::min(*part, size) : 0;
        }
        toWrite += size;
        if (!stored && !partial) {
            _nothingOnDisk.insert(f.Name);
        }
    }
    // What must be written: the files, and the version file rewritten beside its old copy.
    const std::uint64_t needed = toWrite + _stringBuilder->size() * 2 + 4096;
    auto free = HotFixDisk::FreeBytes(engine::Application::PersistentDataPath());
    if (free && *free < needed) {
        L::LogError("HotFixWork: " + std::to_string(needed) + " bytes to write, " + std::to_string(*free) +
                    " free in " + engine::Application::PersistentDataPath());
        ShowStorageFull();
        return;
    }

    std::weak_ptr<bool> alive = _alive;
    auto answer = [this, alive](bool yes) {
        if (alive.expired() || _stopped) {
            return;
        }
        if (!yes) {
            Stop();
            HotFixManager::QuitApplication();
            return;
        }
        if (auto* prompts = HotFixPrompts::Get()) {
            prompts->SetSliderShow(true);
        }
        Load();
    };
    const std::string text = L::Language(12, {_totalSize});
    if (auto* prompts = HotFixPrompts::Get()) {
        prompts->ShowTipsTwoKey(text, answer, false);
    } else {
        L::LogError("HotFixWork: no launcher window for the prompt: " + text);
    }
}

HotFixWork::~HotFixWork() {
    Stop();
}

void HotFixWork::Stop() {
    if (!_stopped) {
        try {
            _versionWriter.Flush();
        } catch (const std::exception& e) {
            L::LogError(std::string("HotFixWork: ") + e.what());
        }
    }
    _stopped = true;
    for (auto& slot : _inFlight) {
        slot.loader->Cancel();
    }
    _inFlight.clear();
}

bool HotFixWork::FlushVersion() {
    try {
        _versionWriter.Flush();
        return true;
    } catch (const std::exception& e) {
        L::LogError(std::string("HotFixWork.SaveHotFixFile: ") + e.what());
        ShowStorageFull();
        return false;
    }
}

void HotFixWork::ShowStorageFull() {
    Stop();
    const std::string text = L::Language(8);
    if (auto* prompts = HotFixPrompts::Get()) {
        prompts->ShowTipsOneKey(
            text, [](bool) { HotFixManager::QuitApplication(); }, false);
    } else {
        L::LogError("HotFixWork: " + text);
    }
}

void HotFixWork::ShowProgress() {
    double received = _size;
    for (const auto& slot : _inFlight) {
        received += static_cast<double>(std::min<std::uint64_t>(slot.loader->BytesReceived(),
                                                                static_cast<std::uint64_t>(slot.file.Size)));
    }
    auto* prompts = HotFixPrompts::Get();
    if (prompts == nullptr) {
        return;
    }
    prompts->ShowBubbleTips(L::Language(13) + HotFixManager::GetSizeString(received) + "/" + _totalSize,
                            false);
    // A list of empty files is done as soon as it starts: a full bar.
    prompts->SetSliderValue(_totalSizeNum > 0 ? static_cast<float>(received / _totalSizeNum) : 1.0f);
}

void HotFixWork::Load() {
    // An answer that comes at once (a file stored by an earlier run) or a transfer ending while files are
    // being started asks for another round instead of starting one inside this one.
    if (_loading) {
        _loadAgain = true;
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    _loading = true;
    do {
        _loadAgain = false;
        LoadStep();
        if (alive.expired()) {
            return;  // completed: the manager dropped the worker
        }
    } while (_loadAgain);
    _loading = false;
}

void HotFixWork::LoadStep() {
    if (_stopped || _done) {
        return;
    }
    if (_failed) {
        if (!_inFlight.empty()) {
            return;  // the prompt waits for the running transfers
        }
        if (!FlushVersion()) {
            return;
        }
        ShowProgress();
        std::weak_ptr<bool> alive = _alive;
        auto answer = [this, alive](bool yes) {
            if (alive.expired() || _stopped || !_failed) {
                return;
            }
            if (!yes) {
                Stop();
                HotFixManager::QuitApplication();
                return;
            }
            _failed = false;
            Load();
        };
        const std::string text = L::Language(14);
        if (auto* prompts = HotFixPrompts::Get()) {
            prompts->ShowTipsTwoKey(text, answer, false);
        } else {
            L::LogError("HotFixWork: " + text);
        }
        return;
    }
    if (_hotFixFileList.empty() && _inFlight.empty()) {
        if (!FlushVersion()) {
            return;
        }
        ShowProgress();
        _done = true;
        if (auto* prompts = HotFixPrompts::Get()) {
            prompts->SetSliderShow(false);
        }
        if (_completesFunc) {
            auto complete = std::move(_completesFunc);
            complete();  // the manager may drop the worker here
        }
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    for (;;) {
        std::size_t transferring = 0;
        for (const auto& slot : _inFlight) {
            transferring += slot.loader->IsTransferring() ? 1 : 0;
        }
        if (_hotFixFileList.empty() || _failed || _stopped || !MayStart(transferring, _inFlight.size())) {
            break;
        }
        HotFixFile file = std::move(_hotFixFileList.front());
        _hotFixFileList.pop_front();
        _hotFixFile = file;
        auto loader = std::make_shared<HotFixDownLoader>(file.Name);
        loader->SetHttpWebVersion(file.MD5);
        loader->SetStoreTarget(file, PersistentPath(file.Name));
        if (_nothingOnDisk.erase(file.Name) != 0) {
            loader->SetNothingOnDisk();  // true only before the file's first attempt
        }
        loader->SetTransferEnded([this, alive] {
            if (!alive.expired()) {
                Load();  // a transfer slot is free
            }
        });
        const std::string name = file.Name;
        _inFlight.push_back(Slot{std::move(file), loader});
        loader->Load(HotFixPathStatus::HttpWebReques,
                     [this, alive, name](HotFixEvent event, const std::string&) {
                         if (!alive.expired()) {
                             OnAnswer(name, event);
                         }
                     });
        if (alive.expired()) {
            return;
        }
    }
    ShowProgress();
    // The bar follows the bytes as they arrive, once per frame, while transfers run.
    if (!_inFlight.empty() && !_following) {
        _following = true;
        HotFixManager::GetInstance()->StartCoroutine(FollowProgress(this, _alive));
    }
}

engine::Routine HotFixWork::FollowProgress(HotFixWork* self, std::weak_ptr<bool> alive) {
    for (;;) {
        co_await engine::NextFrame{};
        if (alive.expired()) {
            co_return;
        }
        if (self->_stopped || self->_done || self->_failed || self->_inFlight.empty()) {
            self->_following = false;
            co_return;
        }
        self->ShowProgress();
    }
}

void HotFixWork::OnAnswer(const std::string& name, HotFixEvent event) {
    if (_stopped) {
        return;
    }
    auto it =
        std::find_if(_inFlight.begin(), _inFlight.end(), [&](const Slot& s) { return s.file.Name == name; });
    if (it == _inFlight.end()) {
        return;
    }
    Slot slot = std::move(*it);
    _inFlight.erase(it);
    if (event == HotFixEvent::Error) {
        if (slot.loader->StoreFailed()) {
            ShowStorageFull();
            return;
        }
        _failed = true;
        // Asked for again first after the retry prompt.
        _hotFixFileList.push_front(slot.file);
        Load();
        return;
    }
    try {
        SaveHotFixFile(slot);
    } catch (const std::exception& e) {
        L::LogError(std::string("HotFixWork.SaveHotFixFile: ") + e.what());
        ShowStorageFull();
        return;
    }
    _size += slot.file.Size;
    Load();
}

void HotFixWork::SaveHotFixFile(const Slot& slot) {
    // The loader stored the file under its name; the version text lists it now.
    _versionWriter.Append(slot.file, PersistentPath(slot.file.Name));
    _versionWriter.FlushIfDue();
}
