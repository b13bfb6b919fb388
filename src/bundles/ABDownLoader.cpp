// A batch of bundle loads.
#include "bundles/ABDownLoader.h"

#include "bundles/ABDLManager.h"
#include "bundles/DownLoader.h"

// Loads a list of bundles strictly one at a time, moving on only when the current loader reports
// back. The constructor expands the request and fetches one loader per name; Load signs all of
// them and enters Step, which counts a finished loader, reports progress and calls StartNext,
// whose loader calls Step again. With synchronous loads that chain runs nested inside Load, except
// where a one-frame timer breaks it. UnLoad rewinds the batch so that Load can start again from
// the first bundle.
ABDownLoader::ABDownLoader(const std::string& path, std::string sign, bool async)
    : ABDownLoader(std::vector<std::string>{path}, std::move(sign), async) {}

ABDownLoader::ABDownLoader(const std::vector<std::string>& path, std::string sign, bool async)
    : _ABDLManager(ABDLManager::GetInstance()), _sign(std::move(sign)), _async(async) {
    _loadPath = _ABDLManager->GetDependencies(path, true);
    _downLoader.reserve(_loadPath.size());
    for (const std::string& name : _loadPath) {
        _downLoader.push_back(_ABDLManager->DownLoader(name));
    }
}

ABDownLoader::~ABDownLoader() = default;

void ABDownLoader::Load(EventUtils::Event complete, EventUtils::EventWithFloat progress) {
    switch (_state) {
        case DownLoaderState::Running:
            if (complete) {
                _completes.push_back(std::move(complete));
            }
            if (progress) {
                _progress.push_back(std::move(progress));
            }
            return;
        case DownLoaderState::Complete:
            if (progress) {
                progress(1.0f);
            }
            if (complete) {
                complete();
            }
            return;
        case DownLoaderState::None:
            break;
    }
    if (complete) {
        _completes.push_back(std::move(complete));
    }
    if (progress) {
        _progress.push_back(std::move(progress));
    }
    // The whole batch is signed before the first load starts, so a bundle that is already open
    // stays held while it waits its turn.
    AddSign();
    _state = DownLoaderState::Running;
    Step(nullptr);
}

void ABDownLoader::AddSign() {
    if (_addSign) {
        return;
    }
    _addSign = true;
    for (const auto& loader : _downLoader) {
        loader->AddSign(_sign);
    }
}

void ABDownLoader::Step(const std::shared_ptr<DownLoader>& finished) {
    // A batch over no bundle has nothing to wait for.
    if (_loadPath.empty()) {
        Completes();
        return;
    }
    if (finished) {
        ++_completeCount;
        // The state is still Running here, so the last of four bundles reports 4/4 = 1 before
        // Completes changes the state.
        const float progress = Progress();
        // Callbacks may unload the batch: call a copy.
        const auto callbacks = _progress;
        for (const auto& p : callbacks) {
            p(progress);
        }
        if (_completeCount == static_cast<int>(_loadPath.size())) {
            Completes();
            return;
        }
    }
    if (_loadIndex >= static_cast<int>(_loadPath.size())) {
        return;
    }
    // With FpsNum 2 and five unloaded bundles that each load at once, the frames get 2, 2 and 1
    // loads. The count restarts at 0 before the pause, and the timer then calls StartNext
    // directly, past this test.
    if (!_async && FpsNum > 0 && _nowFpsNum >= FpsNum) {
        _nowFpsNum = 0;
        auto self = shared_from_this();
        _frameTick.emplace(1, [self] {
            self->_frameTick.reset();
            self->StartNext();
        });
        return;
    }
    StartNext();
}

void ABDownLoader::StartNext() {
    if (_state != DownLoaderState::Running || _loadIndex >= static_cast<int>(_loadPath.size())) {
        return;
    }
    const std::shared_ptr<DownLoader> loader = _downLoader[static_cast<std::size_t>(_loadIndex)];
    // Advanced before Load, because a synchronous load calls Step before it returns and would
    // otherwise start the same bundle again.
    ++_loadIndex;
    if (loader->State() != DownLoaderState::Complete) {
        ++_nowFpsNum;
    }
    auto self = shared_from_this();
    loader->Load([self](const std::shared_ptr<DownLoader>& done) { self->Step(done); }, _async, _sign);
}

float ABDownLoader::Progress() const {
    switch (_state) {
        case DownLoaderState::Running:
            return _loadPath.empty()
                       ? 0.0f
                       : static_cast<float>(_completeCount) / static_cast<float>(_loadPath.size());
        case DownLoaderState::Complete:
            return 1.0f;
        case DownLoaderState::None:
            break;
    }
    return 0.0f;
}

void ABDownLoader::Completes() {
    // The state and the lists change before the calls, so a callback may call Load or UnLoad
    // without disturbing this loop.
    _state = DownLoaderState::Complete;
    auto completes = std::move(_completes);
    _completes.clear();
    _progress.clear();
    for (const auto& c : completes) {
        c();
    }
}

void ABDownLoader::UnLoad() {
    if (_state == DownLoaderState::None) {
        return;
    }
    _completeCount = 0;
    _loadIndex = 0;
    _completes.clear();
    _progress.clear();
    if (_frameTick) {
        _frameTick->Destroy();
        _frameTick.reset();
    }
    _addSign = false;
    _state = DownLoaderState::None;
    for (const auto& loader : _downLoader) {
        loader->UnLoad(_sign);
    }
}
