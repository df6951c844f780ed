#include "study/SamplingOccasions.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <tuple>
#include <unordered_map>

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "common/ByteString.h"
#include "storage/ExifGpsReader.h"
#include "storage/CsvLog.h"
#include "storage/FeaturesFile.h"
#include "storage/FilesManager.h"
#include "storage/RepositoryCatalogue.h"
#include "storage/SearchFolderName.h"
#include "storage/SearchResultsLog.h"
#include "storage/ChangeLog.h"

namespace {

QDate exifDate(const std::string& text)
{
    // "YYYY:MM:DD hh:mm:ss": the day is all an occasion needs.
    return QDate::fromString(bytestring::fromBytes(text.substr(0, 10)),
                             QStringLiteral("yyyy:MM:dd"));
}

bool readRanges(const QString& path, std::vector<SamplingOccasions::Rule::Range>& ranges,
                QString& why)
{
    // A season lists a few dozen occasions; a FIFO in the file's place would never end.
    constexpr qint64 maxBytes = 1024 * 1024;
    QFile file(path);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        why = QStringLiteral("Cannot read the ranges file %1.").arg(path);
        return false;
    }
    const QByteArray text = file.read(maxBytes + 1);
    if (text.size() > maxBytes) {
        why = QStringLiteral("The ranges file %1 is larger than 1 MB.").arg(path);
        return false;
    }
    QTextStream in(text);
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine().trimmed();
        ++line;
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = text.split(QLatin1Char(','));
        SamplingOccasions::Rule::Range range;
        if (fields.size() >= 2) {
            range.first = QDate::fromString(fields.at(0).trimmed(), Qt::ISODate);
            range.last = QDate::fromString(fields.at(1).trimmed(), Qt::ISODate);
            range.label =
                fields.size() > 2 ? fields.mid(2).join(QLatin1Char(',')).trimmed() : QString();
        }
        const bool ordered = !ranges.empty() ? ranges.back().last < range.first : true;
        if (fields.size() < 2 || !range.first.isValid() || !range.last.isValid() ||
            range.last < range.first || !ordered) {
            why = QStringLiteral("The ranges file %1, line %2: write first,last[,label] with "
                                 "dates as YYYY-MM-DD, in order and not overlapping.")
                      .arg(path)
                      .arg(line);
            return false;
        }
        if (range.label.isEmpty())
            range.label = range.first.toString(Qt::ISODate) + QStringLiteral("..") +
                          range.last.toString(Qt::ISODate);
        ranges.push_back(range);
    }
    if (ranges.empty()) {
        why = QStringLiteral("The ranges file %1 lists no occasion.").arg(path);
        return false;
    }
    return true;
}

// The values of a sample's features file; nothing when it is missing or unreadable.
std::map<std::string, std::string> featuresOf(const std::string& path)
{
    std::map<std::string, std::string> values;
    if (!std::filesystem::is_regular_file(path))
        return values;
    QDomDocument doc;
    // The reader's own lines about a broken file are not this report's business, and the
    // repository may be read on a worker thread.
    if (FeaturesFile::readQuietly(path, doc) != 1)
        return values;
    for (const FeaturesFile::Value& value : FeaturesFile::values(doc))
        values.emplace(bytestring::toBytes(value.feature), bytestring::toBytes(value.value));
    return values;
}

} // namespace

