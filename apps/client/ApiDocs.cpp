// The api-docs command of the client.
#include "ApiDocs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/script/ApiReference.h"
#include "engine/script/BindingCatalog.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"

namespace {

// What `kestrel script` gives scripts beside the bridge (ScriptRunner.h).
constexpr const char* kRunnerGlobals =
    R"(-- `kestrel script`: the runner's class listing and the script's arguments, and the per-frame function
-- a script may define.
for _, name in ipairs({"members", "arg"}) do
    read_globals[#read_globals + 1] = name
end
globals = {"OnFrame"}
)";

// The error code of create_directories is not looked at, because a folder that is still missing
// makes the open fail and the check below reports that. The stream is closed before it is checked,
// so an error that shows only when the buffered text is flushed counts too.
bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "kestrel api-docs: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

// The pages are generated in memory first, then stale files are removed, then the new ones are
// written. The first file that cannot be written ends the run with status 1, and the ones before
// it stay.
int WriteApiDocs(const std::string& dir, const std::string& luacheckrc) {
    namespace fs = std::filesystem;
    engine::script::LuaEnv env;
    engine::script::InstallAllBindings(env);
    const auto& catalog = engine::script::BindingCatalog::Of(env);
    const auto files = engine::script::WriteApiReference(catalog);
    const fs::path root(dir);
    // Pages and stubs that are not generated any more go, so the folder is what the bindings say.
    std::set<fs::path> written;
    for (const auto& [name, text] : files) {
        // Both sides of the later lookup are normalised, since the set compares paths by their
        // text and not by the file they lead to.
        written.insert((root / name).lexically_normal());
    }
    std::error_code ec;
    // Only .md files directly in the root and .lua files directly in stubs can be removed; other
    // files and deeper folders are left alone. On a first run the folders do not exist: with an
    // error code the iterator is then simply empty.
    for (const fs::path& folder : {root, root / "stubs"}) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path p = entry.path().lexically_normal();
            const bool ours = p.extension() == (folder == root ? ".md" : ".lua");
            if (entry.is_regular_file() && ours && !written.contains(p)) {
                fs::remove(p, ec);
            }
        }
    }
    for (const auto& [name, text] : files) {
        if (!WriteFile(root / name, text)) {
            return 1;
        }
    }
    if (!luacheckrc.empty()) {
        // The stubs are annotations, not scripts: luacheck leaves them out.
        fs::path base = fs::path(luacheckrc).parent_path();
        if (base.empty()) {
            base = ".";
        }
        const fs::path stubs =
            (root / "stubs").lexically_normal().lexically_relative(base.lexically_normal());
        const std::string more = std::string(kRunnerGlobals) +
                                 "\n-- The annotation stubs of the reference.\n" + "exclude_files = {\"" +
                                 stubs.generic_string() + "/*.lua\"}\n";
        if (!WriteFile(luacheckrc, engine::script::WriteLuacheckConfig(catalog, more))) {
            return 1;
        }
    }
    return 0;
}
