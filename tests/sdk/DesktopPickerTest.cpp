// The desktop media picker: the chooser on its own thread handing one answer to the main thread, the
// picture fetch, bilinear scaling and PNG writing, the audio and video answers, the busy rule, and the
// directory the scaled picture goes to.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

// Records what PhotoUI answers. Null answers are stored as well, so the size tells whether the
// callback ran and the entry tells what it brought. The returned function holds a pointer to this
// object, which must therefore stay in place until the pick is answered.
struct PhotoAnswers {
    std::vector<std::optional<EventUtils::Bytes>> answers;
    EventUtils::EventWithByte Func() {
        return [this](const std::optional<EventUtils::Bytes>& b) { answers.push_back(b); };
    }
};

// Builds a test picture in rows from top to bottom with the channels of a pixel side by side.
// Neighbouring pixels and channels get different values, so mixed-up ones would show. Values wrap
// at 256: x 7, y 5, channel 3 gives 280 + 50 + 9 = 339, stored as 83.
PixelImage Gradient(int w, int h, int channels) {
    PixelImage image{w, h, channels, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                image.pixels.push_back(static_cast<std::uint8_t>((x * 40 + y * 10 + c * 3) % 256));
            }
        }
    }
    return image;
}

TEST(DesktopPicker, ChoosingNothingAnswersNull) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    PhotoAnswers photo;
    bridge->PhotoUI("head", 128, 128, photo.Func());
    // Joining waits for the chooser's thread to finish, so from here on its answer is ready. It is
    // still not delivered, because callbacks run on the main thread during Step; the list must be
    // empty until then.
    bridge->TesselApi->JoinFileThread();
    EXPECT_TRUE(photo.answers.empty());

    world.Step();
    ASSERT_EQ(photo.answers.size(), 1u);
    EXPECT_FALSE(photo.answers[0].has_value());
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "Kestrel.SDKForWin.CheckTalk:>"));
}

TEST(DesktopPicker, ChosenPictureIsScaledWrittenAndAnswered) {
    struct Case {
        int w;
        int h;
        int channels;
        int expectW;  // a width of 0 or less takes the height
    };
    // Rows two and three ask for widths 0 and -5 and get 3 and 2, their heights. The source is 8
    // by 6, so the last row enlarges and the others shrink. The channel counts 4, 3 and 1 must
    // survive decoding, scaling and encoding.
    const Case cases[] = {{2, 1, 4, 2}, {0, 3, 3, 3}, {-5, 2, 1, 2}, {40, 30, 4, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " channels " << c.channels);
        engine::testing::World world;
        const std::string source = world.PersistentData() + "/chosen.png";
        engine::files::WriteAtomic(source, Gradient(8, 6, c.channels).EncodePng());
        // The chooser runs on another thread and writes these two variables. Both are read only
        // after JoinFileThread, which also makes the plain string safe to read here.
        std::atomic<std::thread::id> chooserThread{};
        std::string seenFilter;
        SDKBase::SetFileChooser([&](const std::string& filter) {
            chooserThread = std::this_thread::get_id();
            seenFilter = filter;
            return source;
        });
        auto bridge = SDKManager::GetInstance();
        PhotoAnswers photo;

        bridge->PhotoUI("head", c.w, c.h, photo.Func());
        bridge->TesselApi->JoinFileThread();
        world.Step();

        EXPECT_NE(chooserThread.load(), std::this_thread::get_id());
        EXPECT_EQ(seenFilter, "*.jpg;*.png;*.bmp");
        ASSERT_EQ(photo.answers.size(), 1u);
        ASSERT_TRUE(photo.answers[0].has_value());
        const std::string png(photo.answers[0]->begin(), photo.answers[0]->end());
        PixelImage scaled = PixelImage::Decode(png);
        EXPECT_EQ(scaled.width, c.expectW);
        EXPECT_EQ(scaled.height, c.h);
        // The bytes handed to the callback and the file on disk must be identical, so a caller may
        // use either.
        EXPECT_EQ(scaled.channels, c.channels);
        // The scaled picture was written beside the persistent data, not into the working directory.
        EXPECT_EQ(engine::files::ReadAll(world.PersistentData() + "/cut.png"), png);
    }
}

