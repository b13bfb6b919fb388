// Helpers of the end-to-end tests.
#include "DemoKit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/Files.h"
#include "engine/core/Transform.h"
#include "engine/gles/GlesDevice.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "net/connection/ClientSocket.h"

namespace demotest {
namespace {

std::string DemoSource() {
    return KESTREL_DEMO_SOURCE;
}

}  // namespace

namespace {

// The bundle map is taken from the same tree as the sources, so a changed copy of the demo is
// built by its own map. Callers add where the output goes.
bundler::Options DemoOptions(const std::string& source, int version) {
    bundler::Options o;
    o.sourceDir = source;
    o.mapFile = source + "/bundles.json";
    o.version = version;
    return o;
}

}  // namespace

void BuildPackage(const std::string& packageDir) {
    bundler::Options o = DemoOptions(DemoSource(), kPackageVersion);
    o.streamingDir = packageDir;
    o.package = bundler::PackageMode::Local;
    bundler::Build(o);
    for (const char* name : {"AppConfig", "Loading1.png"}) {
        std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/apps/client/StreamingAssets/" + name,
                                   packageDir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A test may build twice into the same folder, for instance versions 1000005 and 1000006. The two
// loose files are therefore copied with overwriting, as copy_file would otherwise throw on the
// second build.
bundler::Result BuildStore(const std::string& storeDir, int version, const std::string& source) {
    const std::string src = source.empty() ? DemoSource() : source;
    bundler::Options o = DemoOptions(src, version);
    o.storeDir = storeDir;
    o.signingKeyPem =
        engine::files::ReadAll(std::string(KESTREL_SOURCE_DIR) + "/release/demo/demo-signing-key.pem")
            .value_or("");
    bundler::Result r = bundler::Build(o);
    for (const char* name : {"servers.json", "notice.txt"}) {
        std::filesystem::copy_file(src + "/Server/" + name, storeDir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return r;
}

// Edits the text in place and leaves the rest of the file as it is: the characters between the
// quote ending `key` and the next quote are replaced, so `"ResVersion": "1"` becomes
// `"ResVersion": "1000005"` for that version. The key must match to the space; without a match the
// text is returned unchanged.
std::string ServerConfig(int version) {
    std::string config = engine::files::ReadAll(DemoSource() + "/Server/server-config.json").value_or("{}");
    const std::string key = "\"ResVersion\": \"";
    const std::size_t at = config.find(key);
    if (at != std::string::npos) {
        const std::size_t end = config.find('"', at + key.size());
        config.replace(at + key.size(), end - at - key.size(), std::to_string(version));
    }
    return config;
}

devserver::Options DemoServerOptions() {
    devserver::Options o;
    o.gameTickSeconds = 0;
    o.serverConfigText = ServerConfig(kStoreVersion);
    return o;
}

// The digest is part of the address, so a file whose content changed gets a new address with a
// request count of its own, while an unchanged file keeps both.
std::string StorePath(const bundler::Result& store, const std::string& logicalName) {
    for (const auto& f : store.files) {
        if (f.logicalName == logicalName) {
            return "/" + f.storedName + "_" + f.md5;
        }
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty path returned.
    ADD_FAILURE() << "the store has no " << logicalName;
    return {};
}

void CopyDemoSource(const std::string& dir) {
    std::filesystem::copy(
        DemoSource(), dir,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

bool StepUntil(engine::testing::World& world, const std::function<bool()>& done, int maxFrames) {
    // The condition is checked before each step, so one that already holds costs no frame. The
    // check after the loop covers what the last step brought about.
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) {
            return true;
        }
        world.Step();
        // The web loader and the game connection answer on their own threads.
        if (!ClientSocket::GetInstance().WaitForActivity(std::chrono::milliseconds(0))) {
            // Sleeping only when the game connection has nothing keeps busy stretches fast. 900
            // idle frames still give the other threads at least 1.8 seconds of real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return done();
}

// An inactive object, or one under an inactive parent, counts as not there. The pointer does not
// keep the object alive, so look it up again after stepping.
engine::SceneObject* Shown(const std::string& path) {
    auto o = engine::SceneObject::Find(path);
    return o && o->ActiveInHierarchy() ? o.get() : nullptr;
}

// Gives "" alike for a missing object, a hidden one, one without a Text and an empty text, so
// tests can poll a path before its window exists.
std::string TextAt(const std::string& path) {
    engine::SceneObject* o = Shown(path);
    auto text = o ? o->GetComponent<engine::Text>() : nullptr;
    return text ? text->GetText() : std::string();
}

void Click(engine::testing::World& world, const std::string& path) {
    engine::SceneObject* o = Shown(path);
    ASSERT_NE(o, nullptr) << path << " is not shown";
    engine::Vector3 corners[4];
    // Corners 0 and 2 lie diagonally opposite, so their average is the centre: (100, 40) and (300,
    // 100) give (200, 70).
    engine::RectTransform::Of(o)->GetWorldCorners(corners);
    engine::PointerInput::Click(
        engine::Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f));
    // Longer than the 0.3 s in which a button ignores further clicks, so the next Click on the
    // same button counts.
    world.Step(0.35);
}

namespace {

// Both statics are set up on the first call, `reason` first because creating the device writes
// into it. A failed attempt is kept too: later calls return the same null device and reason
// without trying again.
std::shared_ptr<engine::GlesDevice>& GlDevice(std::string& why) {
    static std::string reason;
    static std::shared_ptr<engine::GlesDevice> device = engine::GlesDevice::CreateHeadless(&reason);
    why = reason;
    return device;
}

}  // namespace

bool UseGlDevice(std::string* why) {
    std::string reason;
    auto& device = GlDevice(reason);
    if (why != nullptr) {
        *why = reason;
    }
    engine::RenderDevice::SetCurrent(device);
    return device != nullptr;
}

// Only the current device is cleared. The static in GlDevice still owns the context, so the next
// UseGlDevice gets the same one back.
void DropGlDevice() {
    engine::RenderDevice::SetCurrent(nullptr);
}

void ExpectScreen(const std::string& name) {
    std::string why;
    auto& device = GlDevice(why);
    if (!device) {
        std::printf("the picture %s is not compared: no OpenGL ES 3 through surfaceless EGL here (%s)\n",
                    name.c_str(), why.c_str());
        return;
    }
    auto actual = device->ReadPixels(nullptr);
    ASSERT_TRUE(actual);
    const std::string png = actual->EncodeToPNG();
    const std::string reference = std::string(KESTREL_SOURCE_DIR) + "/tests/e2e/pictures/" + name + ".png";
    // The variable only has to be set; its value is not looked at, so "0" also overwrites the
    // pictures and skips the comparison.
    if (std::getenv("KESTREL_UPDATE_PICTURES") != nullptr) {
        engine::files::WriteAtomic(reference, png);
        engine::files::WriteAtomic(std::string(KESTREL_SOURCE_DIR) + "/docs/images/" + name + ".png", png);
        return;
    }
    auto bytes = engine::files::ReadAll(reference);
    ASSERT_TRUE(bytes) << "no reference picture " << reference;
    auto expected = engine::Texture2D::Decode(*bytes);
    ASSERT_TRUE(expected);
    // The loop below indexes both pictures with one offset, so different sizes must end the
    // comparison here.
    ASSERT_EQ(expected->Width(), actual->Width());
    ASSERT_EQ(expected->Height(), actual->Height());
    const auto& a = actual->RawData();
    const auto& e = expected->RawData();
    long long sum = 0;
    int far = 0;
    // Each pixel takes four bytes, and the fourth, alpha, is left out. Differences of 10, 50 and 3
    // add 63 to the sum, and the worst, 50, is above 48, so the pixel counts as far off; exactly
    // 48 would not.
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(a[i + c] - e[i + c]);
            sum += d;
            worst = std::max(worst, d);
        }
        far += worst > 48 ? 1 : 0;
    }
    // The two limits catch different faults. At 1334 × 750 there are 3,001,500 channel values, so
    // 100 pixels wrong by 255 in all three channels raise the mean by only about 0.025, but exceed
    // the far limit. A slight shift over the whole picture shows in the mean alone.
    const double mean = static_cast<double>(sum) / (3.0 * static_cast<double>(a.size() / 4));
    // Anti-aliased glyph edges may differ in a few dozen pixels; a changed word changes hundreds.
    constexpr int kMaxFarPixels = 64;
    // This condition repeats the two expectations below, so change the limits together, or a
    // failure may leave no picture to look at.
    if (mean > 0.6 || far > kMaxFarPixels) {
        engine::files::WriteAtomic(std::string(KESTREL_BINARY_DIR) + "/" + name + ".actual.png", png);
    }
    EXPECT_LE(mean, 0.6) << name << ": mean channel difference";
    EXPECT_LE(far, kMaxFarPixels) << name << ": pixels far off (the picture drawn is in the build folder)";
}

}  // namespace demotest
