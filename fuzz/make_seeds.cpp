// Writes the fuzz targets' starting corpora, each file made by the program's own writers, so that
// the fuzzer starts from what the program really writes:
//   make_seeds DIR                  DIR/<target>/ for every target
//   make_seeds --regressions DIR    the hand-made hostile inputs of fuzz/regressions/
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/core.hpp>

#include "common/StringList.h"
#include "fuzz/FilingFixture.h"
#include "kb/Multichar.h"
#include "study/CaptureHistory.h"
#include "spot/FingerPrint.h"
#include "spot/RepositoryIndex.h"
#include "storage/AliasLog.h"
#include "storage/ChangeLog.h"
#include "storage/FilesManager.h"
#include "storage/FilingTransaction.h"
#include "storage/MetadataTemplate.h"
#include "storage/DuplicatePhotos.h"
#include "storage/ProjectPresence.h"
#include "storage/SightingFile.h"
#include "storage/ResultsListFile.h"
#include "template/ImageFile.h"
#include "template/Lista.h"
#include "template/Matching.h"
#include "template/PatternRecord.h"
#include "template/RegionReferences.h"
#include "tests/TestUtils.h"

namespace {

using testutils::readFile;

// A seed that was not written would leave a target without its start: the first failure ends
// the run.
void check(bool written, const std::string& what)
{
    if (!written) {
        std::cerr << "make_seeds: could not write " << what << std::endl;
        std::exit(1);
    }
}

void put(const std::string& path, const std::string& bytes)
{
    check(testutils::writeFile(path, bytes), path);
}

void setBytes(std::string& bytes, std::size_t at, const std::string& value)
{
    bytes.replace(at, value.size(), value);
}

std::string folderFor(const std::string& root, const std::string& target)
{
    const std::string folder = root + "/" + target;
    std::filesystem::create_directories(folder);
    return folder;
}

// --- Spot-pattern samples and results lists -------------------------------------------------

FingerPrint sampleWith(const std::string& name, int spots, int spread)
{
    FingerPrint fp;
    fp.setName(name);
    fp.setRef1(10, 20);
    fp.setRef2(10 + 29 * spread, 25);
    fp.setRef3(15 * spread, 40 * spread);
    for (int k = 0; k < spots; ++k)
        fp.insertPoint(20 + spread * k, 50 + (spread * 7 * k) % (30 * spread));
    return fp;
}

void writeSample(const FingerPrint& fp, const std::string& folder)
{
    check(fp.SaveToFile(folder + "/") == 1, folder + "/" + fp.getName() + ".fgp");
}

// Samples of the results-list target's fixture repository, named relative to its scratch
// folder.
std::vector<ResultsListFile::Entry> someEntries(int count, const std::string& suffix)
{
    std::vector<ResultsListFile::Entry> entries;
    for (int k = 1; k <= count; ++k) {
        const std::string individual = "Ind" + std::to_string(k);
        entries.push_back(
            {"repositorio/" + individual + "/" + individual + "_1" + suffix, 0.25 * k});
    }
    return entries;
}

// --- Template records ------------------------------------------------------------------------

// Shaped like the record ITM::ExtractPatterns writes for a region image width wide: a 3 x 2
// grid of cells in the lower half.
PatternRecord recordFor(const std::string& sample, int width)
{
    PatternRecord record;
    record.roiName = sample + ".jpg";
    const int x0 = width / 5;
    const int cellWidth = (width - 2 * x0) / 3;
    const int height = width * 9 / 10;
    const int cellHeight = height / 4;
    const int y0 = height - 2 * cellHeight;
    record.leftRef = CvPoint{0, height / 2};
    record.rightRef = CvPoint{width, height / 2};
    for (int k = 0; k < PatternRecord::CELLS; ++k) {
        PatternCell& cell = record.cells[static_cast<std::size_t>(k)];
        cell.name = sample + std::to_string(k) + ".jpg";
        cell.x = x0 + (k % 3) * cellWidth;
        cell.y = y0 + (k / 3) * cellHeight;
        cell.width = cellWidth;
        cell.height = cellHeight;
    }
    return record;
}

// --- Images ----------------------------------------------------------------------------------

QImage gradient(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 16, (x * y) % 256));
    return image;
}

std::string encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    check(image.save(&buffer, format), std::string("a ") + format + " image");
    return bytes.toStdString();
}

// --- Feature files ---------------------------------------------------------------------------

