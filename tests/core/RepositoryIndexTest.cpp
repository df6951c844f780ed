// The repository index: whatever state it is in (missing, behind the files, damaged, hostile),
// a search ranks exactly as one that reads every sample file, and the index is brought back up
// to date by the search itself, after the filing and the catalogue's corrections too.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <QtEndian>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "project/ProjectEngine.h"
#include "spot/Compare.h"
#include "spot/RepositoryIndex.h"
#include "storage/ProjectLock.h"

namespace {

using testutils::readFile;
using testutils::writeFile;

// Entries are trusted only once the index is older than their files by a margin; the tests
// make the index look written later than it was instead of waiting.
void ageIndex(const std::string& indexFile)
{
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ::time(nullptr) + 3600;
    times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, indexFile.c_str(), times, 0), 0);
}

struct Repository
{
    testutils::TempFolder temp;
    std::string root = temp.path() + "/P";
    std::string repository = root + "/repositorio/";
    std::string indexFile = root + "/results/samples.idx";
    std::string out = temp.path() + "/out/";
    synthetic::Random rnd{7321};
    synthetic::Individual target = synthetic::makeIndividual(rnd, 15, 30);
    FingerPrint capture;

    Repository()
    {
        std::filesystem::create_directories(out);
        testutils::StreamCapture quiet;
        synthetic::writeRepository(repository, rnd, target, 3, 40);
        capture = synthetic::makeCapture(target, rnd, synthetic::CaptureNoise(), "capture");
    }

    // The sample files as a listing of the repository gives them.
    StringList list() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(repository))
            if (entry.path().extension() == ".fgp")
                paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        StringList result;
        for (const std::string& path : paths)
            result.append(path);
        return result;
    }

    // The results list and its text copy of the capture, and the samples left out.
    std::string search(bool withIndex, RepositoryIndex::Counts* counts = nullptr)
    {
        testutils::StreamCapture quiet;
        Compare compare;
        compare.setThreadCount(1);
        if (withIndex)
            compare.setIndex(RepositoryIndex(indexFile, repository, root));
        compare.init(list());
        if (counts)
            *counts = compare.indexCounts();
        std::vector<FingerPrint*> best(150, nullptr);
        compare.compareAll(capture, best.data(), 150, true);
        const std::vector<std::string> names = compare.sieveBest(best.data(), 150);
        compare.SaveResults(best.data(), 150, "capture", out, names, 100);
        std::string result = readFile(out + "capture.scl") + readFile(out + "capture.txt");
        for (const std::string& path : compare.unreadableSamples())
            result += "unreadable " + path + "\n";
        return result;
    }

    // A search that builds the index, which then counts as written well before now.
    void buildIndex()
    {
        RepositoryIndex::Counts counts;
        search(true, &counts);
        ASSERT_TRUE(counts.written);
        ageIndex(indexFile);
    }

    int samples() const { return list().cnt; }
};

void overwrite(const std::string& path, std::size_t at, const std::string& bytes)
{
    std::string content = readFile(path);
    ASSERT_LE(at + bytes.size(), content.size());
    content.replace(at, bytes.size(), bytes);
    ASSERT_TRUE(writeFile(path, content));
}

std::string le32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return std::string(bytes, 4);
}

} // namespace

TEST(RepositoryIndex, CurrentIndexIsReadInPlaceOfTheFilesAndRanksAlike)
{
    Repository r;
    const std::string plain = r.search(false);
    RepositoryIndex::Counts counts;
    EXPECT_EQ(r.search(true, &counts), plain); // no index yet
    EXPECT_EQ(counts.fromFiles, r.samples());
    EXPECT_TRUE(counts.written);
    ageIndex(r.indexFile);

    EXPECT_EQ(r.search(true, &counts), plain);
    EXPECT_EQ(counts.fromIndex, r.samples());
    EXPECT_EQ(counts.fromFiles, 0);
    EXPECT_FALSE(counts.written); // nothing changed, nothing written
}

