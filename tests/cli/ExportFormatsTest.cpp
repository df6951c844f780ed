// The exports of a small study, byte for byte, with the sighting details the command line keeps
// at annotate and the filing carries along; and the same files read by R where R is installed.
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "project/ProjectEngine.h"
#include "storage/SightingFile.h"

using clitest::cli;
using clitest::CommandLineTest;
using clitest::Outcome;

namespace {

const char* const Female = "<?xml version='1.0' encoding='utf-8'?>\n"
                           "<Features_x>\n <Sex>Female</Sex>\n</Features_x>\n";
const char* const Male = "<?xml version='1.0' encoding='utf-8'?>\n"
                         "<Features_x>\n <Sex>Male</Sex>\n</Features_x>\n";

// A photograph taken at date, at the GPS position of GpsJpegOptions (2° 30' 15.3" N,
// 34° 49' E) when located.
std::string photograph(const std::string& date, bool located)
{
    testutils::ExifJpegOptions options;
    options.date = date;
    return testutils::makeExifJpeg(options,
                                   located ? testutils::makeGpsJpeg({}) : testutils::tinyJpeg());
}

SightingFile::Sighting sighting(SightingFile::Side side, const std::string& site,
                                const std::string& observer = "", int quality = 0)
{
    SightingFile::Sighting s;
    s.side = side;
    s.site = site;
    s.observer = observer;
    s.quality = quality;
    return s;
}

} // namespace

class ExportFormats : public CommandLineTest
{
protected:
    // Kibo photographed twice at the Ridge on 5 June (left flank), once on 7 June at Camp-2
    // (right flank; the position kept with the sighting); Tau on 7 June where no site was named
    // and once without a date.
    void SetUp() override
    {
        CommandLineTest::SetUp();
        ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
        const std::string kibo = repository() + "Kibo/";
        const std::string tau = repository() + "Tau/";
        std::filesystem::create_directories(kibo);
        std::filesystem::create_directories(tau);
        ASSERT_TRUE(testutils::writeFile(kibo + "a.jpg", photograph("2011:06:05 10:00:00", true)));
        ASSERT_TRUE(testutils::writeFile(kibo + "b.jpg", photograph("2011:06:05 16:30:00", true)));
        ASSERT_TRUE(testutils::writeFile(kibo + "c.jpg", photograph("2011:06:07 08:00:00", false)));
        ASSERT_TRUE(testutils::writeFile(tau + "d.jpg", photograph("2011:06:07 09:15:00", true)));
        ASSERT_TRUE(testutils::writeFile(tau + "e.jpg", testutils::tinyJpeg()));
        for (const char* sample : {"a", "b", "c"})
            ASSERT_TRUE(testutils::writeFile(kibo + sample + ".xml", Female));
        ASSERT_TRUE(testutils::writeFile(tau + "d.xml", Male));
        using Side = SightingFile::Side;
        ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(kibo, "a"),
                                        sighting(Side::Left, "Ridge", "Ana Ruiz", 3)));
        ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(kibo, "b"),
                                        sighting(Side::Left, "Ridge", "Ana Ruiz", 2)));
        SightingFile::Sighting camp = sighting(Side::Right, "Camp-2", "", 1);
        camp.position = ExifGpsReader::Position{2.51, 34.82};
        ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(kibo, "c"), camp));
        ASSERT_TRUE(
            SightingFile::write(SightingFile::pathFor(tau, "e"), sighting(Side::Right, "")));
    }

    std::string repository() const { return project() + "/repositorio/"; }
    std::string out(const std::string& name) const { return at("out/" + name); }
    Outcome exportTo(std::vector<std::string> arguments)
    {
        std::filesystem::create_directories(at("out"));
        arguments.insert(arguments.begin(), {"export", project()});
        arguments.insert(arguments.end(), {"-o", at("out")});
        return cli(arguments);
    }
};