const char* const twoFeatureSchema = "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<data>\n"
                                     "\t<feature>\n"
                                     "\t\t<name>Sex</name>\n"
                                     "\t\t<value>Male</value>\n"
                                     "\t\t<value>Female</value>\n"
                                     "\t\t<value>Unknown</value>\n"
                                     "\t</feature>\n"
                                     "\t<feature>\n"
                                     "\t\t<name>Tail</name>\n"
                                     "\t\t<value>Notched</value>\n"
                                     "\t\t<value>Whole</value>\n"
                                     "\t\t<value>Unknown</value>\n"
                                     "\t</feature>\n"
                                     "</data>\n";

// The features file Multichar writes from schema for a new sample.
std::string featuresFrom(const std::string& scratch, const std::string& schema)
{
    put(scratch + "/metadata.xml", schema);
    Multichar multichar(scratch + "/", scratch);
    check(multichar.openXML(multichar.metadataPath) == 1, "the schema");
    check(multichar.writeSchemaFeatures(QString::fromStdString(scratch + "/"), "IMG_0042"),
          "a features file");
    return readFile(scratch + "/IMG_0042.xml");
}

// The ask tool's answer (SPARQL query results; the tool is Java, so there is no writer here)
// naming the given repository samples.
std::string answerNaming(const std::vector<std::string>& samples)
{
    const std::string ns = Multichar::ontologyNamespaceSetting();
    std::string answer = "<?xml version=\"1.0\"?>\n"
                         "<sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">\n"
                         "  <head>\n    <variable name=\"capture\"/>\n"
                         "    <variable name=\"individual\"/>\n  </head>\n  <results>\n";
    for (const std::string& sample : samples) {
        const std::string individual = sample.substr(0, sample.find('/'));
        answer += "    <result>\n      <binding name=\"capture\">\n        <uri>" + ns + sample +
                  ".jpg</uri>\n      </binding>\n      <binding name=\"individual\">\n"
                  "        <uri>" +
                  ns + individual + "</uri>\n      </binding>\n    </result>\n";
    }
    return answer + "  </results>\n</sparql>\n";
}

// --- Filing journals and capture-history logs ------------------------------------------------

// Runs fn with folder as the working folder.
template <typename Function> void inFolder(const std::string& folder, Function fn)
{
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
    check(previous >= 0 && ::chdir(folder.c_str()) == 0, "the scratch folder (entering it)");
    fn();
    check(::fchdir(previous) == 0, "the scratch folder (leaving it)");
    ::close(previous);
}

// The journals a filing writes in the fixture project, as it stands at each of its steps: pending
// while the files move, complete once they are all in place.
std::vector<std::string> journalsOfFiling(bool newIndividual, bool replace, bool withFeatures)
{
    namespace ff = filingfixture;
    std::filesystem::remove_all(ff::Root);
    ff::make(ff::Root);
    const FilesManager files = ff::filesOf(ff::Root);
    if (!withFeatures)
        std::filesystem::remove(files.capturesPath + ff::Capture + ".xml");
    const std::string individual =
        files.repositoryPath + (newIndividual ? "Individual2" : ff::Individual) + "/";
    if (replace) {
        std::filesystem::create_directories(individual);
        for (const char* ext : {".fgp", ".jpg", ".xml"})
            ff::put(individual + ff::Capture + ext);
    }

    FilingTransaction filing(files, ff::Capture);
    if (newIndividual)
        filing.createdFolder(individual);
    filing.move(files.captureSample(ff::Capture), individual + ff::Capture + ".fgp");
    filing.move(files.capturePhoto(ff::Capture), individual + ff::Capture + ".jpg");
    filing.move(files.captureFeatures(ff::Capture), individual + ff::Capture + ".xml", true);
    filing.appendsTo(files.renameCsv);

    const std::string journal = ff::Root + "/" + FilingTransaction::JOURNAL;
    std::vector<std::string> journals;
    FilingTransaction::setStepHook([&](int) {
        if (FilesManager::fileExists(journal)) {
            const std::string text = readFile(journal);
            if (std::find(journals.begin(), journals.end(), text) == journals.end())
                journals.push_back(text);
        }
        return true;
    });
    std::string why;
    const bool filed = filing.run(
        replace,
        [&] {
            const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
            return history.AppendRename(ff::Capture, ff::Capture + "_b") &&
                   history.AppendResult(!newIndividual, ff::Individual, ff::Capture,
                                        ff::Individual);
        },
        why);
    FilingTransaction::setStepHook(nullptr);
    check(filed && journals.size() == 2, "a filing's journals (" + why + ")");
    std::filesystem::remove_all(ff::Root);
    return journals;
}

