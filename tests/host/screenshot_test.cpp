// Screenshots as a player sees them: the PNG file holds the surface's pixels
// exactly, and `--screenshot FILE --show host-panels` writes the host's scene
// with its popups in front and its hidden panels nowhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/pngwriter.h"
#include "host/rasteriser.h"
#include "host/screenshot.h"

#ifdef QM_HOST_PNG
#include <png.h>

namespace {

using host::Rgba;

struct Picture {
    int32_t wide = 0, tall = 0;
    std::vector<uint8_t> rgba;
    Rgba At(int32_t x, int32_t y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(wide) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Read back through libpng's own reader, as any viewer would.
bool ReadPng(const std::string& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.wide = static_cast<int32_t>(image.width);
    out.tall = static_cast<int32_t>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

class ScreenshotTest : public ::testing::Test {
protected:
    ScreenshotTest() {
        m_dir = std::filesystem::temp_directory_path() / ("qm_shot_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir);
    }
    ~ScreenshotTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // Everything RunScreenshot writes (the miss count, then its summary),
    // and its result.
    int Run(const host::ScreenshotOptions& options, std::string& message) {
        std::FILE* out = std::tmpfile();
        const int result = host::RunScreenshot(options, out);
        std::rewind(out);
        message.clear();
        char line[512] = {};
        while (std::fgets(line, sizeof line, out)) message += line;
        std::fclose(out);
        return result;
    }

private:
    std::filesystem::path m_dir;
};

TEST_F(ScreenshotTest, ThePngHoldsTheImagesPixelsExactly) {
    host::Rasteriser image;
    image.Resize(5, 3);
    image.Clear({10, 20, 30, 255});
    image.FillRect({1, 0, 2, 3}, {0, 0, 5, 3}, {250, 0, 0, 255});
    image.FillRect({3, 1, 5, 2}, {0, 0, 5, 3}, {0, 255, 0, 128});
    std::string error;
    ASSERT_TRUE(host::WritePng(Path("small.png").c_str(), image, error)) << error;
    Picture read;
    ASSERT_TRUE(ReadPng(Path("small.png"), read));
    ASSERT_EQ(read.wide, 5);
    ASSERT_EQ(read.tall, 3);
    EXPECT_EQ(read.rgba, image.Pixels());

    EXPECT_FALSE(host::WritePng(Path("no/such/folder.png").c_str(), image, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(ScreenshotTest, HostPanelsSceneShowsPopupsInFrontAndNoHiddenPanel) {
    host::ScreenshotOptions options;
    options.file = Path("host.png");
    options.show = "host-panels";
    options.frames = 2;
    std::string message;
    ASSERT_EQ(Run(options, message), 0) << message;
    EXPECT_NE(message.find("1024 x 768 after 2 frame(s), scene host-panels"), std::string::npos) << message;
    EXPECT_NE(message.find("lookup misses: 0\n"), std::string::npos) << message;
    Picture shot;
    ASSERT_TRUE(ReadPng(options.file, shot));
    ASSERT_EQ(shot.wide, 1024);
    ASSERT_EQ(shot.tall, 768);

    auto near = [](Rgba p, int r, int g, int b) {
        return std::abs(p.r - r) <= 6 && std::abs(p.g - g) <= 6 && std::abs(p.b - b) <= 6;
    };
    // The scene's background, away from every panel.
    EXPECT_TRUE(near(shot.At(1010, 750), 24, 26, 32));
    // Where the popups overlap, the front one's fill (blue-green) lies over
    // the back one's (purple); over the back one alone, purple.
    const Rgba overlap = shot.At(650, 470), backOnly = shot.At(420, 460);
    EXPECT_TRUE(near(overlap, 42, 87, 119)) << +overlap.r << "," << +overlap.g << "," << +overlap.b;
    EXPECT_TRUE(near(backOnly, 66, 48, 104)) << +backOnly.r << "," << +backOnly.g << "," << +backOnly.b;
    // The hidden panel is magenta and its child yellow: neither anywhere.
    for (int32_t y = 0; y < shot.tall; ++y)
        for (int32_t x = 0; x < shot.wide; ++x) {
            const Rgba p = shot.At(x, y);
            ASSERT_FALSE(p.r == 255 && p.g == 0 && p.b == 255) << x << "," << y;
            ASSERT_FALSE(p.r == 255 && p.g == 255 && p.b == 0) << x << "," << y;
        }
}

TEST_F(ScreenshotTest, RefusesUnknownScenesAndFrameCounts) {
    host::ScreenshotOptions options;
    options.file = Path("refused.png");
    std::string message;
    options.show = "no-such-scene";
    EXPECT_EQ(Run(options, message), 2);
    EXPECT_NE(message.find("no scene \"no-such-scene\""), std::string::npos) << message;
    options.show.clear();
    for (const int frames : {0, -1, 100001}) {
        options.frames = frames;
        EXPECT_EQ(Run(options, message), 2) << frames;
    }
    EXPECT_FALSE(std::filesystem::exists(options.file));
}

}  // namespace
#endif
