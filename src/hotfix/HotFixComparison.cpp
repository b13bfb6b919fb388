// The comparison of a base version list with the remote one.
#include "hotfix/HotFixComparison.h"

HotFixComparison HotFixComparison::Compare(const HotFixVersion& base, const HotFixVersion& remote,
                                           bool playAndDown) {
    HotFixComparison c;
    c.VersionText = std::to_string(remote.ResVersion) + ",False\n";
    // An entry is current when the remote list has its name with the same digest; the remote entries
    // found current are marked by their position, so the walk over the remote list asks no index.
    std::vector<bool> current(remote.ResFileByName.Count(), false);
    const HotFixFile* first = remote.ResFileByName.Count() > 0 ? &*remote.ResFileByName.begin() : nullptr;
    for (const auto& f : base.ResFileByName) {
        const HotFixFile* r = remote.ResFileByName.Find(f.Name);
        if (r != nullptr && r->MD5 == f.MD5) {
            current[static_cast<std::size_t>(r - first)] = true;
            if (f.IsMaJia) {
                c.ListMaJia.push_back(f.Name);
            }
            c.VersionText += f.ToLine();
        } else {
            c.Stale.push_back(f.Name);
        }
    }
    std::size_t i = 0;
    for (const auto& r : remote.ResFileByName) {
        if (!current[i++]) {
            (!playAndDown || r.Local ? c.Download : c.Later).push_back(r);
        }
    }
    return c;
}
