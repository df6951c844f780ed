#include "storage/ResultsListFile.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include "common/ByteString.h"
#include "common/Diagnostics.h"
#include "storage/FilesManager.h"
#include "storage/CheckedWrite.h"

namespace {

constexpr std::size_t CountBytes = 4;
// A name's length and its score.
constexpr std::size_t EntryFrameBytes = 4 + 8;

void putInt32(std::string& out, std::int32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putDouble(std::string& out, double value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

} // namespace

bool ResultsListFile::write(const std::string& path, const std::vector<Entry>& entries)
{
    if (entries.size() > static_cast<std::size_t>(MaxEntries))
        return false;
    std::string bytes;
    putInt32(bytes, static_cast<std::int32_t>(entries.size()));
    for (const Entry& entry : entries) {
        if (entry.name.size() > MaxNameBytes)
            return false;
        putInt32(bytes, static_cast<std::int32_t>(entry.name.size()));
        bytes += entry.name;
        putDouble(bytes, entry.score);
    }

    return CheckedWrite::replace(path, QByteArray::fromStdString(bytes));
}

std::optional<ResultsListFile::Contents> ResultsListFile::read(const std::string& path)
{
    if (!FilesManager::isRegularFile(path))
        return std::nullopt;
    QFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only what a list can hold is read, whatever the file's size claims or becomes meanwhile.
    const QByteArray data = file.read(std::min(file.size(), static_cast<qint64>(MaxFileBytes)));
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    Contents contents;
    contents.bytesRead = static_cast<std::size_t>(data.size());
    if (contents.bytesRead < CountBytes)
        return contents;
    const char* const bytes = data.constData();
    contents.announced = qFromLittleEndian<std::int32_t>(bytes);

    const std::size_t wanted =
        static_cast<std::size_t>(std::clamp(contents.announced, 0, MaxEntries));
    std::size_t at = CountBytes;
    while (contents.entries.size() < wanted && contents.bytesRead - at >= EntryFrameBytes) {
        const std::int32_t length = qFromLittleEndian<std::int32_t>(bytes + at);
        if (length < 0 || static_cast<std::size_t>(length) > MaxNameBytes ||
            static_cast<std::size_t>(length) > contents.bytesRead - at - EntryFrameBytes)
            break;
        Entry entry;
        entry.name.assign(bytes + at + 4, static_cast<std::size_t>(length));
        entry.score = qFromLittleEndian<double>(bytes + at + 4 + length);
        contents.entries.push_back(std::move(entry));
        at += EntryFrameBytes + static_cast<std::size_t>(length);
    }
    return contents;
}

std::optional<ResultsListFile::Contents> ResultsListFile::load(const std::string& path,
                                                               const FilesManager& files)
{
    Diagnostics::out() << "ChargeCandidates de " << path << std::endl;
    std::optional<Contents> list = read(path);
    if (!list) {
        Diagnostics::out() << "Error V3a::ReadResults al abrir el fichero de resultados " << path
                           << std::endl;
        return list;
    }
    const auto outside = [&](const Entry& entry) {
        if (files.isRepositorySample(entry.name))
            return false;
        Diagnostics::out() << "Fichero Resultados " << path << ": " << entry.name
                           << " no es una muestra del repositorio; se descarta" << std::endl;
        return true;
    };
    const auto kept = std::remove_if(list->entries.begin(), list->entries.end(), outside);
    list->refused = static_cast<int>(list->entries.end() - kept);
    list->entries.erase(kept, list->entries.end());
    return list;
}
