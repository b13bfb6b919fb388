// The comparison of a base version list with the remote one.
#include "hotfix/HotFixComparison.h"

HotFixComparison HotFixComparison::Compare(const HotFixVersion& base, const HotFixVersion& remote,
                                           bool playAndDown) {
    HotFixComparison c;
    c.VersionText = std::to_string(remote.ResVersion) + ",False\n";
    // An entry is current when the remote list has its name with the same digest; the remote entries
    // found current are marked by their position, so the walk over the remote list asks no index.
    std::vector<bool> current(remote.ResFileByName.Count(), false);
    const std::size_t remoteCount = remote.ResFileByName.Count();
    const HotFixEntry* first = remoteCount > 0 ? &remote.ResFileByName.At(0) : nullptr;
    // Two releases' lists mostly share their order, so the remote entry after the last one found is
    // tried first: the walk then reads both lists in order and asks the index only where they differ.
    // Names are unique in a list, so an equal name at that position is the entry the index would give.
    std::size_t next = 0;
    std::size_t lineBytes = 0;
    for (const auto& f : base.ResFileByName) {
        const HotFixEntry* r = nullptr;
        if (next < remoteCount && first[next].Name == f.Name) {
            r = &first[next];
        } else {
            r = remote.ResFileByName.Find(f.Name);
        }
        if (r != nullptr) {
            next = static_cast<std::size_t>(r - first) + 1;
        }
        if (r != nullptr && r->MD5 == f.MD5) {
            current[static_cast<std::size_t>(r - first)] = true;
            if (f.IsMaJia) {
                c.ListMaJia.emplace_back(f.Name);
            }
            if (lineBytes == 0) {
                // Room for a line of this length per base entry, once.
                const std::size_t before = c.VersionText.size();
                f.AppendLine(c.VersionText);
                lineBytes = c.VersionText.size() - before;
                c.VersionText.reserve(before + (lineBytes + 8) * base.ResFileByName.Count());
            } else {
                f.AppendLine(c.VersionText);
            }
        } else {
            c.Stale.emplace_back(f.Name);
        }
    }
    std::size_t i = 0;
    for (const auto& r : remote.ResFileByName) {
        if (!current[i++]) {
            (!playAndDown || r.Local ? c.Download : c.Later).push_back(r.ToFile());
        }
    }
    return c;
}
