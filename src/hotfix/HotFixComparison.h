// The file comparison of the hot update: a base version list (persistent or package copy) against the
// remote list decides which files are current, which persistent files are stale, what is downloaded
// before the start and what may wait, and the new version text that lists the current files under an
// incomplete first line.
#pragma once

#include <string>
#include <vector>

#include "hotfix/HotFixVersion.h"

class HotFixComparison {
public:
    // The remote `ResVersion`, ",False", then one line per current entry in the base's order.
    std::string VersionText;
    // Remote entries that are not current: needed before the start (all of them unless
    // download-while-playing, else those marked `Local`), and the rest.
    std::vector<HotFixFile> Download;
    std::vector<HotFixFile> Later;
    // Base entries that the remote list no longer holds with the same digest: their files go.
    std::vector<std::string> Stale;
    // Current entries marked as repackaging files.
    std::vector<std::string> ListMaJia;

    static HotFixComparison Compare(const HotFixVersion& base, const HotFixVersion& remote, bool playAndDown);
};
