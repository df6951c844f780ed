// Feeds a project's correction logs to their readers: the input is results/logs/Changes.csv for
// ChangeLog::read and, after its first zero byte (or the same bytes when it has none),
// Aliases.csv for AliasLog::read and resolve. Every change read is written again into a new log
// and must read back the same; every alias resolved leads to a name that is no alias itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "storage/AliasLog.h"
#include "storage/ChangeLog.h"
#include "storage/FilesManager.h"

namespace {

// A field the CSV text carries as it is: a row's line is read without the blanks at its ends.
bool plain(const std::string& field)
{
    return field.empty() || (field.front() > ' ' && field.back() > ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t changesSize = end ? static_cast<std::size_t>(end - data) : size;
    const std::string changes = fuzzfiles::scratch().file(ChangeLog::FileName);
    const std::string aliases = fuzzfiles::scratch().file(AliasLog::FileName);
    fuzzfiles::writeBytes(changes, data, changesSize);
    if (end)
        fuzzfiles::writeBytes(aliases, end + 1, size - changesSize - 1);
    else
        fuzzfiles::writeBytes(aliases, data, size);

    if (const std::optional<std::vector<ChangeLog::Change>> read = ChangeLog::read(changes)) {
        const std::string again = fuzzfiles::scratch().file("again.csv");
        FilesManager::BorrarArchivo(again);
        std::vector<ChangeLog::Change> written;
        for (const ChangeLog::Change& change : *read) {
            for (const std::string* field :
                 {&change.when, &change.who, &change.what, &change.from, &change.to})
                if (field->find('\n') != std::string::npos)
                    fuzzfiles::fail("a field read holds a line end");
            if (!plain(change.when) || !plain(change.to))
                continue;
            if (!ChangeLog::append(again, change))
                fuzzfiles::fail("a change read cannot be written again");
            written.push_back(change);
        }
        const auto back = ChangeLog::read(again);
        if (!back || back->size() != written.size())
            fuzzfiles::fail("changes written read back as another number of rows");
        for (std::size_t k = 0; k < written.size(); ++k) {
            const ChangeLog::Change& a = written[k];
            const ChangeLog::Change& b = (*back)[k];
            if (a.when != b.when || a.who != b.who || a.what != b.what || a.from != b.from ||
                a.to != b.to)
                fuzzfiles::fail("a change written reads back different");
        }
    }

    if (const std::optional<std::vector<AliasLog::Alias>> read = AliasLog::read(aliases)) {
        const auto resolved = AliasLog::resolve(*read);
        for (const auto& [alias, individual] : resolved) {
            if (alias == individual)
                fuzzfiles::fail("a name is its own alias");
            if (resolved.count(individual) != 0)
                fuzzfiles::fail("an alias leads to another alias");
        }
    }
    return 0;
}