SamplingOccasions::SearchDates SamplingOccasions::readSearchDates(const FilesManager& files)
{
    struct Search
    {
        QDateTime opened;
        int second = 1; // a second search within the same second
        QString folder;
    };
    std::vector<Search> searches;
    const QDir results(bytestring::fromBytes(files.resultsPath));
    for (const QString& name : results.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (const auto parsed = SearchFolderName::parse(bytestring::toBytes(name)))
            searches.push_back({parsed->opened, parsed->n, results.filePath(name)});
    }
    // Ordered by when they were opened: their names put the day before the year.
    std::sort(searches.begin(), searches.end(), [](const Search& a, const Search& b) {
        return std::tie(a.opened, a.second) < std::tie(b.opened, b.second);
    });

    SearchDates dates;
    for (const Search& search : searches) {
        const auto rows =
            SearchResultsLog::read(SearchResultsLog::pathIn(bytestring::toBytes(search.folder)));
        if (!rows)
            continue;
        for (const SearchResultsLog::Row& row : *rows) {
            if (!row.capture.empty() && !row.individual.empty())
                dates.filed[{row.individual, row.capture}] = search.opened.date();
        }
    }
    // The corrections made since, in their order: a photograph moved or its individual renamed
    // or merged keeps the date of the search that filed it (a sample numbered as it merged is
    // followed through Rename.csv below, like any rename).
    if (const auto changes = ChangeLog::read(ChangeLog::pathIn(files.csvFolder))) {
        for (const ChangeLog::Change& change : *changes) {
            if (change.what == "move") {
                const std::size_t from = change.from.find('/');
                const std::size_t to = change.to.find('/');
                if (from == std::string::npos || to == std::string::npos)
                    continue;
                const auto filed =
                    dates.filed.find({change.from.substr(0, from), change.from.substr(from + 1)});
                if (filed != dates.filed.end())
                    dates.filed[{change.to.substr(0, to), change.to.substr(to + 1)}] =
                        filed->second;
            } else if (change.what == "merge" || change.what == "rename") {
                std::vector<std::pair<std::pair<std::string, std::string>, QDate>> carried;
                for (auto it = dates.filed.lower_bound({change.from, std::string()});
                     it != dates.filed.end() && it->first.first == change.from; ++it)
                    carried.push_back({{change.to, it->first.second}, it->second});
                for (const auto& [key, date] : carried)
                    dates.filed.emplace(key, date);
            }
        }
    }
    if (const auto renames = CsvLog::rows(files.renameCsv)) {
        for (const CsvLog::Row& row : *renames) {
            if (row.size() >= 2 && !row[0].empty() && !row[1].empty() && row[0] != row[1])
                dates.renames.emplace_back(row[0], row[1]);
        }
    }
    return dates;
}

int SamplingOccasions::placeBySearchDate(std::vector<Capture>& captures, const SearchDates& dates)
{
    std::map<std::string, std::vector<Capture*>> undated;
    for (Capture& capture : captures) {
        if (!capture.date.isValid())
            undated[capture.individual].push_back(&capture);
    }
    if (undated.empty())
        return 0;
    std::map<std::string, std::vector<std::size_t>> renamesOf;
    for (std::size_t r = 0; r < dates.renames.size(); ++r)
        renamesOf[dates.renames[r].first].push_back(r);

    // The renames are followed for each individual that has a photograph to date, and only
    // from the names it has: the logs may name any individual, and a name renamed many times
    // over in many individuals would otherwise give every individual every name. Each rename
    // is taken in the order made: it gives its new name the date of its old one, when the old
    // name had a date by then (filed, or renamed by an earlier row) and the new one none.
    int placed = 0;
    for (const auto& [individual, photographs] : undated) {
        std::map<std::string, QDate> named;
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<std::size_t>> next;
        const auto follow = [&](const std::string& name, std::size_t after) {
            const auto rows = renamesOf.find(name);
            if (rows == renamesOf.end())
                return;
            for (const std::size_t r : rows->second) {
                if (r >= after)
                    next.push(r);
            }
        };
        for (auto it = dates.filed.lower_bound({individual, std::string()});
             it != dates.filed.end() && it->first.first == individual; ++it) {
            named.emplace(it->first.second, it->second);
            follow(it->first.second, 0);
        }
        while (!next.empty()) {
            const std::size_t r = next.top();
            next.pop();
            const auto& [from, to] = dates.renames[r];
            if (named.emplace(to, named.at(from)).second)
                follow(to, r + 1);
        }
        for (Capture* capture : photographs) {
            const auto found = named.find(capture->capture);
            if (found == named.end())
                continue;
            capture->date = found->second;
            capture->bySearchDate = true;
            ++placed;
        }
    }
    return placed;
}