TEST(DesktopPicker, NotAPictureAnswersNull) {
    // Plain text, and 20 bytes of JPEG whose Huffman table counts add up to more than 256.
    for (const std::string& content :
         {std::string("plain text"),
          std::string("\xFF\xD8\xFF\xC4\x00\x13\x00", 7) + std::string(13, '\xFF')}) {
        engine::testing::World world;
        const std::string source = world.PersistentData() + "/notes.png";
        // The name ends in .png although the content is no picture, so the refusal has to come
        // from decoding and not from the file name.
        engine::files::WriteAtomic(source, content);
        SDKBase::SetFileChooser([&](const std::string&) { return source; });
        auto bridge = SDKManager::GetInstance();
        PhotoAnswers photo;
        bridge->PhotoUI("head", 16, 16, photo.Func());
        bridge->TesselApi->JoinFileThread();
        world.Step();
        ASSERT_EQ(photo.answers.size(), 1u);
        EXPECT_FALSE(photo.answers[0].has_value());
        EXPECT_TRUE(world.Log().Contains(engine::LogType::Error,
                                         "Kestrel.SDKForWin.CheckTalk:" + source + ">not a picture"));
        // Decoding fails before anything is written, so a refused file leaves no scaled picture
        // behind.
        EXPECT_FALSE(engine::files::Exists(world.PersistentData() + "/cut.png"));
    }
}

TEST(DesktopPicker, APickedBmpDecodes) {
    // 2 × 1 pixels of 24 bits: blue, then red (stored blue, green, red), the row padded to 8 bytes.
    std::string bmp =
        std::string("BM\x3E\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0", 30) +
        std::string(24, '\0') + std::string("\xFF\0\0\0\0\xFF\0\0", 8);
    PixelImage image = PixelImage::Decode(bmp);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.channels, 3);
    // The decoder returns red first, so the stored blue, green, red order is reversed for each
    // pixel, and the padding at the end of the row does not appear.
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0}));
}

TEST(DesktopPicker, AudioAndVideoPicksAnswerTheChosenFile) {
    engine::testing::World world;
    // Putting the filter into the file name lets the answer show which filter each kind of pick
    // passed: mp3 for audio and mp4 for video.
    SDKBase::SetFileChooser([](const std::string& filter) { return "/home/player/clip." + filter; });
    auto bridge = SDKManager::GetInstance();
    std::vector<std::string> answers;
    auto func = [&](const std::optional<std::string>& s) { answers.push_back(s.value_or("<null>")); };

    bridge->AudioUI("", func);
    bridge->TesselApi->JoinFileThread();
    // The step delivers the first answer and ends that pick. Without it the video pick would fall
    // under the busy rule and be ignored.
    world.Step();
    bridge->VideoUI("", func);
    bridge->TesselApi->JoinFileThread();
    world.Step();

    EXPECT_EQ(answers, (std::vector<std::string>{"/home/player/clip.mp3", "/home/player/clip.mp4"}));
}

TEST(DesktopPicker, OnePickAtATime) {
    engine::testing::World world;
    std::atomic<int> chooserRuns{0};
    SDKBase::SetFileChooser([&](const std::string&) {
        ++chooserRuns;
        return std::string("/music/a.mp3");
    });
    auto bridge = SDKManager::GetInstance();
    std::vector<std::string> answers;
    auto func = [&](const std::optional<std::string>& s) { answers.push_back(s.value_or("<null>")); };

    bridge->AudioUI("", func);
    bridge->AudioUI("", func);
    // The busy rule spans the kinds of pick: a video pick is refused while an audio pick is open.
    // Refused calls are dropped and not queued, which is why the chooser has run once after the
    // join.
    bridge->VideoUI("", func);
    bridge->TesselApi->JoinFileThread();
    EXPECT_EQ(chooserRuns.load(), 1);

    // Once the answer is handed over, the next pick may start.
    world.Step();
    bridge->AudioUI("", func);
    // The join comes before the count is read, and it also keeps the chooser from using
    // chooserRuns after this test has returned.
    bridge->TesselApi->JoinFileThread();
    EXPECT_EQ(chooserRuns.load(), 2);
}

