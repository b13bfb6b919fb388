// The fixture of the hot-update tests: a test world, the local services serving a resource store, a
// package and a persistent data directory to fill, a signing key pair, and launcher prompts that record
// what the update shows and answer as the test says.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "LocalServices.h"
#include "engine/testing/World.h"
#include "hotfix/HotFixPrompts.h"
#include "hotfix/HotFixVersion.h"

namespace hotfixtest {

// One resource file of a release.
struct File {
    std::string name;
    std::string bytes;
    bool local = false;
    bool isMaJia = false;
};

std::string Md5(const std::string& bytes);
// The version text of `files` at `version`.
std::string VersionText(int version, bool complete, const std::vector<File>& files);

// What the update showed, in order: "bubble:TEXT", "one:TEXT", "two:TEXT", "slider:on", "slider:off";
// the bar's values separately.
class RecordingPrompts final : public HotFixPrompts {
public:
    void ShowBubbleTips(const std::string& text, bool) override;
    void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event, bool) override;
    void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event, bool) override;
    void SetSliderShow(bool show) override;
    void SetSliderValue(float fillAmount) override;

    // How a two-button prompt is answered (at once, as a tap in the same frame would); unset leaves it
    // pending in `pending`.
    std::function<bool(const std::string&)> answerTwoKey;
    EventUtils::EventWithBool pending;
    std::string pendingText;

    std::vector<std::string> shown;
    std::vector<float> slider;
    bool Showed(const std::string& entry) const;
    int Count(const std::string& prefix) const;
};

class Fixture {
public:
    // `types` as the world takes them (the launcher window's tests register the engine's types).
    explicit Fixture(std::initializer_list<engine::testing::World::TypeRegistration> types = {});
    ~Fixture();

    engine::testing::World& World() { return *_world; }
    kestrel::testing::LocalServices& Services() { return _services; }
    RecordingPrompts& Prompts() { return *_prompts; }

    // The version file's stored name.
    static std::string VersionName();
    // Publishes a release in the store: each file as Name_MD5, the version file as NAME_version, and
    // its signature (signed with this fixture's key unless `sign` is false). Sets the server's resource
    // version to `version`.
    void Publish(int version, const std::vector<File>& files, bool sign = true);
    // The package's version file (complete).
    void Package(int version, const std::vector<File>& files);
    // The persistent version file and the files it lists (as an earlier update left them).
    void Persistent(int version, bool complete, const std::vector<File>& files);

    std::string PersistentPath(const std::string& name) const;
    std::string PersistentVersion() const;
    std::string StoreVersionText() const;
    // Requests the store received for a file's store name.
    int Requests(const std::string& storeName);

    // Creates the manager (which starts the update) and steps until the script host was started, the
    // application asked to quit, or a prompt waits; false when none of these came.
    bool RunUpdate(int maxFrames = 600);
    bool Step(const std::function<bool()>& until, int maxFrames = 600);
    bool Launched() const { return *_launched; }
    bool Quit();

    const std::string& PrivateKeyPem() const { return _privateKey; }

private:
    kestrel::testing::LocalServices _services;
    std::unique_ptr<engine::testing::World> _world;
    std::shared_ptr<RecordingPrompts> _prompts;
    std::shared_ptr<bool> _launched;
    std::string _privateKey;
    int _published = 0;
};

}  // namespace hotfixtest
