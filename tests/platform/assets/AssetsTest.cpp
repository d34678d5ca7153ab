/*
 * Runs the asset loader against real files in a temporary folder that each test builds and
 * removes. Lookups go from a relative name to a file below the data directory, trying extensions,
 * and then to text or decoded RGBA pixels. The data directory and the picture cache are shared by
 * the whole process, so the fixture points the loader at its own folder first and resets it at the
 * end. Failures are checked twice: by the returned value and by the message logged.
 */
#include "platform/assets/Assets.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "korvo-assets-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The data folder sits one level below the temporary root, which leaves room for files
        // that are outside it but still removed with the test.
        data_ = root_ / "data";
        fs::create_directories(data_);
        Assets::SetDataDirectory(data_.string());
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is put back before the folder it names is
        // deleted.
        Assets::SetDataDirectory("data");
        fs::remove_all(root_);
    }

    void Put(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps the bytes as given, which matters for the byte order mark and the PNG
        // signature.
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path root_;
    fs::path data_;
};

// The exact name is tried first, so "Notes" yields the file without an extension even though
// Notes.txt exists. The ".txt" is added only when that fails, as for DefaultLanguage.
TEST_F(AssetsTest, TextIsFoundAsGivenThenWithTxt) {
    Put(data_ / "Localization/DefaultLanguage.txt", "\xEF\xBB\xBFkey=value\n");
    Put(data_ / "Notes", "no extension");
    Put(data_ / "Notes.txt", "not this one");
    std::string text;
    ASSERT_TRUE(Assets::LoadText("Localization/DefaultLanguage", text));
    EXPECT_EQ(text, "key=value\n");  // byte order mark removed
    ASSERT_TRUE(Assets::LoadText("Notes", text));
    EXPECT_EQ(text, "no extension");
    ASSERT_TRUE(Assets::LoadText("Notes.txt", text));
    EXPECT_EQ(text, "not this one");

    LogCapture log;
    // A failed load must not touch the caller's string. The missing file and the folder each add
    // one "not found" warning.
    text = "untouched";
    EXPECT_FALSE(Assets::LoadText("Localization/Missing", text));
    EXPECT_FALSE(Assets::LoadText("Localization", text));  // a folder is no text
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(log.Count(LogKind::Warning, "not found"), 2);
}

// With both files present, the order of the extension list decides. An empty list finds nothing,
// and the path returned includes the data directory.
TEST_F(AssetsTest, ResolveFileTriesExtensionsInOrder) {
    Put(data_ / "scenes/Arena.json", "{}");
    Put(data_ / "scenes/Arena.scene", "{}");
    EXPECT_EQ(Assets::ResolveFile("scenes/Arena", {".scene", ".json"}), (data_ / "scenes/Arena.scene").string());
    EXPECT_EQ(Assets::ResolveFile("scenes/Arena", {".json", ".scene"}), (data_ / "scenes/Arena.json").string());
    EXPECT_EQ(Assets::ResolveFile("scenes/Arena", {}), "");
    EXPECT_EQ(Assets::ResolveFile("scenes/Other", {".json"}), "");
}

TEST_F(AssetsTest, PathsThatCouldLeaveTheDataFolderAreRefused) {
    Put(root_ / "secret.txt", "outside");
    Put(data_ / "inside/secret.txt", "inside");
    // Both links live inside the data folder but lead to the root above it, so "link" and
    // "linkdir/secret" look harmless as text and have to be judged by where they end up.
    fs::create_symlink(root_ / "secret.txt", data_ / "link.txt");
    fs::create_directory_symlink(root_, data_ / "linkdir");

    // Form alone is enough for refusal: "./inside/secret" and "inside//secret" name the same file
    // that is accepted below as "inside/secret". The explicit length 18 counts 13 characters, the
    // null and ".png"; without it the string would stop at the null.
    const std::string refused[] = {"",
                                   "/etc/passwd",
                                   (root_ / "secret").string(),
                                   "../secret",
                                   "inside/../../secret",
                                   "inside/..",
                                   "inside\\..\\..\\secret",
                                   std::string("inside/secret\0.png", 18),
                                   "./inside/secret",
                                   "inside//secret",
                                   "inside/",
                                   "link",
                                   "linkdir/secret"};
    for (const std::string& path : refused) {
        // A new capture for each path limits the count to that path. It is checked before
        // ResolveFile and LoadPicture run, so it covers the LoadText call alone.
        LogCapture log;
        std::string text = "untouched";
        EXPECT_FALSE(Assets::LoadText(path, text)) << path;
        EXPECT_EQ(text, "untouched") << path;
        EXPECT_EQ(log.Count(LogKind::Error, "refusing"), 1) << path;
        EXPECT_EQ(Assets::ResolveFile(path, {".txt"}), "") << path;
        EXPECT_EQ(Assets::LoadPicture(path), nullptr) << path;
    }
    std::string text;
    EXPECT_TRUE(Assets::LoadText("inside/secret", text));
    EXPECT_EQ(text, "inside");
}

