// Feeds the knowledge base's answer to a query (results.xml, SPARQL results written by the ask
// tool) to Multichar::loadResults and turns it into repository sample paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/StringList.h"
#include "fuzz/FuzzFiles.h"
#include "kb/Multichar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string answer = fuzzfiles::writeInput("results.xml", data, size);
    Multichar multichar(fuzzfiles::scratch().path() + "/", fuzzfiles::scratch().path());
    if (!multichar.loadResults(answer))
        return 0;
    const std::string repository = "/p/repositorio/";
    const StringList samples = multichar.resultsList(repository);
    // No answer may lead the search outside the repository: each path is an individual's
    // folder, never "." or "..", and a sample file in it.
    for (const StringNode* node = samples.first; node != nullptr; node = node->next) {
        const std::string& path = node->item;
        if (path.compare(0, repository.size(), repository) != 0)
            fuzzfiles::fail("an answer names a path outside the repository");
        const std::string tail = path.substr(repository.size());
        const std::size_t slash = tail.find('/');
        const std::string individual = tail.substr(0, slash);
        if (slash == std::string::npos || tail.find('/', slash + 1) != std::string::npos ||
            individual.empty() || individual == "." || individual == ".." ||
            tail.size() - slash <= 5)
            fuzzfiles::fail("an answer names a path outside the repository");
    }
    return 0;
}