// The project's Rename.csv, then the Results.csv of each search, as the program writes them: the
// header of each, then a row per rename or filing; separated by zero bytes, as the search-dates
// target takes them.
std::string searchLogs(const std::string& scratch, int searches)
{
    const std::string root = scratch + "/logs-project";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(root);
    files.createProjectFolders();
    files.createProjectFile(root + "/logs-project.mvk", "V3A");
    const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
    std::vector<std::string> results;
    for (int k = 0; k < searches; ++k) {
        files.openDatedFolder();
        const std::string n = std::to_string(k);
        check(history.AppendResult(true, "Ind1", "IMG_" + n + "1", "Ind1") &&
                  history.AppendResult(false, "Individual2", "IMG_" + n + "2", "") &&
                  history.AppendResult(true, "Ind1", "IMG, \"night\" " + n, "Ind1") &&
                  history.AppendRename("IMG_" + n + "2", "Individual2_" + n),
              "the capture-history logs");
        results.push_back(readFile(files.resultsCsv));
    }
    std::string logs = readFile(files.renameCsv);
    for (const std::string& csv : results)
        logs += '\0' + csv;
    std::filesystem::remove_all(root);
    return logs;
}

void makeSeeds(const std::string& root)
{
    const std::string scratch = folderFor(root, ".scratch");

    std::string folder = folderFor(root, "exif");
    put(folder + "/plain.jpg", testutils::tinyJpeg());
    put(folder + "/dated-little-endian.jpg", testutils::makeExifJpeg());
    testutils::ExifJpegOptions motorola;
    motorola.bigEndian = true;
    motorola.segmentsBefore = 2;
    put(folder + "/dated-big-endian.jpg", testutils::makeExifJpeg(motorola));

    folder = folderFor(root, "exif_gps");
    put(folder + "/north-east.jpg", testutils::makeGpsJpeg({}));
    testutils::GpsJpegOptions southWest;
    southWest.bigEndian = true;
    southWest.latitudeRef = "S";
    southWest.longitudeRef = "W";
    put(folder + "/south-west-big-endian.jpg", testutils::makeGpsJpeg(southWest));

    folder = folderFor(root, "project_file");
    FilesManager files;
    files.createProjectFile(folder + "/seals.mvk", "V3A");
    files.createProjectFile(folder + "/cheetahs.mvk", "ITM");
    files.updateDefaultName();
    check(FilesManager::getMethod(folder + "/cheetahs.mvk") == "ITM", "a project file");

    folder = folderFor(root, "sample");
    writeSample(sampleWith("IMG_0001", 12, 10), folder);
    writeSample(sampleWith("IMG_0002", 14, 3), folder);
    writeSample(sampleWith("IMG_0003", 40, 25), folder);

    folder = folderFor(root, "repository_index");
    {
        // The index a search writes of a small repository.
        const std::string project = scratch + "/indexed/";
        const std::string repository = project + "repositorio/";
        std::filesystem::create_directories(repository + "Ind1");
        std::filesystem::create_directories(repository + "Ind2");
        writeSample(sampleWith("Ind1_1", 12, 10), repository + "Ind1");
        writeSample(sampleWith("Ind2_1", 30, 4), repository + "Ind2");
        RepositoryIndex index(folder + "/two-samples.idx", repository, project);
        index.begin();
        FingerPrint fp;
        index.read(repository + "Ind1/Ind1_1.fgp", fp, 0);
        index.read(repository + "Ind2/Ind2_1.fgp", fp, 1);
        check(index.finish(), "an index");
        put(folder + "/empty.idx", RepositoryIndex::serialise({}).toStdString());
    }

    folder = folderFor(root, "results_list");
    check(ResultsListFile::write(folder + "/empty.scl", {}), "an empty list");
    check(ResultsListFile::write(folder + "/spot-patterns.scl", someEntries(2, ".fgp")), "a list");
    // One entry names no repository sample, as an altered list might.
    std::vector<ResultsListFile::Entry> astray = someEntries(3, ".fgp");
    astray[1].name = "repositorio/../Ind1/Ind1_1.fgp";
    check(ResultsListFile::write(folder + "/astray.scl", astray), "a list");
    Lista ranked;
    ranked.name = "IMG_0007.jpg";
    for (const ResultsListFile::Entry& entry : someEntries(2, "_pr.jpg"))
        ranked.InsertOrdered(entry.name, static_cast<float>(entry.score));
    check(ranked.WriteScl(folder + "/", Matching::MAX_LIST_ENTRIES), "a template list");

    folder = folderFor(root, "pattern_record");
    check(recordFor("IMG_0005", 460).WriteToFile(folder + "/region-460.bin"), "a record");
    // Cells that fall inside the target's small repository image.
    check(recordFor("IMG_0006", 80).WriteToFile(folder + "/region-80.bin"), "a record");

    folder = folderFor(root, "match_record");
    FilesManager matchFiles;
    matchFiles.datedLogsPath = folder + "/";
    Matching matching(matchFiles, StringList(), StringList());
    for (int k = 0; k < 3; ++k) {
        const std::string individual = "Ind" + std::to_string(k);
        check(matching.AppendMatchRec("/w/ProyectosGRELIX/c/repositorio/" + individual + "/" +
                                          individual + "_1_pr.jpg",
                                      "IMG_00070.jpg", 0.5 + 0.1 * k, CvPoint{3, 4 + k}, 0.0,
                                      CvPoint{0, 0}, -0.25, CvPoint{7, 1}),
              "a match record");
    }
    check(matching.AppendMatchRec(std::string(260, 'p') + ".jpg", "IMG_00071.jpg", -0.5,
                                  CvPoint{0, 0}, 0.0, CvPoint{0, 0}, -0.75, CvPoint{1, 1}),
          "a match record");

    folder = folderFor(root, "features_xml");
    const std::string oneFeature = featuresFrom(scratch, metadataTemplate);
    const std::string twoFeatures = featuresFrom(scratch, twoFeatureSchema);
    put(folder + "/one-feature.xml", oneFeature + '\0' + metadataTemplate);
    put(folder + "/two-features.xml", twoFeatures + '\0' + twoFeatureSchema);
    put(folder + "/schema-mismatch.xml", oneFeature + '\0' + twoFeatureSchema);
    put(folder + "/features-only.xml", twoFeatures);

    folder = folderFor(root, "kb_answer");
    put(folder + "/two-samples.xml", answerNaming({"Ind3/Ind3_1", "Ind5/K2"}));
    put(folder + "/none.xml", answerNaming({}));

    folder = folderFor(root, "photo");
    put(folder + "/tiny.jpg", testutils::tinyJpeg());
    put(folder + "/dated.jpg", testutils::makeExifJpeg());
    put(folder + "/qt.jpg", encoded(gradient(24, 16, QImage::Format_RGB32), "JPEG"));
    put(folder + "/qt.png", encoded(gradient(12, 20, QImage::Format_ARGB32), "PNG"));
    cv::Mat colour(18, 10, CV_8UC3);
    cv::randu(colour, 0, 255);
    check(ImageFile::writeJpeg(folder + "/opencv.jpg", colour), "an OpenCV JPEG");

    // The journals name the fixture project by a relative root: they are made in the scratch
    // folder, and written out by absolute paths.
    folder = std::filesystem::absolute(folderFor(root, "filing_journal")).string();
    inFolder(scratch, [&] {
        struct Filing
        {
            const char* name;
            bool newIndividual, replace, withFeatures;
        };
        for (const Filing& f :
             {Filing{"match", false, false, true}, Filing{"new-individual", true, false, true},
              Filing{"replace-no-features", false, true, false}}) {
            const std::vector<std::string> journals =
                journalsOfFiling(f.newIndividual, f.replace, f.withFeatures);
            put(folder + "/" + f.name + "-pending", journals[0]);
            put(folder + "/" + f.name + "-complete", journals[1]);
        }
    });

    folder = folderFor(root, "search_dates");
    put(folder + "/one-search", searchLogs(scratch, 1));
    put(folder + "/three-searches", searchLogs(scratch, 3));

    folder = folderFor(root, "change_log");
    {
        const std::string changes = scratch + "/" + ChangeLog::FileName;
        FilesManager::BorrarArchivo(changes);
        check(ChangeLog::append(
                  changes, {"2027-01-01T10:42:00+01:00", "ana", "move", "Ind1/K7", "Ind2/K7_2"}) &&
                  ChangeLog::append(changes,
                                    {"2027-01-01T10:43:00+01:00", "ana", "merge", "Ind2", "Ind3"}),
              "a change log");
        const std::string aliases = scratch + "/" + AliasLog::FileName;
        FilesManager::BorrarArchivo(aliases);
        check(AliasLog::append(aliases, {"Ind2", "Ind3"}) &&
                  AliasLog::append(aliases, {"Ind3", "Shark"}),
              "an alias log");
        put(folder + "/moved-and-merged",
            testutils::readFile(changes) + std::string(1, '\0') + testutils::readFile(aliases));
    }

    folder = folderFor(root, "region_ref");
    check(RegionReferences::write(folder + "/level.jpg", CvPoint{120, 340}, CvPoint{580, 340}),
          "a references file");
    check(RegionReferences::write(folder + "/turned.jpg", CvPoint{30000, 0}, CvPoint{0, 29999}),
          "a references file");

    folder = folderFor(root, "presence_record");
    ProjectPresence::Record program;
    program.user = "ana";
    program.host = "field-laptop";
    program.program = "morvane-cli search";
    program.pid = 4242;
    program.since = QDateTime::fromString("2027-01-01T10:42:00Z", Qt::ISODate);
    put(folder + "/command-line", ProjectPresence::format(program).toStdString());
    program.program = "morvane";
    program.host = "lab-pc.example.org";
    put(folder + "/window", ProjectPresence::format(program).toStdString());

    folder = folderFor(root, "sighting_file");
    SightingFile::Sighting sighting;
    sighting.side = SightingFile::Side::Left;
    sighting.site = "Ridge";
    sighting.position = ExifGpsReader::Position{-2.504250, 34.816667};
    sighting.observer = "Ana";
    sighting.quality = 3;
    sighting.notes = "Scar on the left shoulder.\nSeen with a cub.";
    put(folder + "/full", SightingFile::format(sighting));
    SightingFile::Sighting sideOnly;
    sideOnly.side = SightingFile::Side::Right;
    put(folder + "/side-only", SightingFile::format(sideOnly));

    folder = folderFor(root, "photo_cache");
    DuplicatePhotos::Cache photos;
    DuplicatePhotos::Entry known;
    known.size = 101684;
    known.modified = 1798791672220;
    known.width = 1024;
    known.height = 768;
    known.bytesHash = QByteArray(64, 'e');
    photos["repositorio/Kibo/a.jpg"] = known;
    known.topRowsHash = QByteArray(64, '7');
    photos["capturas/b c%.jpg"] = known;
    put(folder + "/two-photographs", DuplicatePhotos::format(photos).toStdString());

    // Ranges files have no writer: they are the user's, in the format `export --help` gives.
    folder = folderFor(root, "occasion_ranges");
    put(folder + "/labelled.txt", "# season 2020\n2019-12-30,2020-01-01,New year\n"
                                  "2020-01-02,2020-03-15,Winter, late\n");
    put(folder + "/unlabelled.txt", "2020-02-29,2020-02-29\n\n2021-06-01,2021-06-30\n");

    // Nor have points files, beyond the references' lines a template region keeps (above): they
    // are the user's, in the three forms `annotate --help` gives.
    folder = folderFor(root, "points_file");
    check(RegionReferences::write(folder + "/region.jpg", CvPoint{120, 340}, CvPoint{580, 340}),
          "a references file");
    put(folder + "/spots.csv",
        "kind,x,y\nleft,10,20\nright,300,25\nbottom,150,400\n\n# spots\nspot,20,50\n"
        "spot,33,79\n");
    QJsonArray spots;
    for (int k = 0; k < 3; ++k)
        spots.append(QJsonArray{20 + 13 * k, 50 + 29 * k});
    put(folder + "/object.json", QJsonDocument(QJsonObject{{"left", QJsonArray{10, 20}},
                                                           {"right", QJsonArray{300, 25}},
                                                           {"bottom", QJsonArray{150, 400}},
                                                           {"spots", spots}})
                                     .toJson()
                                     .toStdString());
    QJsonArray entries;
    for (const char* kind : {"left", "right", "spot"})
        entries.append(QJsonObject{{"kind", kind}, {"x", 40}, {"y", 60}});
    put(folder + "/array.json", QJsonDocument(entries).toJson().toStdString());

    std::filesystem::remove_all(scratch);
}

