/*
 * Tests how cover art is shrunk to JPEG and which addresses it may come from. pngOf makes pictures
 * of known size in memory, and jpegSize reads back only the header of the result, so checks rest
 * on dimensions and not on pixels. ArtworkLoader is given a fetcher made in the test, which
 * records what it is asked for, so loading needs no network.
 */
#include "platform/status/ArtworkLoader.hpp"
#include "platform/status/JpegImages.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <png.h>
#include <turbojpeg.h>

#include <fstream>

using namespace vel;
using namespace vel::testing;

namespace {

Bytes pngOf(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0x80);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // Called twice: with no buffer libpng only reports the size needed, the second call writes,
    // and size then holds the bytes actually used.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// Width and height of a JPEG, none when it is not one.
std::optional<std::pair<int, int>> jpegSize(const Bytes& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    const int r = tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                                      &subsampling, &colours);
    // Freed before the result is looked at, so both returns leave no handle behind.
    tjDestroy(handle);
    if (r != 0) return std::nullopt;
    return std::pair{width, height};
}

std::string write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    // The path is not percent-encoded, so a space in a file name reaches the loader as it is.
    return "file://" + path.string();
}

TEST(Artwork, ShrinksAnyPictureToAJpegOfAtMost300) {
    // The longer side sets the scale: 300 / 2000 = 0.15, and 1000 * 0.15 = 150.
    EXPECT_EQ(jpegSize(*shrunkJpeg(pngOf(2000, 1000), 300, 0.75)), (std::pair{300, 150}));
    EXPECT_EQ(jpegSize(*shrunkJpeg(pngOf(40, 60), 300, 0.75)), (std::pair{40, 60})) << "never enlarged";
    // The limit of 1000 leaves this JPEG at 800 by 800, so the next line really shrinks one.
    const auto jpeg = *shrunkJpeg(pngOf(800, 800), 1000, 0.9);
    EXPECT_EQ(jpegSize(*shrunkJpeg(jpeg, 300, 0.75)), (std::pair{300, 300})) << "a JPEG is decoded too";
    EXPECT_EQ(shrunkJpeg(Bytes{'G', 'I', 'F', '8'}, 300, 0.75), std::nullopt);
    // Half a PNG still begins with a valid header, so a check of the first bytes alone would not
    // catch it.
    auto broken = pngOf(100, 100);
    broken.resize(broken.size() / 2);
    EXPECT_EQ(shrunkJpeg(broken, 300, 0.75), std::nullopt);
}

TEST(Artwork, OnlyLocalFilesAndHttpsAreRead) {
    TempFolder folder;
    std::vector<std::string> fetched;
    ArtworkLoader loader([&](const std::string& url, std::size_t limit) -> std::optional<Bytes> {
        fetched.push_back(url);
        EXPECT_EQ(limit, ArtworkLoader::downloadLimit);
        return pngOf(600, 300);
    });
    const auto cover = write(folder.path / "cover art.png", pngOf(2000, 1000));
    EXPECT_EQ(jpegSize(*loader.load(cover)), (std::pair{300, 150}));
    EXPECT_TRUE(loader.load("file://" + (folder.path / "cover%20art.png").string())) << "percent-encoded path";

    EXPECT_EQ(jpegSize(*loader.load("https://art.example/a.png")), (std::pair{300, 150}));
    EXPECT_EQ(loader.load("http://art.example/a.png"), std::nullopt);
    EXPECT_EQ(loader.load("ftp://art.example/a.png"), std::nullopt);
    EXPECT_EQ(fetched, std::vector<std::string>{"https://art.example/a.png"}) << "only https goes to the fetcher";

    Bytes huge(ArtworkLoader::fileLimit + 1, 0);
    EXPECT_EQ(loader.load(write(folder.path / "huge.png", huge)), std::nullopt) << "over 10 MiB";
    EXPECT_EQ(loader.load("file://" + folder.path.string()), std::nullopt) << "a folder is no picture";
    // /dev/zero has no end; a loader that read until the end of the file would never return.
    EXPECT_EQ(loader.load("file:///dev/zero"), std::nullopt) << "nor a device";
    EXPECT_EQ(loader.load("file://" + (folder.path / "missing.png").string()), std::nullopt);

    // This fetcher hands back one byte more than its limit, and load still answers none.
    ArtworkLoader oversized([](const std::string&, std::size_t limit) { return std::optional(Bytes(limit + 1, 0)); });
    EXPECT_EQ(oversized.load("https://art.example/big"), std::nullopt);
}

TEST(Artwork, TheRealFetcherRefusesAnythingButHttps) {
    // Nothing leaves this machine: these are refused before any connection.
    EXPECT_EQ(fetchOverHttps("http://127.0.0.1:9/a.png", 1024), std::nullopt);
    EXPECT_EQ(fetchOverHttps("file:///etc/hostname", 1024), std::nullopt);
}

}  // namespace