std::vector<SamplingOccasions::Capture>
SamplingOccasions::readRepository(const std::string& repositoryPath)
{
    std::vector<Capture> captures;
    for (const RepositoryCatalogue::Individual& individual :
         RepositoryCatalogue::read(repositoryPath)) {
        for (const RepositoryCatalogue::Photograph& photograph : individual.photographs) {
            const std::string file = photograph.path.substr(photograph.path.rfind('/') + 1);
            Capture capture;
            capture.individual = individual.name;
            capture.capture = file.substr(0, file.rfind('.'));
            capture.date = exifDate(photograph.date);
            if (capture.date.isValid() && photograph.date.size() >= 19)
                capture.time =
                    QTime::fromString(bytestring::fromBytes(photograph.date.substr(11, 8)),
                                      QStringLiteral("HH:mm:ss"));
            capture.photograph = photograph.path;
            const std::string folder = photograph.path.substr(0, photograph.path.rfind('/') + 1);
            if (const auto details =
                    SightingFile::read(SightingFile::pathFor(folder, capture.capture)))
                capture.sighting = *details;
            if (const auto where = capture.sighting.position ? capture.sighting.position
                                                             : ExifGpsReader::read(photograph.path))
                capture.position = std::make_pair(where->latitude, where->longitude);
            capture.features =
                featuresOf(photograph.path.substr(0, photograph.path.rfind('.')) + ".xml");
            captures.push_back(std::move(capture));
        }
    }
    return captures;
}

bool SamplingOccasions::parseRule(const QString& text, Rule& rule, QString& why)
{
    static const QRegularExpression days(QStringLiteral("^([1-9][0-9]{0,3})d$"));
    rule = Rule();
    if (text == QLatin1String("day")) {
        rule.kind = Rule::Kind::Day;
        return true;
    }
    if (text == QLatin1String("month")) {
        rule.kind = Rule::Kind::Month;
        return true;
    }
    if (const QRegularExpressionMatch match = days.match(text); match.hasMatch()) {
        rule.kind = Rule::Kind::Days;
        rule.days = match.captured(1).toInt();
        return true;
    }
    if (text.startsWith(QLatin1String("ranges:"))) {
        rule.kind = Rule::Kind::Ranges;
        return readRanges(text.mid(7), rule.ranges, why);
    }
    why = QStringLiteral("The occasion rule must be day, a number of days such as 7d, month or "
                         "ranges:FILE, not \"%1\".")
              .arg(text);
    return false;
}

