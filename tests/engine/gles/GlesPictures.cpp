// The GL tests' fixture and picture comparison.
#include "GlesPictures.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/Files.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture2D.h"

namespace engine::gltest {
namespace {

// One device for the whole program: making an EGL context costs more than most tests.
std::shared_ptr<GlesDevice>& Shared(std::string& why) {
    // Declared before the device because CreateHeadless writes into it while the device is being
    // initialised. Both are set up on the first call only, so a failure is not tried again: each
    // later test gets the same null device and the same reason.
    static std::string reason;
    static std::shared_ptr<GlesDevice> device = GlesDevice::CreateHeadless(&reason);
    why = reason;
    return device;
}

std::string ReferencePath(const std::string& name) {
    return std::string(KESTREL_SOURCE_DIR) + "/tests/engine/gles/references/" + name + ".png";
}

}  // namespace

void GlesTest::SetUp() {
    world = std::make_unique<testing::World>();
    Screen::SetResolution(kWidth, kHeight);
    std::string why;
    device = Shared(why);
    if (!device) {
        GTEST_SKIP() << "no OpenGL ES 3 through surfaceless EGL here: " << why;
    }
    RenderDevice::SetCurrent(device);
}

void GlesTest::TearDown() {
    // Withdrawn before the world goes. The device itself lives on in Shared for the next test.
    RenderDevice::SetCurrent(nullptr);
    world.reset();
}

std::shared_ptr<Texture2D> GlesTest::Frame() {
    // A fixed step, so the time a frame shows does not depend on how fast the machine runs.
    world->Step(1.0 / 30.0);
    return device->ReadPixels(nullptr);
}

PictureDifference Compare(const Texture2D& a, const Texture2D& b, int tolerance) {
    PictureDifference d;
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        d.sizesDiffer = true;
        return d;
    }
    const auto& pa = a.RawData();
    const auto& pb = b.RawData();
    // Both pictures must hold four bytes per pixel, since the loop is bounded by the size of the
    // first alone. A pixel counts once, by its worst channel: (10, 10, 10, 255) against (12, 15,
    // 10, 255) differs by 5, which is over a tolerance of 4 but not of 5.
    for (std::size_t i = 0; i + 3 < pa.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(static_cast<int>(pa[i + c]) - static_cast<int>(pb[i + c])));
        }
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance) {
            ++d.pixelsOver;
        }
    }
    return d;
}

::testing::AssertionResult MatchesReference(const Texture2D& picture, const std::string& name, int tolerance,
                                            int allowedPixels) {
    const std::string path = ReferencePath(name);
    const char* update = std::getenv("KESTREL_UPDATE_PICTURES");
    // Only the exact value "1" rewrites the reference, and nothing is compared in that run, so the
    // test passes whatever was drawn.
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        files::WriteAtomic(path, picture.EncodeToPNG());
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    auto bytes = files::ReadAll(path);
    if (!bytes) {
        return ::testing::AssertionFailure()
               << "no reference picture " << path << " (KESTREL_UPDATE_PICTURES=1 writes it)";
    }
    std::string error;
    auto reference = Texture2D::Decode(*bytes, &error);
    if (!reference) {
        return ::testing::AssertionFailure() << path << ": " << error;
    }
    const PictureDifference d = Compare(picture, *reference, tolerance);
    // The sizes are asked about separately because Compare returns before counting when they
    // differ, and pixelsOver then says nothing.
    if (!d.sizesDiffer && d.pixelsOver <= allowedPixels) {
        return ::testing::AssertionSuccess();
    }
    // Written under the build directory, so a failed comparison leaves the reference as it was.
    const std::string actual = std::string(KESTREL_BINARY_DIR) + "/pictures/" + name + ".actual.png";
    std::filesystem::create_directories(std::filesystem::path(actual).parent_path());
    files::WriteAtomic(actual, picture.EncodeToPNG());
    auto failure = ::testing::AssertionFailure();
    if (d.sizesDiffer) {
        failure << name << ": " << picture.Width() << "x" << picture.Height() << " against a reference of "
                << reference->Width() << "x" << reference->Height();
    } else {
        failure << name << ": " << d.pixelsOver << " pixels differ by more than " << tolerance
                << " (largest difference " << d.largest << ")";
    }
    return failure << "; the picture drawn is " << actual;
}

}  // namespace engine::gltest
