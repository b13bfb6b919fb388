// The hot update as the bundles see it: whether a packaged file is a repackaging file, and the
// download-while-playing task that fetches a bundle file still pending when a loader needs it.
//
// The hot update installs its implementation; without one no packaged file counts as a repackaging file
// and no file is pending, so every bundle is read from disk. Tests install doubles. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BundleUpdates {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Called once the task has stored a requested file: true and its bytes; false and nothing when the
    // file did not arrive.
    using Delivered = std::function<void(bool complete, const Bytes& bytes)>;

    virtual ~BundleUpdates() = default;

    // The packaged copy of the stored file `name` (a hashed name) carries the repackaging prefix and the
    // repackaging name.
    virtual bool IsMaJia(const std::string& name) const = 0;
    // The download-while-playing task exists and has not stored every file yet.
    virtual bool HasPendingDownloads() const = 0;
    // The task exists and the stored file `name` is still pending.
    virtual bool IsHotFixFile(const std::string& name) const = 0;
    // The file is wanted now: the task fetches it before anything else and calls `delivered` once it is
    // stored (a failed download keeps the request until a later run stores the file).
    virtual void LoadHoxFixFile(const std::string& name, Delivered delivered) = 0;
    // The file is wanted soon: it moves ahead of the background order.
    virtual void SequenceHoxFixFile(const std::string& name) = 0;

    // Installs the hot update's side (null removes it); the reset of process state removes it too.
    static void Install(std::shared_ptr<BundleUpdates> updates);
    // The installed side, or null.
    static BundleUpdates* Current();

    // The shorthands the bundle classes use: false / nothing without an installed side.
    static bool MaJia(const std::string& name);
    static bool Pending(const std::string& name);
};
