// The hot-update test fixture.
#include "HotFixFixture.h"

#include <algorithm>

#include "DevServer.h"
#include "WebWait.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/web/WebLoader.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixSignature.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace hotfixtest {

// Uses HotFixDisk::Md5, the hasher the update's disk code also offers, so store names, version
// entries and expected values in the tests all come from one implementation.
std::string Md5(const std::string& bytes) {
    HotFixDisk::Md5 md5;
    md5.Update(bytes);
    return md5.Finish();
}

// Digest and size are taken from the bytes themselves, so an entry always describes its content:
// "alpha" gives Size 5 and the digest of those five bytes. Entries are added in the order of
// `files`, and an empty list gives a version text with no files.
std::string VersionText(int version, bool complete, const std::vector<File>& files) {
    HotFixVersion v;
    v.ResVersion = version;
    v.IsResFull = complete;
    for (const auto& f : files) {
        HotFixFile entry;
        entry.Name = f.name;
        entry.MD5 = Md5(f.bytes);
        entry.Size = static_cast<int>(f.bytes.size());
        entry.Local = f.local;
        entry.IsMaJia = f.isMaJia;
        v.ResFileByName.Add(entry);
    }
    return v.Write();
}

void RecordingPrompts::ShowBubbleTips(const std::string& text, bool) {
    shown.push_back("bubble:" + text);
}

// The callback is only parked: the test has to call `pending` itself to press the button. A later
// prompt overwrites an earlier one that was not answered.
void RecordingPrompts::ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event, bool) {
    shown.push_back("one:" + text);
    pending = std::move(event);
    pendingText = text;
}

void RecordingPrompts::ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event, bool) {
    shown.push_back("two:" + text);
    // The answer is given inside this call, before the update code that asked gets control back.
    // `pending` and `pendingText` stay as they were, so an answered prompt does not end RunUpdate.
    if (answerTwoKey) {
        bool yes = answerTwoKey(text);
        event(yes);
        return;
    }
    pending = std::move(event);
    pendingText = text;
}

void RecordingPrompts::SetSliderShow(bool show) {
    shown.push_back(show ? "slider:on" : "slider:off");
}

void RecordingPrompts::SetSliderValue(float fillAmount) {
    slider.push_back(fillAmount);
}

bool RecordingPrompts::Showed(const std::string& entry) const {
    return std::find(shown.begin(), shown.end(), entry) != shown.end();
}

int RecordingPrompts::Count(const std::string& prefix) const {
    // rfind with position 0 can match only at the start, so "two:" counts the two-button prompts
    // and ignores the same text further inside an entry.
    return static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The settings below are process-wide statics, so each fixture assigns them anew and a test may
// change them after construction. Those not listed here, such as ServerConfig::ResVersion, keep
// their earlier value until Publish or the test sets them.
Fixture::Fixture(std::initializer_list<engine::testing::World::TypeRegistration> types)
    : _world(std::make_unique<engine::testing::World>(types)),
      _prompts(std::make_shared<RecordingPrompts>()),
      _launched(std::make_shared<bool>(false)) {
    AssetDataPath::GetInstance();
    SDKManager::GetInstance();
    AssetDataPath::IsHotFix = true;
    AssetDataPath::HotFixPlayAndDown = false;
    AssetDataPath::IsHotfixNow = false;
    AssetDataPath::ClientVersion = 3;
    ServerConfig::ClientVersion = 3;
    ServerConfig::Resource = _services.Server().HttpUrl();
    // The key pair is new for each fixture: Publish signs with the private half and the manager
    // checks with the public half.
    auto pair = HotFixSignature::GenerateKeyPair();
    _privateKey = pair.privateKeyPem;
    HotFixManager::SignatureKey = pair.publicKeyHex;
    HotFixManager::VerifySignature = true;
    HotFixPrompts::Install(_prompts);
    // The factory is held outside the fixture, so it keeps only a weak reference; a call after the
    // fixture is gone finds nothing to set.
    std::weak_ptr<bool> launched = _launched;
    HotFixManager::SetScriptHostFactory([launched] {
        if (auto l = launched.lock()) {
            *l = true;
        }
    });
    // Every prompt that asks to download is accepted unless a test says otherwise.
    _prompts->answerTwoKey = [](const std::string&) { return true; };
}

// The hooks are removed before the world is torn down. Without the explicit reset, _prompts and
// _launched would be destroyed before _world, as members go in reverse order of declaration.
Fixture::~Fixture() {
    HotFixManager::SetScriptHostFactory(nullptr);
    HotFixPrompts::Install(nullptr);
    _world.reset();
}

std::string Fixture::VersionName() {
    return ServerConfig::GetMD5HashFromString("version");
}

// Files of earlier releases stay in the store, as nothing is deleted here. The last call decides
// which version the server announces and which one StoreVersionText reads.
void Fixture::Publish(int version, const std::vector<File>& files, bool sign) {
    for (const auto& f : files) {
        _services.WriteFile(f.name + "_" + Md5(f.bytes), f.bytes);
    }
    const std::string text = VersionText(version, true, files);
    const std::string storeName = VersionName() + "_" + std::to_string(version);
    _services.WriteFile(storeName, text);
    if (sign) {
        _services.WriteFile(HotFixSignature::SignatureName(storeName),
                            HotFixSignature::Sign(text, _privateKey));
    }
    ServerConfig::ResVersion = version;
    _published = version;
}

// Writes only the list, not the files' bytes.
void Fixture::Package(int version, const std::vector<File>& files) {
    engine::files::WriteAtomic(engine::files::Join(_world->StreamingAssets(), VersionName()),
                               VersionText(version, true, files));
}

void Fixture::Persistent(int version, bool complete, const std::vector<File>& files) {
    for (const auto& f : files) {
        engine::files::WriteAtomic(PersistentPath(f.name), f.bytes);
    }
    engine::files::WriteAtomic(PersistentPath(VersionName()), VersionText(version, complete, files));
}

std::string Fixture::PersistentPath(const std::string& name) const {
    return engine::files::Join(_world->PersistentData(), name);
}

std::string Fixture::PersistentVersion() const {
    return engine::files::ReadAll(PersistentPath(VersionName())).value_or("<missing>");
}

std::string Fixture::StoreVersionText() const {
    return engine::files::ReadAll(_services.RootDir() + "/" + VersionName() + "_" +
                                  std::to_string(_published))
        .value_or("<missing>");
}

int Fixture::Requests(const std::string& storeName) {
    return _services.Server().RequestCount("/" + storeName);
}

bool Fixture::Quit() {
    return _world->GetPlayer().QuitRequested();
}

bool Fixture::Step(const std::function<bool()>& until, int maxFrames) {
    return kestrel::testing::StepUntil(*_world, until, maxFrames);
}

// Everything the update reads must be set up before this call. True means only that the update
// came to a stop, so a test still has to check Launched, Quit or the pending prompt.
bool Fixture::RunUpdate(int maxFrames) {
    HotFixManager::GetInstance();
    return Step([&] { return Launched() || Quit() || static_cast<bool>(_prompts->pending); }, maxFrames);
}

}  // namespace hotfixtest
