// The same photograph already in a project: the same bytes, or the same pixels in another file,
// found in the repository or among the captures waiting; another photograph of the same size is
// not taken for it.

#include <filesystem>
#include <optional>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/DuplicatePhotos.h"
#include "storage/FilesManager.h"

namespace fs = std::filesystem;

namespace {

class DuplicatePhotosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        files.setMethod("v3a");
        files.setProjectRoot(temp.file("Lagoon"));
        fs::create_directories(files.repositoryPath + "Ind3");
        fs::create_directories(files.capturesPath);
        cheetah = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
        ASSERT_FALSE(cheetah.empty());
    }

    std::string at(const std::string& name) const { return temp.file(name); }

    // The cheetah's pixels in another file (a PNG, a JPEG with an EXIF date), or nearly them.
    bool writeAs(const std::string& kind, const std::string& path) const
    {
        if (kind == "same bytes")
            return testutils::writeFile(path, cheetah);
        if (kind == "PNG of its pixels")
            return QImage(PHOTOS_DIR "/cheetah.jpg").save(QString::fromStdString(path), "PNG");
        if (kind == "EXIF date added") {
            testutils::ExifJpegOptions options;
            options.date = "2014:03:04 05:06:07";
            return testutils::writeFile(path, testutils::makeExifJpeg(options, cheetah));
        }
        if (kind == "PNG, its bottom painted over") {
            QImage image(PHOTOS_DIR "/cheetah.jpg");
            image = image.convertToFormat(QImage::Format_RGB32);
            for (int y = image.height() - 40; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(0, 0, 0));
            return image.save(QString::fromStdString(path), "PNG");
        }
        if (kind == "mirrored")
            return QImage(PHOTOS_DIR "/cheetah.jpg")
                .mirrored(true, false)
                .save(QString::fromStdString(path), "JPEG", 95);
        if (kind == "another animal")
            return testutils::writeFile(path, testutils::readFile(PHOTOS_DIR "/tiger.jpg"));
        return false;
    }

    testutils::TempFolder temp;
    FilesManager files;
    std::string cheetah;
};

TEST_F(DuplicatePhotosTest, SamePhotographIsFoundWhereverItIs)
{
    struct Case
    {
        const char* photo;      // how the photograph brought is made from the cheetah's
        const char* where;      // where the cheetah's photograph is: "repository" or "waiting"
        bool captures;          // the captures waiting are looked through
        const char* except;     // the capture a save would replace
        const char* found;      // what the user is told it is; empty when nothing
    };
    const Case cases[] = {
        {"same bytes", "repository", true, "", "Ind3/S2.jpg"},
        {"PNG of its pixels", "repository", true, "", "Ind3/S2.jpg"},
        {"EXIF date added", "repository", false, "", "Ind3/S2.jpg"},
        {"mirrored", "repository", true, "", ""},
        // The same top rows, which the first look compares, and other pixels below.
        {"PNG, its bottom painted over", "repository", true, "", ""},
        {"another animal", "repository", true, "", ""},
        {"same bytes", "waiting", true, "", "K7.jpg"},
        {"PNG of its pixels", "waiting", true, "", "K7.jpg"},
        {"same bytes", "waiting", false, "", ""},
        {"same bytes", "waiting", true, "K7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.photo) + " / " + c.where + (c.captures ? "" : " / not waiting") +
                     " / except " + c.except);
        fs::remove_all(files.root);
        fs::create_directories(files.repositoryPath + "Ind3");
        fs::create_directories(files.capturesPath);
        const std::string there = std::string(c.where) == "repository"
                                      ? files.repositoryPath + "Ind3/S2.jpg"
                                      : files.capturesPath + "K7.jpg";
        ASSERT_TRUE(testutils::writeFile(there, cheetah));
        // Another individual's photograph is looked at too.
        fs::create_directories(files.repositoryPath + "Ind1");
        ASSERT_TRUE(testutils::writeFile(files.repositoryPath + "Ind1/T1.jpg",
                                         testutils::readFile(PHOTOS_DIR "/tabby-cat.jpg")));
        const std::string kind = c.photo;
        const std::string photo = at(kind.rfind("PNG", 0) == 0 ? "photo.png" : "photo.jpg");
        ASSERT_TRUE(writeAs(kind, photo));

        DuplicatePhotos photos(files);
        const auto found = photos.find(photo, c.captures, c.except);
        ASSERT_EQ(found.has_value(), *c.found != '\0');
        if (!found)
            continue;
        EXPECT_EQ(found->shown, c.found);
        EXPECT_EQ(found->path, there);
        EXPECT_EQ(found->sameBytes, kind == "same bytes");
        EXPECT_EQ(DuplicatePhotos::sentence(*found),
                  std::string(found->waiting ? "This photograph is already waiting in the "
                                               "captures folder as "
                                             : "This photograph is already in the repository as ") +
                      c.found + ".");
        // Asked again (the cache written by the first look), the answer is the same.
        EXPECT_TRUE(DuplicatePhotos(files).find(photo, c.captures, c.except).has_value());
    }
}

// The cache knows the individual's photograph as another animal's; replaced since by the
// cheetah's under the same name, it is looked at again.
TEST_F(DuplicatePhotosTest, PhotographReplacedSinceTheLastLookIsLookedAtAgain)
{
    const std::string there = files.repositoryPath + "Ind3/S2.jpg";
    ASSERT_TRUE(writeAs("another animal", there));
    const std::string photo = at("photo.png");
    ASSERT_TRUE(writeAs("PNG of its pixels", photo));
    EXPECT_FALSE(DuplicatePhotos(files).find(photo, true).has_value());
    ASSERT_TRUE(fs::is_regular_file(files.root + "/" + DuplicatePhotos::CACHE));
    ASSERT_TRUE(writeAs("same bytes", there));
    const auto found = DuplicatePhotos(files).find(photo, true);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->shown, "Ind3/S2.jpg");
}

// A cache from elsewhere names nothing outside the project, and a broken one is no cache.
TEST_F(DuplicatePhotosTest, CacheReadsOnlyWhatItWrites)
{
    DuplicatePhotos::Cache cache;
    DuplicatePhotos::Entry entry;
    entry.size = 101684;
    entry.modified = 1700000000000;
    entry.width = 1024;
    entry.height = 768;
    entry.bytesHash = QByteArray(64, 'a');
    cache["repositorio/Ind3/S2.jpg"] = entry;
    const auto read = DuplicatePhotos::parse(DuplicatePhotos::format(cache));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->begin()->second.bytesHash, entry.bytesHash);
    EXPECT_TRUE(read->begin()->second.topRowsHash.isEmpty());

    const QByteArray line = " 1 2 3 4 - -\n";
    const auto hostile = DuplicatePhotos::parse("morvane-photos 1\n"
                                                "%2Fetc%2Fpasswd" + line +
                                                "repositorio%2F..%2F..%2Fx.jpg" + line +
                                                "repositorio%2FInd3%2Fa.jpg 1 2 3 4 zz -\n");
    ASSERT_TRUE(hostile.has_value());
    EXPECT_TRUE(hostile->empty());
    EXPECT_FALSE(DuplicatePhotos::parse("not a cache\n").has_value());
}

} // namespace
