// The hot-update manager: brings the client's resources up to date before the scripts start. It reads
// the version file from the package, the persistent data directory and the resource store, deletes what
// is stale, has the update worker (HotFixWork) fetch what the start needs, leaves the rest to the
// download-while-playing task (HotFixPlayAndDown) in such releases, records the new version and starts
// the script host. It also sends the user to a package download when the client is too old.
//
// The remote version file is read only when its signature (store name + ".sig") verifies with the
// release's public key (HotFixSignature.h), unless the release turns the check off; a missing or wrong
// signature is handled like a failed fetch of the remote copy.
//
// Ownership: the component lives on the surviving scene object "HitFixManager", which GetInstance()
// creates; it stays for the process to serve the download-while-playing task and the repackaging rule.
// The script host stands above the hot update and installs how it is created (SetScriptHostFactory).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Statics.h"
#include "hotfix/HotFixTypes.h"
#include "hotfix/HotFixVersion.h"
#include "launch/shared/EventUtils.h"

class HotFixPlayAndDown;
class HotFixWork;

class HotFixManager final : public engine::Behaviour {
public:
    static std::shared_ptr<HotFixManager> GetInstance();
    // The manager when one exists (nothing is created), else null.
    static std::shared_ptr<HotFixManager> Current();

    HotFixManager();
    ~HotFixManager() override;

    // Repackaging rule: false without a repackaging key; otherwise true when `ListMaJia` holds the name
    // or when hot updates are off.
    bool IsMaJia(const std::string& md5) const;
    // A size in bytes as text: "0B", "1023B", "1.5KB", "1MB", "1.50GB".
    static std::string GetSizeString(double size);

    // Forwarded to the download-while-playing task; without one IsHotFixFile is false, IsHoxFixComplete
    // true and the others do nothing.
    void LuaPlayAndDownEvent(EventUtils::EventWithInt event);
    // Cancels every delayed call pending on this component first.
    void StartPlayAndDown();
    bool IsHotFixFile(const std::string& name) const;
    void LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent event);
    void SequenceHoxFixFile(const std::string& name);
    bool IsHoxFixComplete() const;

    // Names of current files whose package copy is a repackaging file.
    std::vector<std::string> ListMaJia;

    // Release settings: the public key (64 hexadecimal digits) the store's version files are signed
    // with, and whether their signature is checked.
    static std::string SignatureKey;
    static bool VerifySignature;

    // How the script host is created at the end of the update (installed by the host).
    static void SetScriptHostFactory(std::function<void()> create);
    // Ends the application through the SDK (every "quit" button of the update).
    static void QuitApplication();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ClientCheck();
    void OnLocalAnswer(HotFixEvent event, const std::string& bytes);
    // Starts reading the package's version file (with the names of the current repackaging key).
    void ReadPackageVersion();
    // Calls `then` with the package's version file: at once when its read has answered, else when it
    // does.
    void WithPackageVersion(HotFixDownLoaderEvent then);
    void OnCompareLocal();
    // The answers for the remote version file and for its signature; `signatureUrl` is empty when
    // signatures are not checked (and none was fetched).
    void OnRemoteAnswer(HotFixEvent event, const std::string& bytes, HotFixEvent signatureEvent,
                        const std::string& signature, const std::string& signatureUrl);
    void OnCompareHotFixNext(std::string bytes);
    void RemoteFailed(const std::string& reason);
    // Step S: the remote version file verbatim becomes the persistent copy; false when it could not be
    // written.
    bool SaveNewVersion();
    void Launch();
    void ShowBubble(const std::string& text);
    void ShowQuit(const std::string& text);
    std::string PersistentPath(const std::string& name) const;
    void DeletePersistent(const std::string& name) const;

    static std::shared_ptr<HotFixManager> _instance;
    static engine::StaticReset _reset;

    std::shared_ptr<HotFixPlayAndDown> _hotFixPlayAndDown;
    std::shared_ptr<HotFixWork> _hotFixWork;
    // Finished workers and tasks, dropped at the next frame (they may still be on the stack).
    std::vector<std::shared_ptr<void>> _retired;
    std::string _remoteUrl;
    struct PackageVersionRead;
    std::shared_ptr<PackageVersionRead> _packageVersion;
    bool _launched = false;
    std::string _versionFileName;
    std::string _versionMaJia;
    std::unique_ptr<HotFixVersion> _localVersion;
    std::unique_ptr<HotFixVersion> _inSideVersion;
    std::unique_ptr<HotFixVersion> _httpWebVersion;
    bool _hasUp = false;
    std::string _hotBytes;
};