// --- Regression inputs -----------------------------------------------------------------------

// A valid 12-spot sample whose first reference, first spot and first transformed spot hold
// value: patched into the file, as no writer should store it.
void sampleHolding(const std::string& scratch, const std::string& folder, const std::string& name,
                   double value)
{
    writeSample(sampleWith(name, 12, 10), scratch);
    std::string bytes = readFile(scratch + "/" + name + ".fgp");
    const std::string le = testutils::leDouble(value);
    setBytes(bytes, 0, le);                // ref1.x
    setBytes(bytes, 52, le);               // orig[0].x
    setBytes(bytes, 52 + 12 * 16 + 8, le); // fpp[0].y
    put(folder + "/" + name + ".fgp", bytes);
}

std::string nested(int levels)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(levels) * 7);
    for (int k = 0; k < levels; ++k)
        text += "<a>";
    for (int k = 0; k < levels; ++k)
        text += "</a>";
    return text;
}

// A tiny JPEG made by Qt whose start-of-frame header declares width x height.
std::string qtJpegDeclaring(int width, int height)
{
    std::string jpeg = encoded(QImage(8, 8, QImage::Format_Grayscale8), "JPEG");
    const std::size_t sof = jpeg.find("\xff\xc0", 2);
    check(sof != std::string::npos, "a JPEG with a baseline frame header");
    // FF C0, length (2), precision (1), then height and width, big-endian.
    const auto be16 = [](int v) { return std::string{char((v >> 8) & 0xff), char(v & 0xff)}; };
    setBytes(jpeg, sof + 5, be16(height));
    setBytes(jpeg, sof + 7, be16(width));
    return jpeg;
}