TEST_F(AssetsTest, PicturesDecodeToRgbaAndAreCached) {
    fs::create_directories(data_ / "Textures");
    // 3x2 RGBA with distinct pixels, and an RGB picture that must gain opaque alpha.
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0,   0,   255, 0,
                                             10,  20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // The last argument is the length of a row in bytes, here 3 pixels of 4 channels.
    ASSERT_TRUE(stbi_write_png((data_ / "Textures/Tiny.png").c_str(), 3, 2, 4, rgba.data(), 3 * 4));
    const std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(stbi_write_png((data_ / "Textures/Rgb.png").c_str(), 2, 1, 3, rgb.data(), 2 * 3));
    const std::vector<unsigned char> gray(16 * 8, 200);
    ASSERT_TRUE(stbi_write_jpg((data_ / "Textures/Gray.jpg").c_str(), 16, 8, 1, gray.data(), 95));

    const auto tiny = Assets::LoadPicture("Textures/Tiny");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->width, 3);
    EXPECT_EQ(tiny->height, 2);
    EXPECT_EQ(tiny->pixels, rgba);
    // Comparing the pointers, not the pixels, shows that the second call did not decode the file
    // again.
    EXPECT_EQ(Assets::LoadPicture("Textures/Tiny"), tiny);

    const auto opaque = Assets::LoadPicture("Textures/Rgb");
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    const auto jpeg = Assets::LoadPicture("Textures/Gray");
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->pixels.size(), 16u * 8u * 4u);
    for (std::size_t i = 0; i < jpeg->pixels.size(); i += 4) {
        // JPEG is lossy, so the gray value may drift by a few steps, while the added alpha must be
        // exactly 255.
        EXPECT_NEAR(jpeg->pixels[i], 200, 3);
        EXPECT_EQ(jpeg->pixels[i + 3], 255);
    }

    // A new data folder empties the cache.
    Assets::SetDataDirectory(data_.string());
    // Setting the same folder again is enough to drop the cached picture, so the file is decoded
    // into a new object.
    EXPECT_NE(Assets::LoadPicture("Textures/Tiny"), tiny);
}

TEST_F(AssetsTest, BadPicturesAreReportedNotDecoded) {
    // The signature is a valid PNG one, so the failure comes from the content after it.
    Put(data_ / "Textures/Broken.png", "\x89PNG\r\n\x1a\n garbage");
    // One pixel over the limit in width and a single row high, with one byte per gray pixel.
    const std::vector<unsigned char> row(Assets::kMaxPictureSide + 1, 0);
    ASSERT_TRUE(stbi_write_png((data_ / "Textures/Wide.png").c_str(), Assets::kMaxPictureSide + 1, 1, 1, row.data(),
                               Assets::kMaxPictureSide + 1));
    LogCapture log;
    EXPECT_EQ(Assets::LoadPicture("Textures/Broken"), nullptr);
    EXPECT_EQ(Assets::LoadPicture("Textures/Wide"), nullptr);
    EXPECT_EQ(log.Count(LogKind::Error, "Broken.png"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "a side may be at most"), 1);
    EXPECT_EQ(Assets::LoadPicture("Textures/Missing"), nullptr);
    EXPECT_EQ(log.Count(LogKind::Warning, "not found"), 1);
}

}  // namespace
