// The comparison of a base version list with the remote one.
#include "hotfix/HotFixComparison.h"

HotFixComparison HotFixComparison::Compare(const HotFixVersion& base, const HotFixVersion& remote,
                                           bool playAndDown) {
    HotFixComparison c;
    c.VersionText = std::to_string(remote.ResVersion) + ",False\n";
    // An entry is current when the remote list has its name with the same digest; the remote entries
    // are then walked once, checking each against the base by name.
    for (const auto& f : base.ResFileByName) {
        const HotFixFile* r = remote.ResFileByName.Find(f.Name);
        if (r != nullptr && r->MD5 == f.MD5) {
            if (f.IsMaJia) {
                c.ListMaJia.push_back(f.Name);
            }
            c.VersionText += f.ToLine();
        } else {
            c.Stale.push_back(f.Name);
        }
    }
    for (const auto& r : remote.ResFileByName) {
        const HotFixFile* b = base.ResFileByName.Find(r.Name);
        if (b != nullptr && b->MD5 == r.MD5) {
            continue;
        }
        (!playAndDown || r.Local ? c.Download : c.Later).push_back(r);
    }
    return c;
}