void makeRegressions(const std::string& root)
{
    const std::string scratch = folderFor(root, ".scratch");

    // Patched into the bytes of a real record, as a writer may refuse such cells.
    std::string record;
    {
        const std::array<char, PatternRecord::SIZE> bytes = recordFor("IMG_0005", 460).toBytes();
        record.assign(bytes.data(), bytes.size());
    }
    const std::int32_t extremes[PatternRecord::CELLS][4] = {
        // x, y, height, width: the order of a cell's fields
        {INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {5, 5, INT_MAX, INT_MAX},
        {INT_MAX, 0, -40, -40},
        {30, 30, 10, INT_MIN + 10},
        {INT_MIN + 5, INT_MAX - 5, INT_MIN, INT_MAX}};
    for (int k = 0; k < PatternRecord::CELLS; ++k)
        for (int field = 0; field < 4; ++field)
            setBytes(record, 68 + PatternCell::SIZE * k + 52 + 4 * field,
                     testutils::le32(extremes[k][field]));
    put(folderFor(root, "pattern_record") + "/cell-window-overflow.bin", record);

    std::string folder = folderFor(root, "sample");
    sampleHolding(scratch, folder, "coordinate-nan", std::numeric_limits<double>::quiet_NaN());
    sampleHolding(scratch, folder, "coordinate-infinity", std::numeric_limits<double>::infinity());
    sampleHolding(scratch, folder, "coordinate-3e9", 3e9);
    writeSample(sampleWith("spot-count-33-million", 12, 10), scratch);
    std::string claim = readFile(scratch + "/spot-count-33-million.fgp");
    setBytes(claim, 48, testutils::le32(33'000'000));
    put(folder + "/spot-count-33-million.fgp", claim.substr(0, 52 + 2 * 32));

    folder = folderFor(root, "photo");
    put(folder + "/sof-30000x30000.jpg", qtJpegDeclaring(30000, 30000));
    put(folder + "/sof-16000x10000.jpg", qtJpegDeclaring(16000, 10000));

    const std::string deep = nested(20000);
    put(folderFor(root, "features_xml") + "/nested-20000-levels.xml", deep);
    put(folderFor(root, "kb_answer") + "/nested-20000-levels.xml", deep);

    folder = folderFor(root, "results_list");
    check(ResultsListFile::write(scratch + "/one.scl", someEntries(1, ".fgp")), "a list");
    const std::string one = readFile(scratch + "/one.scl");
    std::string count = one;
    setBytes(count, 0, testutils::le32(INT_MAX));
    put(folder + "/count-2147483647-short-body.scl", count);
    std::string length = one;
    setBytes(length, 4, testutils::le32(INT_MAX - 15));
    put(folder + "/name-length-huge.scl", length);

    std::filesystem::remove_all(scratch);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--regressions") != 0) {
        makeSeeds(argv[1]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--regressions") == 0) {
        makeRegressions(argv[2]);
        return 0;
    }
    std::cerr << "usage: make_seeds DIR | make_seeds --regressions DIR" << std::endl;
    return 2;
}
