// Pins a changing set of bundles under one sign: the pinned set is made equal to some bundles and their
// dependencies, and bundles that leave the set lose the sign (and are released when it was their last).
// Nothing is loaded here; pinned bundles that others load stay open until they are unpinned.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ABDLManager;

class ABTemporary {
public:
    explicit ABTemporary(std::string sign);

    // Makes the pinned set equal to the ordered expansion of these bundles.
    void Temporary(const std::vector<std::string>& path);
    // Unpins everything.
    void Destroy();

    const std::vector<std::string>& List() const { return _list; }

private:
    std::string _sign;
    std::vector<std::string> _list;
    std::shared_ptr<ABDLManager> _ABDLManager;
};
