// The update worker: downloads the files the game needs before it may start. It asks first (text 12
// with the total size), shows the progress bar, stores each file as it arrives and rewrites the
// persistent version file as files arrive (HotFixVersionWriter.h), and asks again (text 14) when a download
// fails.
//
// Up to `FilesInFlight` files are fetched at once (1: one after another, each stored before the next
// starts). A file whose transfer has ended frees its transfer slot while it is checked and stored on a
// writer thread, with at most `FilesInFlight` files being stored besides. The progress bar and the size
// texts count bytes received; files are stored in the order they arrive, and each stored file's line is
// appended to the version text then. After a failure no further file starts, and the one retry prompt
// comes once the running transfers have ended. Before asking, the free space of the persistent data
// directory is compared with what must be written; when it cannot fit, the storage message (text 8) is
// shown at once.
//
// Ownership: the manager holds the worker until it has called its completion; prompt answers refer to
// it through a token that dies with it. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Routine.h"
#include "hotfix/HotFixFile.h"
#include "hotfix/HotFixTypes.h"
#include "hotfix/HotFixVersionWriter.h"

class HotFixDownLoader;

class HotFixWork {
public:
    // Files downloaded at once; the release setting is the default.
    static int FilesInFlight;

    // Starts the worker (the size prompt, or the storage message). `stringBuilder` is the version text
    // built by the comparison; the worker appends the stored files to it.
    HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
               std::vector<HotFixFile> hotFixFileList, HotFixCompletes completesFunc);
    ~HotFixWork();
    HotFixWork(const HotFixWork&) = delete;
    HotFixWork& operator=(const HotFixWork&) = delete;

    // Whether another file may start with `transferring` of the `started` files still transferring.
    static bool MayStart(std::size_t transferring, std::size_t started);

private:
    struct Slot {
        HotFixFile file;
        std::shared_ptr<HotFixDownLoader> loader;
    };

    // Step 2: shows the progress and starts files while slots are free; completes when all are stored.
    void Load();
    void LoadStep();
    void OnAnswer(const std::string& name, HotFixEvent event);
    // Stores a verified file: the temporary file becomes the file, its line is appended, and the version
    // file is rewritten when it is due. Throws on any failure.
    void SaveHotFixFile(const Slot& slot);
    void ShowProgress();
    void ShowStorageFull();
    static engine::Routine FollowProgress(HotFixWork* self, std::weak_ptr<bool> alive);
    void Stop();
    // Writes the lines appended so far; false (and the storage message) when that fails.
    bool FlushVersion();

    std::shared_ptr<std::string> _stringBuilder;
    std::string _localVersionPath;
    // The files not started yet, in order.
    std::deque<HotFixFile> _hotFixFileList;
    // Files that had neither a stored copy nor a partial file when the worker started, and have not been
    // tried since.
    std::unordered_set<std::string> _nothingOnDisk;
    HotFixCompletes _completesFunc;
    HotFixFile _hotFixFile;
    double _size = 0;
    std::string _totalSize;
    double _totalSizeNum = 0;

    HotFixVersionWriter _versionWriter;
    std::vector<Slot> _inFlight;
    bool _failed = false;
    bool _stopped = false;
    bool _done = false;
    bool _following = false;
    bool _loading = false;
    bool _loadAgain = false;
    std::shared_ptr<bool> _alive;
};
