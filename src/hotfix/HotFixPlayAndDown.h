// The download-while-playing task: fetches the files that may wait while the game runs, in the
// comparison's order, except that files wanted now (LoadHoxFixFile, the urgent list) and files wanted
// soon (SequenceHoxFixFile, the soon list) take the next free slot first. Each stored file is recorded in
// the persistent version file as the update worker does (HotFixVersionWriter.h); failures reach the scripts
// through one callback (1: storing failed, the task stops for this run; 2: a download failed, the task pauses
// and can be started again). When no file is left the completion is called (the manager saves the new
// version).
//
// Up to HotFixWork::FilesInFlight files are fetched at once. Ownership: the manager holds the task until
// its completion; loaders' answers refer to it through a token that dies with it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hotfix/HotFixFile.h"
#include "hotfix/HotFixTypes.h"
#include "hotfix/HotFixVersionWriter.h"
#include "launch/shared/EventUtils.h"

class HotFixDownLoader;

class HotFixPlayAndDown {
public:
    // Fills the pending files and the background order; starts nothing.
    HotFixPlayAndDown(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                      std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc);
    ~HotFixPlayAndDown();
    HotFixPlayAndDown(const HotFixPlayAndDown&) = delete;
    HotFixPlayAndDown& operator=(const HotFixPlayAndDown&) = delete;

    // The scripts' failure callback.
    void LuaPlayAndDownEvent(EventUtils::EventWithInt event);
    // Starts the chain unless it runs (or stopped after a storing failure).
    void StartPlayAndDown();
    // The file is still pending.
    bool IsHotFixFile(const std::string& name) const;
    // The file is wanted now: urgent list (once), `event` joins its callbacks (called with Complete and
    // the file's bytes once it is stored), and the chain starts. A name that is not pending is answered
    // at once: Complete with the stored file's bytes when there is one, otherwise Error.
    void LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent event);
    // The file is wanted soon: soon list (once). A name that is not pending is ignored.
    void SequenceHoxFixFile(const std::string& name);
    // No file is pending.
    bool IsComplete() const;

private:
    // Starts files while slots are free: urgent, then soon, then background order.
    void LoadNext();
    void OnAnswer(const std::string& name, HotFixEvent event);
    void Fail(int code);
    // Writes the lines appended so far; false when that fails.
    bool FlushVersion();
    static void RemoveName(std::vector<std::string>& list, const std::string& name);

    std::shared_ptr<std::string> _stringBuilder;
    std::string _localVersionPath;
    HotFixCompletes _completesFunc;
    HotFixFile _hotFixFile;
    std::unordered_map<std::string, HotFixFile> _hotFixFileList;
    std::unordered_map<std::string, std::vector<HotFixDownLoaderEvent>> _hotFixEvent;
    std::vector<std::string> _hotFixSequence1;
    std::vector<std::string> _hotFixSequence2;
    std::vector<std::string> _hotFixSequence3;
    bool _isPlayAndDown = false;
    EventUtils::EventWithInt _playAndDownEvent;

    HotFixVersionWriter _versionWriter;
    std::unordered_map<std::string, std::shared_ptr<HotFixDownLoader>> _inFlight;
    bool _stopped = false;
    bool _completed = false;
    std::shared_ptr<bool> _alive;
};