TEST_F(ExportFormats, EveryFormatOfASmallStudy)
{
    Outcome run = exportTo({"--occasion", "day", "--format", "mark", "--format", "rmark",
                            "--format", "secr", "--group", "Sex"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(out("Lagoon.inp")),
              "/* groups by Sex: Female Male */\n/*Kibo*/ 11 1 0;\n/*Tau*/ 01 0 1;\n");
    EXPECT_EQ(testutils::readFile(out("Lagoon_rmark.txt")),
              "ch\tfreq\tSex\n11\t1\tFemale\n01\t1\tMale\n");
    // Kibo's two photographs at the Ridge on 5 June are one detection; Tau's, without a site
    // name, was taken at the Ridge.
    EXPECT_EQ(testutils::readFile(out("Lagoon_secr_captures.txt")),
              "# Session ID Occasion Detector Sex\n# 2 occasions\nLagoon Kibo 1 Ridge Female\n"
              "Lagoon Kibo 2 Camp-2 Female\nLagoon Tau 2 Ridge Male\n");
    EXPECT_EQ(testutils::readFile(out("Lagoon_secr_detectors.txt")),
              "# Detector x y / latitude longitude\n# UTM zone 36N (WGS 84), metres\n"
              "Camp-2 702361.6 277573.0 / 2.510000 34.820000\n"
              "Ridge 701991.7 276936.6 / 2.504250 34.816667\n");
    const std::string folder = at("out") + "/";
    EXPECT_EQ(
        run.out,
        "Wrote " + folder +
            "Lagoon.inp: 2 individuals over 2 occasions\n"
            "  In R: ch <- convert.inp(\"Lagoon.inp\", group.df = data.frame(Sex = "
            "c(\"Female\", \"Male\")), use.comments = TRUE)\n"
            "Wrote " +
            folder +
            "Lagoon_rmark.txt: 2 individuals over 2 occasions\n"
            "  In R: ch <- import.chdata(\"Lagoon_rmark.txt\", field.types = c(\"n\", \"f\"))\n"
            "Wrote " +
            folder + "Lagoon_secr_captures.txt and " + folder +
            "Lagoon_secr_detectors.txt: 2 detectors over 2 occasions\n"
            "  In R: ch <- read.capthist(\"Lagoon_secr_captures.txt\", "
            "\"Lagoon_secr_detectors.txt\", detector = \"proximity\", noccasions = 2, "
            "covnames = c(\"Sex\"), trapcovnames = c(\"latitude\", \"longitude\"))\n"
            "Left out, no date: Tau/e\n");

    // Every photograph, the undated one too, needs no occasions.
    run = exportTo({"--format", "captures", "--format", "dwc"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(out("captures.csv")),
              "individual,sample,side,datetime,occasion,site,latitude,longitude,observer,quality,"
              "Sex\n"
              "Kibo,a,left,2011-06-05T10:00:00,2011-06-05,Ridge,2.504250,34.816667,Ana Ruiz,3,"
              "Female\n"
              "Kibo,b,left,2011-06-05T16:30:00,2011-06-05,Ridge,2.504250,34.816667,Ana Ruiz,2,"
              "Female\n"
              "Kibo,c,right,2011-06-07T08:00:00,2011-06-07,Camp-2,2.510000,34.820000,,1,Female\n"
              "Tau,d,unknown,2011-06-07T09:15:00,2011-06-07,,2.504250,34.816667,,,Male\n"
              "Tau,e,right,,,,,,,,\n");
    EXPECT_EQ(testutils::readFile(out("occurrence.txt")),
              "occurrenceID\torganismID\teventDate\tdecimalLatitude\tdecimalLongitude\tsex\t"
              "basisOfRecord\tassociatedMedia\trecordedBy\tlocality\n"
              "Lagoon/Kibo/a\tKibo\t2011-06-05T10:00:00\t2.504250\t34.816667\tfemale\t"
              "HumanObservation\trepositorio/Kibo/a.jpg\tAna Ruiz\tRidge\n"
              "Lagoon/Kibo/b\tKibo\t2011-06-05T16:30:00\t2.504250\t34.816667\tfemale\t"
              "HumanObservation\trepositorio/Kibo/b.jpg\tAna Ruiz\tRidge\n"
              "Lagoon/Kibo/c\tKibo\t2011-06-07T08:00:00\t2.510000\t34.820000\tfemale\t"
              "MachineObservation\trepositorio/Kibo/c.jpg\t\tCamp-2\n"
              "Lagoon/Tau/d\tTau\t2011-06-07T09:15:00\t2.504250\t34.816667\tmale\t"
              "MachineObservation\trepositorio/Tau/d.jpg\t\t\n"
              "Lagoon/Tau/e\tTau\t\t\t\t\tMachineObservation\trepositorio/Tau/e.jpg\t\t\n");
    std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<archive xmlns=\"http://rs.tdwg.org/dwc/text/\">\n"
                       "  <core encoding=\"UTF-8\" fieldsTerminatedBy=\"\\t\" "
                       "linesTerminatedBy=\"\\n\" fieldsEnclosedBy=\"\" ignoreHeaderLines=\"1\" "
                       "rowType=\"http://rs.tdwg.org/dwc/terms/Occurrence\">\n"
                       "    <files>\n      <location>occurrence.txt</location>\n    </files>\n"
                       "    <id index=\"0\"/>\n";
    int index = 0;
    for (const char* term :
         {"occurrenceID", "organismID", "eventDate", "decimalLatitude", "decimalLongitude", "sex",
          "basisOfRecord", "associatedMedia", "recordedBy", "locality"})
        meta += "    <field index=\"" + std::to_string(index++) +
                "\" term=\"http://rs.tdwg.org/dwc/terms/" + term + "\"/>\n";
    EXPECT_EQ(testutils::readFile(out("meta.xml")), meta + "  </core>\n</archive>\n");
    EXPECT_EQ(run.out, "Wrote " + folder +
                           "captures.csv: 5 photographs\n"
                           "  In R: captures <- read.csv(\"captures.csv\", encoding = \"UTF-8\")\n"
                           "Wrote " +
                           folder + "occurrence.txt and " + folder +
                           "meta.xml: 5 occurrences\n"
                           "  In R: occ <- read.delim(\"occurrence.txt\", quote = \"\", encoding = "
                           "\"UTF-8\")\n");

    // One side only: the right flank's photographs are gone from every file.
    run = exportTo(
        {"--format", "captures", "--side", "left", "--occasion", "month", "--format", "matrix"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(out("captures.csv")),
              "individual,sample,side,datetime,occasion,site,latitude,longitude,observer,quality,"
              "Sex\n"
              "Kibo,a,left,2011-06-05T10:00:00,2011-06,Ridge,2.504250,34.816667,Ana Ruiz,3,"
              "Female\n"
              "Kibo,b,left,2011-06-05T16:30:00,2011-06,Ridge,2.504250,34.816667,Ana Ruiz,2,"
              "Female\n");
    EXPECT_EQ(testutils::readFile(out("Lagoon_matrix.csv")), "individual,2011-06\nKibo,1\n");
}

// What a format cannot carry is refused before anything is written, and what the features do
// not settle is said.
TEST_F(ExportFormats, RefusalsAndWhatTheFeaturesLeaveOpen)
{
    const struct
    {
        std::vector<std::string> arguments;
        int exit;
        const char* says;
    } refused[] = {
        {{"--occasion", "day", "--format", "matrix", "--group", "Sex"}, 2, "matrix carries no"},
        {{"--occasion", "day", "--format", "mark", "--group", "Sex", "--group", "Age"},
         2,
         "MARK groups by one feature"},
        {{"--format", "dwc", "--group", "Sex"}, 2, "Darwin Core occurrences carry no"},
        {{"--format", "captures", "--side", "front"}, 2, "--side must be left or right"},
        {{"--format", "mark"}, 2, "--occasion is needed"},
        {{"--occasion", "day", "--format", "rmark", "--group", "Age"},
         1,
         "No individual has a value of the feature \"Age\"; the features are: Sex."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        std::filesystem::remove_all(at("out"));
        const Outcome run = exportTo(c.arguments);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(at("out")));
    }

    // Tau's photographs disagree on Sex once one says Female.
    ASSERT_TRUE(testutils::writeFile(repository() + "Tau/e.xml", Female));
    ASSERT_TRUE(
        testutils::writeFile(repository() + "Tau/e.jpg", photograph("2011:06:07 11:00:00", false)));
    std::filesystem::create_directories(repository() + "Zuri");
    ASSERT_TRUE(
        testutils::writeFile(repository() + "Zuri/f.jpg", photograph("2011:06:07 12:00:00", true)));
    Outcome run = exportTo({"--occasion", "day", "--format", "rmark", "--group", "Sex"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("\nNo Sex for 1 individuals, written as Unknown: Zuri\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nThe photographs of Tau disagree on Sex: Male (1), Female (1); "
                           "written as Male\n"),
              std::string::npos)
        << run.out;

    // An individual's folder named before the name rule refused ";" and "#": each format that
    // cannot hold it says so, naming it; the matrix and the table quote what they must.
    std::filesystem::rename(repository() + "Zuri", repository() + "Sal;47#2");
    run = exportTo({"--occasion", "day", "--format", "matrix", "--format", "mark"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("The individual \"Sal;47#2\" cannot be named in a MARK file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(testutils::readFile(out("Lagoon_matrix.csv")).find("\nSal;47#2,0,1\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out("Lagoon.inp")));
    run = exportTo({"--occasion", "day", "--format", "secr"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("\"Sal;47#2\""), std::string::npos) << run.err;
}

// annotate keeps the sighting details beside the sample, with the photograph's GPS position;
// filing takes them into the individual's folder, where the project reads them back and the
// exports find them. Both methods alike.
TEST_F(CommandLineTest, AnnotateKeepsSightingDetailsAndFilingTakesThemAlong)
{
    const std::string cheetah = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
    const std::string located =
        cheetah.substr(0, 2) +
        testutils::jpegSegment(0xE1, std::string("Exif\0\0", 6) + testutils::gpsTiff({})) +
        cheetah.substr(2);
    ASSERT_TRUE(testutils::writeFile(at("a.jpg"), located));
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.json"}, {"template", "region.json"}}) {
        SCOPED_TRACE(method);
        std::filesystem::remove_all(project());
        for (const char* beside : {"a.fgp", "a.xml"})
            std::filesystem::remove(at(beside));
        ASSERT_EQ(cli({"new", project(), "--method", method}).exit, 0);
        const std::vector<std::string> annotate = {"annotate", project(), at("a.jpg"), "--points",
                                                   at(points)};
        for (const auto& [option, value, says] :
             {std::tuple<const char*, const char*, const char*>{"--quality", "4", "1, 2 or 3"},
              {"--side", "top", "left, right or unknown"}}) {
            std::vector<std::string> wrong = annotate;
            wrong.insert(wrong.end(), {option, value});
            const Outcome run = cli(wrong);
            EXPECT_EQ(run.exit, 2);
            EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        }
        std::vector<std::string> detailed = annotate;
        detailed.insert(detailed.end(), {"--side", "left", "--site", "Ridge", "--observer",
                                         "Ana Ruiz", "--quality", "3", "--notes", "Scar"});
        Outcome run = cli(detailed);
        ASSERT_EQ(run.exit, 0) << run.err;
        const std::string captures = project() + "/capturas/";
        const auto waiting = SightingFile::read(SightingFile::pathFor(captures, "a"));
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->side, SightingFile::Side::Left);
        EXPECT_EQ(waiting->site, "Ridge");
        EXPECT_EQ(waiting->observer, "Ana Ruiz");
        EXPECT_EQ(waiting->quality, 3);
        EXPECT_EQ(waiting->notes, "Scar");
        ASSERT_TRUE(waiting->position);
        EXPECT_NEAR(waiting->position->latitude, 2.50425, 1e-9);
        EXPECT_NEAR(waiting->position->longitude, 34.816667, 1e-6);

        run = cli({"file", project(), "a", "--new", "Kibo"});
        ASSERT_EQ(run.exit, 0) << run.err;
        const std::string kibo = project() + "/repositorio/Kibo/";
        EXPECT_FALSE(std::filesystem::exists(SightingFile::pathFor(captures, "a")));
        std::string why;
        const auto opened = ProjectEngine::open(project(), why);
        ASSERT_TRUE(opened) << why;
        const std::string sample = kibo + (method == "spot" ? "a.fgp" : "a_pr.jpg");
        const auto filed = opened->sightingOf(sample);
        ASSERT_TRUE(filed);
        EXPECT_TRUE(*filed == *waiting);
        EXPECT_TRUE(opened->sightingOf(kibo + "a.jpg"));

        // A capture saved without details has none, whatever an earlier capture of its name
        // left behind.
        ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(captures, "b"), *waiting));
        run =
            cli({"annotate", project(), at("b.jpg"), "--points", at(points), "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_FALSE(std::filesystem::exists(SightingFile::pathFor(captures, "b")));

        run = cli({"export", project(), "--format", "captures", "-o", at("")});
        ASSERT_EQ(run.exit, 0) << run.err;
        // The spot-pattern method saves the schema's features as the Features tab leaves them.
        const bool spot = method == "spot";
        EXPECT_EQ(testutils::readFile(at("captures.csv")),
                  std::string("individual,sample,side,datetime,occasion,site,latitude,longitude,"
                              "observer,quality") +
                      (spot ? ",Sex" : "") + "\nKibo,a,left,,,Ridge,2.504250,34.816667,Ana Ruiz,3" +
                      (spot ? ",Unknown" : "") + "\n");
    }
}

// R reads every file as the README says, with base R alone (secr and RMark are not in Debian:
// their own readers are not run here). Skipped where R is not installed.
TEST_F(ExportFormats, RReadsTheFilesAsTheReadmeSays)
{
    const QString rscript = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
    if (rscript.isEmpty())
        GTEST_SKIP() << "Rscript is not installed (Debian: r-base-core)";
    Outcome run = exportTo({"--occasion", "day", "--format", "matrix", "--format", "captures",
                            "--format", "dwc", "--format", "secr"});
    ASSERT_EQ(run.exit, 0) << run.err;
    run = exportTo({"--occasion", "day", "--format", "rmark", "--group", "Sex"});
    ASSERT_EQ(run.exit, 0) << run.err;
    ASSERT_TRUE(testutils::writeFile(out("read.R"), R"(
captures <- read.csv("captures.csv", encoding = "UTF-8")
captures$date <- as.Date(substr(captures$datetime, 1, 10))
captures$time <- as.POSIXct(captures$datetime, format = "%Y-%m-%dT%H:%M:%S", tz = "UTC")
stopifnot(nrow(captures) == 5, captures$side[3] == "right", captures$quality[1] == 3,
          format(captures$date[1]) == "2011-06-05", sum(is.na(captures$date)) == 1,
          format(captures$time[2], "%H:%M") == "16:30", captures$latitude[1] == 2.50425,
          captures$Sex[4] == "Male")
occ <- read.delim("occurrence.txt", quote = "", encoding = "UTF-8")
stopifnot(nrow(occ) == 5, occ$organismID[5] == "Tau", occ$locality[1] == "Ridge",
          occ$recordedBy[1] == "Ana Ruiz", occ$decimalLongitude[3] == 34.82)
m <- read.csv("Lagoon_matrix.csv", row.names = 1, check.names = FALSE)
stopifnot(identical(dim(m), c(2L, 2L)), m["Tau", "2011-06-07"] == 1)
ch <- read.delim("Lagoon_rmark.txt", colClasses = c("character", "numeric", "factor"))
stopifnot(ch$ch[2] == "01", levels(ch$Sex) == c("Female", "Male"))
# secr reads both files with read.table: comments skipped, every field where it belongs.
traps <- read.table("Lagoon_secr_detectors.txt", row.names = 1)
stopifnot(identical(rownames(traps), c("Camp-2", "Ridge")), traps[2, 1] == 701991.7,
          traps[1, 4] == 2.51)
detections <- read.table("Lagoon_secr_captures.txt")
stopifnot(nrow(detections) == 3, all(detections$V4 %in% rownames(traps)))
cat("read", nrow(captures), "photographs,", nrow(occ), "occurrences\n")
)"));
    QProcess r;
    r.setWorkingDirectory(QString::fromStdString(at("out")));
    r.start(rscript, {QStringLiteral("--vanilla"), QStringLiteral("read.R")});
    ASSERT_TRUE(r.waitForFinished(60000));
    EXPECT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
    EXPECT_EQ(r.readAllStandardOutput().toStdString(), "read 5 photographs, 5 occurrences\n");
}
