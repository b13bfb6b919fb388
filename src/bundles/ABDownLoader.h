// A batch: a bundle (or several) with every bundle they need, loaded one after another in the order of
// the manager's expansion under one sign, with progress and completion callbacks. A synchronous batch
// can spread its loads over frames: after `FpsNum` loads of bundles that were not loaded yet it pauses
// for one frame (a one-frame timer). Bundles already loaded count towards the batch at once.
//
// Ownership: whoever created the batch holds it; its loaders hold it too while they owe it a completion,
// so a batch started and dropped still completes. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundles/DownLoaderState.h"
#include "launch/shared/EventUtils.h"
#include "launch/timers/FrameTick.h"

class ABDLManager;
class DownLoader;

class ABDownLoader : public std::enable_shared_from_this<ABDownLoader> {
public:
    // A batch for one bundle and its dependencies.
    ABDownLoader(const std::string& path, std::string sign, bool async);
    // A batch for several bundles and their dependencies.
    ABDownLoader(const std::vector<std::string>& path, std::string sign, bool async);
    ~ABDownLoader();
    ABDownLoader(const ABDownLoader&) = delete;
    ABDownLoader& operator=(const ABDownLoader&) = delete;

    // Starts the batch or joins it; either callback may be empty. A complete batch reports progress 1
    // and completion before returning.
    void Load(EventUtils::Event complete, EventUtils::EventWithFloat progress);
    // Gives the batch's sign to every loader of the batch, once.
    void AddSign();
    // Stops the batch and withdraws its sign from every loader; the batch can be loaded again.
    void UnLoad();

    // From 0 to 1: loaders reported over loaders in the batch while running.
    float Progress() const;
    DownLoaderState State() const { return _state; }
    const std::string& Sign() const { return _sign; }
    // The expanded, ordered bundle list.
    const std::vector<std::string>& LoadPath() const { return _loadPath; }

    // Synchronous batches: at most this many actual loads per frame (0 or less: no limit).
    int FpsNum = 0;

private:
    void Step(const std::shared_ptr<DownLoader>& finished);
    void StartNext();
    void Completes();

    std::shared_ptr<ABDLManager> _ABDLManager;
    std::vector<std::string> _loadPath;
    std::string _sign;
    std::vector<std::shared_ptr<DownLoader>> _downLoader;
    std::vector<EventUtils::Event> _completes;
    std::vector<EventUtils::EventWithFloat> _progress;
    DownLoaderState _state = DownLoaderState::None;
    bool _async = false;
    bool _addSign = false;
    int _completeCount = 0;
    int _loadIndex = 0;
    int _nowFpsNum = 0;
    std::optional<FrameTick> _frameTick;
};
