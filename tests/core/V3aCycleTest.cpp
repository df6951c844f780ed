#include <string>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/V3aFixture.h"
#include "spot/V3a.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
using v3atest::Project;

// One project from its empty repository to its capture histories: two first individuals filed
// straight after saving, then a capture searched, reviewed and filed as a recapture, then the
// rebuilt logs.
TEST(V3aCycle, FromAnEmptyRepositoryToTheCaptureHistories)
{
    Project p;
    V3a& e = *p.engine;
    const auto orca = p.individual();
    const auto shark = p.individual();
    StreamCapture out;

    // While the repository is empty a saved capture becomes an individual at once; the bridge
    // has opened a dated results folder for it.
    ASSERT_TRUE(e.IsRepositoryEmpty());
    e.OpenDatedFolder();
    p.annotate(p.photo("K1.jpg", "2011:07:04 10:22:00"), p.captureOf(orca));
    ASSERT_EQ(e.Save("", false), 1);
    ASSERT_EQ(e.getNewDefaultName(), "Individual1");
    ASSERT_EQ(e.NewIndividual("Individual1", true), 1);
    EXPECT_TRUE(p.exists(p.repository() + "Individual1/K1.fgp"));
    EXPECT_EQ(readFile(p.repository() + "Individual1/K1.jpg"), readFile(p.photos() + "K1.jpg"));
    EXPECT_TRUE(p.exists(p.photos() + "K1.jpg"));
    EXPECT_TRUE(p.exists(p.photos() + "K1.fgp"));
    EXPECT_EQ(readFile(e.files.resultsCsv), "CAPTURE IMG,DDBB IMG\nK1,Individual1, ,NO\n");
    EXPECT_EQ(e.getNewDefaultName(), "Individual2");
    EXPECT_FALSE(e.IsRepositoryEmpty());

    p.annotate(p.photo("IMG_0012.jpg"), p.captureOf(shark));
    ASSERT_EQ(e.Save("S1", false), 1);
    ASSERT_EQ(e.NewIndividual("Shark", true), 1);
    EXPECT_TRUE(p.exists(p.repository() + "Shark/S1.fgp"));
    EXPECT_TRUE(p.exists(p.repository() + "Shark/S1.jpg"));
    EXPECT_EQ(e.getNewDefaultName(), "Individual2");
    EXPECT_TRUE(e.IsCapturesEmpty());
    EXPECT_EQ(readFile(e.files.renameCsv), "OLDNAME,NEWNAME\nIMG_0012,S1\n");

    // A new photograph of the first animal is searched and filed as a recapture.
    p.annotate(p.photo("K7.jpg", "2012:01:30 08:00:00"), p.captureOf(orca));
    ASSERT_EQ(e.Save("", false), 1);
    writeFile(p.captures() + "K7.xml", "<Features_K7/>");
    p.searchAndReview();
    ASSERT_EQ(e.currentCandidate, 0);
    EXPECT_EQ(e.candidateImage, p.repository() + "Individual1/K1.jpg");
    EXPECT_EQ(e.imagePath, p.captures() + "K7.jpg");
    ASSERT_EQ(e.Match("", false), 1);
    EXPECT_TRUE(p.exists(p.repository() + "Individual1/K7.fgp"));
    EXPECT_TRUE(p.exists(p.repository() + "Individual1/K7.jpg"));
    EXPECT_TRUE(p.exists(p.repository() + "Individual1/K7.xml"));
    EXPECT_EQ(readFile(e.files.resultsCsv),
              "CAPTURE IMG,DDBB IMG\nK7,Individual1,Individual1,SI\n");

    // The end of the review rebuilds the histories from the repository as it stands.
    writeFile(e.files.chainsCsv, "rows of an earlier rebuild\n");
    e.WriteChains();
    e.WriteDates();
    e.WriteDatesAndChains();
    EXPECT_EQ(readFile(e.files.chainsCsv),
              "INDIVIDUAL NAME,SAMPLES,\n\nIndividual1,K1,K7,\nShark,S1,");
    EXPECT_EQ(readFile(e.files.datesCsv),
              "INDIVIDUAL NAME,DATES,\n\nIndividual1,04/07/2011,30/01/2012,\nShark,unknown,");
    EXPECT_EQ(readFile(e.files.datesAndChainsCsv),
              "INDIVIDUAL NAME,DATE,NAME,\n\nIndividual1,04/07/2011,K1,30/01/2012,K7,\n"
              "Shark,unknown,S1,");
    EXPECT_NE(out.text().find("SE VA A CREAR EL FICHERO:" + e.files.datesAndChainsCsv),
              std::string::npos);
}

TEST(V3aCycle, AnEmptyRepositoryGivesHistoriesOfHeadersOnly)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.WriteChains();
    e.WriteDates();
    e.WriteDatesAndChains();
    EXPECT_EQ(readFile(e.files.chainsCsv), "INDIVIDUAL NAME,SAMPLES,\n");
    EXPECT_EQ(readFile(e.files.datesCsv), "INDIVIDUAL NAME,DATES,\n");
    EXPECT_EQ(readFile(e.files.datesAndChainsCsv), "INDIVIDUAL NAME,DATE,NAME,\n");
}

// A capture left in the captures folder while the repository was empty (its name dialog was
// cancelled) must not be taken for the next one: each first individual gets its own photograph.
TEST(V3aCycle, FirstInsertFilesTheCaptureJustSavedNotAnEarlierOne)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenDatedFolder();
    p.annotate(p.photo("A1.jpg", "2010:01:01 00:00:00"), p.captureOf(p.individual()));
    ASSERT_EQ(e.Save("", false), 1);
    const std::string leftover = readFile(p.captures() + "A1.fgp");

    p.annotate(p.photo("K7.jpg", "2012:01:30 08:00:00"), p.captureOf(p.individual()));
    ASSERT_EQ(e.Save("", false), 1);
    const std::string k7 = readFile(p.captures() + "K7.fgp");
    ASSERT_EQ(e.captures.cnt, 2);
    ASSERT_EQ(e.NewIndividual("Orca", true), 1);

    EXPECT_EQ(readFile(p.repository() + "Orca/K7.fgp"), k7);
    EXPECT_EQ(readFile(p.repository() + "Orca/K7.jpg"), readFile(p.photos() + "K7.jpg"));
    EXPECT_EQ(readFile(p.captures() + "A1.fgp"), leftover);
    EXPECT_EQ(readFile(p.captures() + "A1.jpg"), readFile(p.photos() + "A1.jpg"));
    EXPECT_EQ(e.captures.cnt, 1);
    EXPECT_EQ(readFile(e.files.resultsCsv), "CAPTURE IMG,DDBB IMG\nK7,Orca, ,NO\n");
}
