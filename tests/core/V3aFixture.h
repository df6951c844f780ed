#pragma once
// A spot-pattern project in a temporary folder, with photographs to open and synthetic
// individuals to annotate them with, for the engine's tests.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "spot/FingerPrint.h"
#include "spot/V3a.h"

namespace v3atest {

// The pairings in these tests should not depend on luck: small, clean captures.
inline synthetic::CaptureNoise calmNoise()
{
    synthetic::CaptureNoise noise;
    noise.jitter = 0.8;
    noise.maxMissing = 1;
    noise.maxExtra = 1;
    return noise;
}

struct Project
{
    testutils::TempFolder temp;
    std::string parent = temp.path() + "/";
    std::unique_ptr<V3a> engine;
    synthetic::Random rnd{20120130};

    explicit Project(const std::string& name = "Lagoon")
    {
        testutils::StreamCapture quiet;
        engine = std::make_unique<V3a>();
        engine->Init(parent, name);
    }

    std::string root() const { return engine->files.root; }
    std::string repository() const { return engine->files.repositoryPath; }
    std::string captures() const { return engine->files.capturesPath; }
    std::string photos() const { return parent + "photos/"; }

    // A photograph in the photos folder, with an EXIF date when date is not empty.
    std::string photo(const std::string& fileName, const std::string& date = "")
    {
        std::filesystem::create_directories(photos());
        testutils::ExifJpegOptions options;
        options.date = date;
        const std::string path = photos() + fileName;
        testutils::writeFile(path, date.empty() ? testutils::tinyJpeg()
                                                : testutils::makeExifJpeg(options));
        return path;
    }

    synthetic::Individual individual() { return synthetic::makeIndividual(rnd, 14, 24); }
    FingerPrint captureOf(const synthetic::Individual& ind)
    {
        return synthetic::makeCapture(ind, rnd, calmNoise(), "unused");
    }

    // Opens the photograph and clicks the three references, then the spots, of f.
    void annotate(const std::string& photoPath, const FingerPrint& f)
    {
        testutils::StreamCapture quiet;
        engine->OpenImage(photoPath);
        engine->InsertPoint(int(f.ref1.x), int(f.ref1.y));
        engine->InsertPoint(int(f.ref2.x), int(f.ref2.y));
        engine->InsertPoint(int(f.ref3.x), int(f.ref3.y));
        for (const Point2D& p : f.orig)
            engine->InsertPoint(int(p.x), int(p.y));
    }

    // Puts a sample of ind straight into the repository as individual/sample, with its image.
    void fileDirectly(const synthetic::Individual& ind, const std::string& individualName,
                      const std::string& sample, const std::string& date = "")
    {
        const std::string folder = repository() + individualName + "/";
        std::filesystem::create_directories(folder);
        FingerPrint f = captureOf(ind);
        f.setName(sample);
        testutils::StreamCapture quiet;
        f.SaveToFile(folder);
        testutils::ExifJpegOptions options;
        options.date = date;
        testutils::writeFile(folder + sample + ".jpg", date.empty()
                                                           ? testutils::tinyJpeg()
                                                           : testutils::makeExifJpeg(options));
    }

    // Searches the saved current capture as a single search does and takes its results list up
    // for review, candidate 0 selected.
    void searchAndReview()
    {
        testutils::StreamCapture quiet;
        engine->UpdateDataBase();
        engine->OpenDatedFolder();
        engine->Search2(engine->sampleFolder + engine->fp->getName() + ".fgp", true);
        engine->RefreshResultsLists();
        std::string list;
        engine->resultsLists.extract_first(list);
        engine->ReadResults(list);
        engine->nextCandidate();
    }

    bool exists(const std::string& path) const { return FilesManager::fileExists(path); }
};

} // namespace v3atest
