// The sighting details of a capture just saved, as both front ends keep them beside its sample.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "project/ProjectEngine.h"
#include "storage/CaptureSighting.h"
#include "storage/ProjectLock.h"
#include "storage/SightingFile.h"

namespace {

SightingFile::Sighting leftAtRidge()
{
    SightingFile::Sighting sighting;
    sighting.side = SightingFile::Side::Left;
    sighting.site = "Ridge";
    sighting.quality = 2;
    return sighting;
}

} // namespace

// The position is the photograph's; details given to no one leave no file, not even an earlier
// capture's of that name; a busy project refuses them and keeps what it had; text the file cannot
// hold is refused before anything is written.
TEST(CaptureSighting, KeptBesideTheSampleUnderTheLockWithThePhotographsPosition)
{
    testutils::TempFolder folder;
    const std::unique_ptr<ProjectEngine> project =
        ProjectEngine::create(folder.file("Lagoon"), ProjectEngine::Method::Spot);
    const FilesManager& files = project->files();
    const std::string photo = folder.file("located.jpg");
    ASSERT_TRUE(testutils::writeFile(photo, testutils::makeGpsJpeg({})));
    const std::string path = SightingFile::pathFor(files.capturesPath, "a");

    ASSERT_EQ(CaptureSighting::keep(files, "a", photo, leftAtRidge()), "");
    auto kept = SightingFile::read(path);
    ASSERT_TRUE(kept && kept->position);
    EXPECT_NEAR(kept->position->latitude, 2.50425, 1e-9);
    EXPECT_NEAR(kept->position->longitude, 34.8166667, 1e-6);
    EXPECT_EQ(kept->site, "Ridge");
    EXPECT_EQ(CaptureSighting::savedWith(files, folder.file("elsewhere/a.jpg"), "a"), kept);
    EXPECT_EQ(CaptureSighting::savedWith(files, folder.file("elsewhere/a.jpg"), ""), std::nullopt);

    {
        const testutils::ShortLockWait shortWait;
        testutils::LockHeldElsewhere busy(files.root);
        ASSERT_TRUE(busy.held());
        const std::string why = CaptureSighting::keep(files, "a", photo, {});
        EXPECT_EQ(why, "The sample a was saved, its sighting details not: " +
                           ProjectLock::busyText(files.root));
        EXPECT_EQ(SightingFile::read(path), kept);
    }

    SightingFile::Sighting twoLines = leftAtRidge();
    twoLines.site = "Ridge\nNorth";
    EXPECT_NE(CaptureSighting::keep(files, "a", photo, twoLines), "");
    EXPECT_EQ(SightingFile::read(path), kept);

    EXPECT_EQ(CaptureSighting::keep(files, "a", photo, {}), "");
    EXPECT_FALSE(std::filesystem::exists(path));
}