TEST(RepositoryIndex, SamplesChangedSinceTheIndexAreReadFromTheirFiles)
{
    struct Case
    {
        const char* what;
        std::function<void(Repository&)> change;
    };
    const std::vector<Case> cases = {
        {"a sample replaced by the capture itself",
         [](Repository& r) {
             FingerPrint f = r.capture;
             f.setName("Ind5_1");
             testutils::StreamCapture quiet;
             ASSERT_EQ(f.SaveToFile(r.repository + "Ind5/"), 1);
         }},
        {"a sample added",
         [](Repository& r) {
             FingerPrint f = r.capture;
             f.setName("New_1");
             std::filesystem::create_directories(r.repository + "New");
             testutils::StreamCapture quiet;
             ASSERT_EQ(f.SaveToFile(r.repository + "New/"), 1);
         }},
        {"a sample removed",
         [](Repository& r) { std::filesystem::remove(r.repository + "Target/Target_1.fgp"); }},
        {"a sample moved into another individual",
         [](Repository& r) {
             std::filesystem::rename(r.repository + "Target/Target_2.fgp",
                                     r.repository + "Ind3/Target_2.fgp");
         }},
        {"a sample cut short", [](Repository& r) {
             std::filesystem::resize_file(r.repository + "Target/Target_3.fgp", 60);
         }},
        // Written in place, same size and inode, the modification time put back: only the
        // change time tells.
        {"a sample rewritten in place, its time put back", [](Repository& r) {
             const std::string path = r.repository + "Target/Target_1.fgp";
             struct stat before;
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             std::string bytes = readFile(path);
             std::string moved = bytes;
             // Moves the first spot far from every other.
             const double x = 1.0;
             char raw[8];
             std::memcpy(raw, &x, 8);
             moved.replace(52, 8, raw, 8);
             moved.replace(52 + 8, 8, raw, 8);
             std::FILE* file = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fwrite(moved.data(), 1, moved.size(), file);
             std::fclose(file);
             timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Repository r;
        r.buildIndex();
        const std::string before = r.search(false);
        c.change(r);
        RepositoryIndex::Counts counts;
        const std::string indexed = r.search(true, &counts);
        EXPECT_EQ(indexed, r.search(false));
        EXPECT_TRUE(counts.written);
        if (std::string(c.what) != "a sample removed") {
            EXPECT_NE(indexed, before); // the change shows in the ranking
        }
        ageIndex(r.indexFile);
        EXPECT_EQ(r.search(true, &counts), indexed);
        EXPECT_EQ(counts.fromFiles, std::string(c.what) == "a sample cut short" ? 1 : 0);
    }
}

TEST(RepositoryIndex, DamagedIndexRanksAsNoneAndIsWrittenAgain)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    // The header is 20 bytes; the first entry's length follows it.
    const std::vector<Case> cases = {
        {"cut in half",
         [](const std::string& f) {
             std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
         }},
        {"cut inside the header", [](const std::string& f) { std::filesystem::resize_file(f, 10); }},
        {"empty", [](const std::string& f) { std::filesystem::resize_file(f, 0); }},
        {"a bit flipped in the header", [](const std::string& f) { overwrite(f, 12, "\x7f"); }},
        {"a bit flipped in a sample's spots",
         [](const std::string& f) {
             std::string bytes = readFile(f);
             bytes[bytes.size() / 2] ^= 0x10;
             writeFile(f, bytes);
         }},
        {"a bit flipped in the last checksum",
         [](const std::string& f) {
             std::string bytes = readFile(f);
             bytes.back() ^= 0x01;
             writeFile(f, bytes);
         }},
        {"a hostile entry length", [](const std::string& f) { overwrite(f, 20, le32(0xfffffff0u)); }},
        {"a hostile count with its checksum",
         [](const std::string& f) {
             std::string head = readFile(f).substr(0, 16);
             head.replace(12, 4, le32(0xffffffffu));
             const quint32 sum = static_cast<quint32>(
                 crc32(0L, reinterpret_cast<const Bytef*>(head.data()), 16));
             overwrite(f, 12, le32(0xffffffffu) + le32(sum));
         }},
        {"a folder in its place",
         [](const std::string& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Repository r;
        r.buildIndex();
        c.damage(r.indexFile);
        RepositoryIndex::Counts counts;
        EXPECT_EQ(r.search(true, &counts), r.search(false));
        if (std::string(c.what) == "a folder in its place")
            continue; // not one of the program's files: left alone
        EXPECT_TRUE(counts.damaged);
        EXPECT_TRUE(counts.written);
        ageIndex(r.indexFile);
        r.search(true, &counts);
        EXPECT_FALSE(counts.damaged);
        EXPECT_EQ(counts.fromIndex, r.samples());
    }
}

TEST(RepositoryIndex, BusyProjectKeepsItsIndexAndStillRanksFromTheFiles)
{
    Repository r;
    r.buildIndex();
    const std::string before = readFile(r.indexFile);
    std::filesystem::remove(r.repository + "Target/Target_1.fgp");
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        const ProjectLock lock(r.root);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    RepositoryIndex::Counts counts;
    const std::string indexed = r.search(true, &counts);
    release.set_value();
    holder.join();
    EXPECT_EQ(indexed, r.search(false));
    EXPECT_FALSE(counts.written);
    EXPECT_EQ(readFile(r.indexFile), before);
}

namespace {

// A spot-pattern project filed as the program files, each sample's spots a little apart from
// the others', so that every change to the catalogue shows in a ranking.
struct Project
{
    testutils::TempFolder temp;
    std::string root = temp.file("Lagoon");
    std::unique_ptr<ProjectEngine> project;

    Project()
    {
        writeFile(temp.file("x.jpg"), readFile(PHOTOS_DIR "/cheetah.jpg"));
        testutils::StreamCapture quiet;
        project = ProjectEngine::create(root, ProjectEngine::Method::Spot);
        save("K1", 0);
        EXPECT_TRUE(project->fileFirst("K1", "Ind1").ok());
        searchAndFile("K2", 3, "", "Ind2");
        searchAndFile("K3", 1, "Ind1", "");
        searchAndFile("K4", 6, "", "Ind3");
    }

    std::string indexFile() const { return root + "/results/samples.idx"; }

    void save(const std::string& name, int shift)
    {
        ProjectEngine::Annotation points;
        points.references = {{320, 285}, {690, 270}, {475, 420}};
        points.spots = {{365, 292}, {380, 281}, {417, 284}, {448, 307}, {495, 307},
                        {525, 305}, {550, 290}, {590, 318}, {632, 310}, {643, 337},
                        {610, 345}, {533, 346}, {494, 340}, {479, 328}};
        for (std::size_t k = 0; k < points.spots.size(); k += 3)
            points.spots[k].x += shift;
        ASSERT_TRUE(project->annotate(temp.file("x.jpg"), points, name, {}).ok());
    }

    void searchAndFile(const std::string& name, int shift, const std::string& into,
                       const std::string& newName)
    {
        save(name, shift);
        ASSERT_TRUE(project->search({name}).ok());
        ASSERT_TRUE(project->file(project->files().datedLogsPath + name + ".scl", into, newName)
                        .ok());
    }

    // The results list of a search of the waiting capture Q, with the index as it stands and
    // with none.
    std::pair<std::string, std::string> searchBothWays()
    {
        testutils::StreamCapture quiet;
        EXPECT_TRUE(project->search({"Q"}).ok());
        const std::string indexed = readFile(project->files().datedLogsPath + "Q.scl");
        std::filesystem::remove(indexFile());
        EXPECT_TRUE(project->search({"Q"}).ok());
        const std::string plain = readFile(project->files().datedLogsPath + "Q.scl");
        ageIndex(indexFile());
        return {indexed, plain};
    }
};

} // namespace

TEST(RepositoryIndex, FilingAndCorrectionsShowAtTheNextSearch)
{
    Project p;
    {
        testutils::StreamCapture quiet;
        p.save("Q", 2);
        ASSERT_TRUE(p.project->search({"Q"}).ok());
    }
    ASSERT_TRUE(FilesManager::fileExists(p.indexFile()));
    ageIndex(p.indexFile());
    const auto [first, firstPlain] = p.searchBothWays();
    EXPECT_EQ(first, firstPlain);

    {
        testutils::StreamCapture quiet;
        p.searchAndFile("K5", 2, "Ind3", "");
    }
    const auto [filed, filedPlain] = p.searchBothWays();
    EXPECT_EQ(filed, filedPlain);
    EXPECT_NE(filed, first);

    {
        testutils::StreamCapture quiet;
        ASSERT_TRUE(p.project->moveSample("Ind3", "K5", "Ind2").ok());
    }
    const auto [moved, movedPlain] = p.searchBothWays();
    EXPECT_EQ(moved, movedPlain);
    EXPECT_NE(moved, filed);
}
