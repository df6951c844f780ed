#include "app/cli/PointsFile.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "common/ByteString.h"
#include "storage/PhotoReader.h"

namespace {

// A points file is a few kilobytes; anything far larger is not one.
constexpr qint64 MaxBytes = 1 << 20;

const std::array<const char*, 3> referenceKinds = {"left", "right", "bottom"};

struct Collector
{
    std::array<std::optional<ProjectEngine::Point>, 3> references;
    std::vector<ProjectEngine::Point> spots;

    // false with why when kind is unknown or a reference comes twice.
    bool add(const QString& kind, double x, double y, std::string& why)
    {
        const QString k = kind.trimmed().toLower();
        if (k == "spot") {
            spots.push_back({x, y});
            return true;
        }
        for (std::size_t i = 0; i < referenceKinds.size(); ++i) {
            if (k != referenceKinds[i])
                continue;
            if (references[i]) {
                why = "the " + std::string(referenceKinds[i]) + " reference is given twice";
                return false;
            }
            references[i] = ProjectEngine::Point{x, y};
            return true;
        }
        why =
            "unknown kind \"" + bytestring::toBytes(kind) + "\" (use left, right, bottom or spot)";
        return false;
    }

    // The references in their order, as far as they are given without a gap.
    void into(ProjectEngine::Annotation& points) const
    {
        points = ProjectEngine::Annotation();
        for (const auto& reference : references) {
            if (!reference)
                break;
            points.references.push_back(*reference);
        }
        points.spots = spots;
    }
};

std::optional<double> coordinate(double value)
{
    if (!std::isfinite(value) || value < 0 || value > PhotoReader::MaxSide)
        return std::nullopt;
    return value;
}

std::optional<double> coordinate(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? coordinate(value) : std::nullopt;
}

const std::string badCoordinate =
    "coordinates must be pixels from 0 to " + std::to_string(PhotoReader::MaxSide);

bool parseCsv(const QByteArray& text, Collector& collector, std::string& why)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(',');
        if (n == 0 && fields.value(0).trimmed().toLower() == "kind")
            continue;
        const std::string where = "line " + std::to_string(n + 1) + ": ";
        if (fields.size() != 3) {
            why = where + "expected kind,x,y";
            return false;
        }
        const std::optional<double> x = coordinate(fields[1]);
        const std::optional<double> y = coordinate(fields[2]);
        if (!x || !y) {
            why = where + badCoordinate;
            return false;
        }
        if (!collector.add(fields[0], *x, *y, why)) {
            why = where + why;
            return false;
        }
    }
    return true;
}

bool pointOf(const QJsonValue& value, double& x, double& y)
{
    const QJsonArray pair = value.toArray();
    if (!value.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
        return false;
    const std::optional<double> px = coordinate(pair[0].toDouble());
    const std::optional<double> py = coordinate(pair[1].toDouble());
    if (!px || !py)
        return false;
    x = *px;
    y = *py;
    return true;
}

bool parseJson(const QByteArray& text, Collector& collector, std::string& why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (document.isNull()) {
        why = "not JSON (" + bytestring::toBytes(error.errorString()) + " at byte " +
              std::to_string(error.offset) + ")";
        return false;
    }
    if (document.isArray()) {
        const QJsonArray entries = document.array();
        for (int n = 0; n < entries.size(); ++n) {
            const QJsonObject entry = entries[n].toObject();
            const std::string where = "entry " + std::to_string(n + 1) + ": ";
            const std::optional<double> x = coordinate(entry.value("x").toDouble(-1));
            const std::optional<double> y = coordinate(entry.value("y").toDouble(-1));
            if (!entries[n].isObject() || !entry.value("kind").isString()) {
                why = where + "expected {\"kind\": ..., \"x\": ..., \"y\": ...}";
                return false;
            }
            if (!x || !y) {
                why = where + badCoordinate;
                return false;
            }
            if (!collector.add(entry.value("kind").toString(), *x, *y, why)) {
                why = where + why;
                return false;
            }
        }
        return true;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        double x = 0.0;
        double y = 0.0;
        // What `propose --json` prints: its photograph, and its proposals taken as spots.
        if ((it.key() == "photo" && it.value().isString()) ||
            (it.key() == "tooFew" && it.value().isBool()))
            continue;
        if (it.key() == "proposals") {
            const QJsonArray proposals = it.value().toArray();
            for (int n = 0; n < proposals.size(); ++n) {
                const QJsonObject proposal = proposals[n].toObject();
                const std::optional<double> px = coordinate(proposal.value("x").toDouble(-1));
                const std::optional<double> py = coordinate(proposal.value("y").toDouble(-1));
                if (!proposals[n].isObject() || !px || !py) {
                    why = "proposal " + std::to_string(n + 1) +
                          ": expected {\"x\": ..., \"y\": ...}; " + badCoordinate;
                    return false;
                }
                collector.spots.push_back({*px, *py});
            }
            continue;
        }
        if (it.key() == "spots") {
            const QJsonArray spots = it.value().toArray();
            for (int n = 0; n < spots.size(); ++n) {
                if (!pointOf(spots[n], x, y)) {
                    why = "spot " + std::to_string(n + 1) + ": expected [x, y]; " + badCoordinate;
                    return false;
                }
                collector.spots.push_back({x, y});
            }
            continue;
        }
        if (!pointOf(it.value(), x, y)) {
            why = "\"" + bytestring::toBytes(it.key()) + "\": expected [x, y]; " + badCoordinate;
            return false;
        }
        if (!collector.add(it.key(), x, y, why))
            return false;
    }
    return true;
}

} // namespace

bool PointsFile::read(const std::string& path, ProjectEngine::Annotation& points, std::string& why)
{
    QByteArray text;
    if (path == "-") {
        // Standard input, so that another command's output pipes in: read to its end, which
        // may come in many pieces.
        char piece[65536];
        std::size_t got = 0;
        while (text.size() <= MaxBytes && (got = std::fread(piece, 1, sizeof piece, stdin)) > 0)
            text.append(piece, static_cast<qsizetype>(got));
        if (std::ferror(stdin)) {
            why = "The points file - (standard input) cannot be read.";
            return false;
        }
    } else {
        QFile file(bytestring::fromBytes(path));
        if (!file.open(QIODevice::ReadOnly)) {
            why = "The points file " + path + " cannot be read.";
            return false;
        }
        text = file.read(MaxBytes + 1);
    }
    if (text.size() > MaxBytes) {
        why = "The points file " + path + " is larger than a points file can be (1 MB).";
        return false;
    }
    std::string problem;
    if (!parse(text, points, problem)) {
        why = "The points file " + path + ": " + problem + ".";
        return false;
    }
    return true;
}

bool PointsFile::parse(const QByteArray& text, ProjectEngine::Annotation& points, std::string& why)
{
    Collector collector;
    const QByteArray trimmed = text.trimmed();
    const bool json = trimmed.startsWith('{') || trimmed.startsWith('[');
    if (!(json ? parseJson(trimmed, collector, why) : parseCsv(text, collector, why)))
        return false;
    collector.into(points);
    return true;
}