SamplingOccasions::Histories SamplingOccasions::group(const std::vector<Capture>& captures,
                                                      const Rule& rule)
{
    Histories out;
    QDate start;
    for (const Capture& c : captures) {
        if (c.date.isValid() && (!start.isValid() || c.date < start))
            start = c.date;
    }

    // Each dated capture's occasion, by its first day.
    std::map<QDate, Occasion> found;
    auto occasionOf = [&](const QDate& date) -> std::optional<Occasion> {
        switch (rule.kind) {
        case Rule::Kind::Day:
            return Occasion{date, date, date.toString(Qt::ISODate)};
        case Rule::Kind::Days: {
            const qint64 index = start.daysTo(date) / rule.days;
            const QDate first = start.addDays(index * rule.days);
            const QDate last = first.addDays(rule.days - 1);
            return Occasion{first, last,
                            rule.days == 1 ? first.toString(Qt::ISODate)
                                           : first.toString(Qt::ISODate) + QStringLiteral("..") +
                                                 last.toString(Qt::ISODate)};
        }
        case Rule::Kind::Month: {
            const QDate first(date.year(), date.month(), 1);
            return Occasion{first, first.addMonths(1).addDays(-1),
                            first.toString(QStringLiteral("yyyy-MM"))};
        }
        case Rule::Kind::Ranges:
            for (const Rule::Range& range : rule.ranges) {
                if (range.first <= date && date <= range.last)
                    return Occasion{range.first, range.last, range.label};
            }
            return std::nullopt;
        }
        return std::nullopt;
    };
    std::vector<std::pair<const Capture*, QDate>> placed;
    for (const Capture& c : captures) {
        if (!c.date.isValid()) {
            out.undated.push_back(c);
            continue;
        }
        const std::optional<Occasion> occasion = occasionOf(c.date);
        if (!occasion) {
            out.outside.push_back(c);
            continue;
        }
        found.emplace(occasion->first, *occasion);
        placed.emplace_back(&c, occasion->first);
    }
    if (rule.kind == Rule::Kind::Ranges) {
        for (const Rule::Range& range : rule.ranges)
            out.occasions.push_back({range.first, range.last, range.label});
    } else {
        for (const auto& [first, occasion] : found)
            out.occasions.push_back(occasion);
    }

    // Indexes in place of searches: a catalogue of 100,000 photographs groups in a moment.
    std::map<QDate, std::size_t> occasionAt;
    for (std::size_t k = 0; k < out.occasions.size(); ++k)
        occasionAt.emplace(out.occasions[k].first, k);
    // The order of the repository's listing: the individuals' own, not a map's.
    std::vector<std::string> order;
    constexpr std::size_t unseen = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::string, std::size_t> rowOf;
    for (const auto& entry : placed)
        rowOf.emplace(entry.first->individual, unseen);
    for (const Capture& c : captures) {
        const auto row = rowOf.find(c.individual);
        if (row != rowOf.end() && row->second == unseen) {
            row->second = order.size();
            order.push_back(c.individual);
        }
    }
    out.individuals = order;
    out.seen.assign(order.size(), std::vector<bool>(out.occasions.size(), false));
    // Each feature's value by vote of the individual's placed captures, in capture order.
    std::vector<std::map<std::string, std::vector<std::string>>> votes(order.size());
    for (const auto& entry : placed) {
        const Capture* capture = entry.first;
        const std::size_t i = rowOf.at(capture->individual);
        out.seen[i][occasionAt.at(entry.second)] = true;
        for (const auto& [feature, value] : capture->features)
            votes[i][feature].push_back(value);
    }
    for (std::size_t i = 0; i < votes.size(); ++i) {
        const auto& byFeature = votes[i];
        std::map<std::string, std::string> chosen;
        for (const auto& [feature, values] : byFeature) {
            std::unordered_map<std::string, long> counts;
            for (const std::string& value : values)
                ++counts[value];
            // The most given value, the first met on a tie; "Unknown" only when no other is.
            std::string best;
            long bestCount = 0;
            for (const std::string& value : values) {
                const long count = value == "Unknown" ? 0 : counts[value];
                if (best.empty() || count > bestCount) {
                    best = value;
                    bestCount = count;
                }
            }
            chosen[feature] = best;
            Histories::Clash clash{order[i], feature, {}, best};
            for (const std::string& value : values) {
                if (value != "Unknown" && counts[value] > 0) {
                    clash.values.emplace_back(value, static_cast<int>(counts[value]));
                    counts[value] = 0; // listed once
                }
            }
            if (clash.values.size() > 1)
                out.clashes.push_back(std::move(clash));
        }
        out.features.push_back(chosen);
    }
    std::unordered_map<const Capture*, std::size_t> placedAt;
    for (const auto& entry : placed) {
        placedAt.emplace(entry.first, out.placed.size());
        out.placed.push_back({*entry.first, static_cast<int>(rowOf.at(entry.first->individual)),
                              static_cast<int>(occasionAt.at(entry.second))});
    }
    out.all.reserve(captures.size());
    for (const Capture& c : captures) {
        const auto found = placedAt.find(&c);
        if (found != placedAt.end())
            out.all.push_back(out.placed[found->second]);
        else
            out.all.push_back({c, -1, -1});
    }
    return out;
}

std::vector<SamplingOccasions::Capture> SamplingOccasions::ofSide(std::vector<Capture> captures,
                                                                  SightingFile::Side side)
{
    captures.erase(std::remove_if(captures.begin(), captures.end(),
                                  [&](const Capture& c) { return c.sighting.side != side; }),
                   captures.end());
    return captures;
}
