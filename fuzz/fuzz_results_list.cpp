// Feeds a results list (.scl) to ResultsListFile and to the review of each engine, which reads
// the list its own way (V3a::ReadResults, ITM::ChargeCandidates) and walks its candidates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "spot/FingerPrint.h"
#include "spot/V3a.h"
#include "storage/ResultsListFile.h"
#include "template/ITM.h"
#include "template/Lista.h"

namespace {

// The review keeps only entries that name a sample of the repository. The seeds name the
// samples of this small one by relative paths, which hold whatever the scratch folder is.
const char* const Repository = "repositorio/";

void makeRepository()
{
    const std::string root = fuzzfiles::scratch().file(Repository);
    for (const char* individual : {"Ind1", "Ind2"}) {
        const std::string folder = root + individual;
        std::filesystem::create_directories(folder);
        FingerPrint fp;
        fp.setName(std::string(individual) + "_1");
        fp.setRef1(10, 20);
        fp.setRef2(300, 25);
        fp.setRef3(150, 400);
        for (int k = 0; k < 12; ++k)
            fp.insertPoint(20 + 13 * k, 50 + 29 * (k % 5));
        if (fp.SaveToFile(folder + "/") != 1)
            fuzzfiles::fail("cannot write the fixture repository");
        fuzzfiles::writeBytes(folder + "/" + individual + "_1_pr.jpg", "", 0);
    }
}

void checkBounds(const ResultsListFile::Contents& list)
{
    if (list.bytesRead > ResultsListFile::MaxFileBytes)
        fuzzfiles::fail("read more of a list than a list can hold");
    if (list.entries.size() > static_cast<std::size_t>(ResultsListFile::MaxEntries) ||
        static_cast<std::int64_t>(list.entries.size()) > std::max<std::int32_t>(list.announced, 0))
        fuzzfiles::fail("more entries than the list announces or may hold");
    for (const ResultsListFile::Entry& entry : list.entries)
        if (entry.name.size() > ResultsListFile::MaxNameBytes)
            fuzzfiles::fail("an entry name longer than MaxNameBytes");
}

// Whatever was read can be written again and reads back the same.
void writeAndReadBack(const ResultsListFile::Contents& list)
{
    const std::string copy = fuzzfiles::scratch().file("copy.scl");
    if (!ResultsListFile::write(copy, list.entries))
        fuzzfiles::fail("entries read from a list cannot be written");
    const std::optional<ResultsListFile::Contents> back = ResultsListFile::read(copy);
    if (!back || back->announced != static_cast<std::int32_t>(list.entries.size()) ||
        back->entries.size() != list.entries.size())
        fuzzfiles::fail("a written list reads back with another count");
    for (std::size_t k = 0; k < list.entries.size(); ++k)
        if (back->entries[k].name != list.entries[k].name ||
            std::memcmp(&back->entries[k].score, &list.entries[k].score, sizeof(double)) != 0)
            fuzzfiles::fail("a written list reads back different");
}

void reviewSpotPatterns(const std::string& path)
{
    V3a engine;
    engine.files.repositoryPath = Repository;
    if (!engine.ReadResults(path))
        return;
    for (int k = 0; k < engine.ncandidates; ++k)
        engine.nextCandidate();
    engine.SetCandidate(engine.ncandidates - 1);
}

void reviewTemplates(const std::string& path)
{
    ITM engine;
    engine.files.repositoryPath = Repository;
    if (!engine.ChargeCandidates(path))
        return;
    for (int k = 0; k < engine.nCandidates; ++k) {
        engine.NextCandidate();
        if (engine.results) {
            engine.results->GetNameNodo(engine.currentCandidate);
            engine.results->GetProbNodo(engine.currentCandidate);
        }
    }
    engine.PreviousCandidate();
    engine.SetCandidate(engine.nCandidates - 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeRepository();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("capture.scl", data, size);
    const std::optional<ResultsListFile::Contents> list = ResultsListFile::read(path);
    if (!list)
        fuzzfiles::fail("an existing list could not be opened");
    checkBounds(*list);
    writeAndReadBack(*list);

    // The engines resolve the list's names against the working folder.
    const fuzzfiles::InScratchFolder inScratch;
    reviewSpotPatterns(path);
    reviewTemplates(path);
    return 0;
}