TEST(DesktopPicker, BilinearScaling) {
    // A grey ramp of two pixels, widened to four: the outer pixels keep their values, the inner ones
    // blend a quarter and three quarters of the way.
    PixelImage ramp{2, 1, 1, {0, 200}};
    // The values fit sampling at pixel centres: output pixel x reads position (x + 0.5) * 2 / 4 -
    // 0.5, that is -0.25, 0.25, 0.75 and 1.25. The outer two are held at the edge pixels, and the
    // inner two give 0.25 * 200 = 50 and 0.75 * 200 = 150.
    EXPECT_EQ(SDKBase::ReSetTextureSize(ramp, 4, 1).pixels, (std::vector<std::uint8_t>{0, 50, 150, 200}));
    // Narrowed to one pixel: the mean of both.
    EXPECT_EQ(SDKBase::ReSetTextureSize(ramp, 1, 1).pixels, (std::vector<std::uint8_t>{100}));
    // Channels are scaled each on its own; the size stays the same picture.
    PixelImage rgba = {1, 2, 4, {10, 20, 30, 255, 30, 60, 90, 255}};
    PixelImage same = SDKBase::ReSetTextureSize(rgba, 1, 2);
    EXPECT_EQ(same.pixels, rgba.pixels);
    // Two rows become one, so every channel is the mean of its two values: 10 and 30 give 20, 20
    // and 60 give 40, 30 and 90 give 60, and 255 stays.
    EXPECT_EQ(SDKBase::ReSetTextureSize(rgba, 1, 1).pixels, (std::vector<std::uint8_t>{20, 40, 60, 255}));

    // The scaler refuses sizes below 1 and empty pictures. PhotoUI accepts a width of 0 or less,
    // so it has to put the height in its place before it scales.
    EXPECT_THROW(SDKBase::ReSetTextureSize(ramp, 0, 4), std::invalid_argument);
    EXPECT_THROW(SDKBase::ReSetTextureSize(ramp, 4, -1), std::invalid_argument);
    EXPECT_THROW(SDKBase::ReSetTextureSize(PixelImage{}, 4, 4), std::invalid_argument);
}

TEST(DesktopPicker, DirectoryOfTheScaledPicture) {
    struct Case {
        const char* streaming;
        char separator;
        std::optional<std::string> expected;
    };
    // The folder above StreamingAssets decides. Under Demo_Data the result is the folder that
    // holds Demo_Data; under Assets it is a fixed subfolder of the project. In both cases slashes
    // become the given separator and one is left at the end, so a file name can be appended
    // directly. Other layouts, such as a path inside an apk, give no directory.
    const Case cases[] = {
        {"C:/Games/Demo/Demo_Data/StreamingAssets", '\\', "C:\\Games\\Demo\\"},
        {"D:/Work/Client/Assets/StreamingAssets", '\\', "D:\\Work\\Client\\SdkFile\\AfterBuild_PC\\NoSdk\\"},
        {"/opt/demo/demo_Data/StreamingAssets", '/', "/opt/demo/"},
        {"/home/dev/client/Assets/StreamingAssets", '/', "/home/dev/client/SdkFile/AfterBuild_PC/NoSdk/"},
        {"/usr/share/kestrel/StreamingAssets", '/', std::nullopt},
        {"jar:file:///data/app/demo.apk!/assets", '/', std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SDKBase::DesktopPictureDirectory(c.streaming, c.separator), c.expected) << c.streaming;
    }
}

TEST(DesktopPicker, DesktopPlayerWritesBesideItsDataDirectory) {
    engine::testing::World world;
    const std::string game = world.Root() + "/game";
    engine::files::EnsureDirectory(game + "/demo_Data/StreamingAssets");
    // This path has the demo_Data form, so the picture belongs in the game folder and not in the
    // persistent data as in the scaling test above. It has to be set before the pick starts.
    engine::Application::SetStreamingAssetsPath(game + "/demo_Data/StreamingAssets");
    const std::string source = world.PersistentData() + "/chosen.png";
    engine::files::WriteAtomic(source, Gradient(4, 4, 3).EncodePng());
    SDKBase::SetFileChooser([&](const std::string&) { return source; });
    auto bridge = SDKManager::GetInstance();
    PhotoAnswers photo;

    bridge->PhotoUI("head", 2, 2, photo.Func());
    bridge->TesselApi->JoinFileThread();
    world.Step();

    ASSERT_EQ(photo.answers.size(), 1u);
    EXPECT_TRUE(photo.answers[0].has_value());
    EXPECT_TRUE(engine::files::Exists(game + "/cut.png"));
}

}  // namespace
