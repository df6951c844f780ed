#include "storage/SightingFile.h"

#include <cmath>
#include <filesystem>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "storage/CheckedWrite.h"

const char* const SightingFile::SUFFIX = ".sighting.json";

namespace {

bool textIsPlain(const std::string& text, bool breaksAllowed)
{
    if (text.size() > SightingFile::MaxTextBytes)
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((breaksAllowed && (c == '\n' || c == '\t')) || (u >= 0x20 && u != 0x7f))
            continue;
        return false;
    }
    return true;
}

// A text field of the file: absent is empty; anything but a string refuses the file.
bool textOf(const QJsonObject& object, const char* key, std::string& text)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    text = value.toString().toStdString();
    return true;
}

} // namespace

bool SightingFile::Sighting::empty() const
{
    return side == Side::Unknown && site.empty() && !position && observer.empty() && quality == 0 &&
           notes.empty();
}

bool SightingFile::Sighting::operator==(const Sighting& other) const
{
    const bool samePosition = position.has_value() == other.position.has_value() &&
                              (!position || (position->latitude == other.position->latitude &&
                                             position->longitude == other.position->longitude));
    return side == other.side && site == other.site && samePosition && observer == other.observer &&
           quality == other.quality && notes == other.notes;
}

std::string SightingFile::pathFor(const std::string& folder, const std::string& sample)
{
    return folder + sample + SUFFIX;
}

bool SightingFile::parseSide(const std::string& text, Side& side)
{
    if (text == "left")
        side = Side::Left;
    else if (text == "right")
        side = Side::Right;
    else if (text == "unknown")
        side = Side::Unknown;
    else
        return false;
    return true;
}

std::string SightingFile::sideName(Side side)
{
    switch (side) {
    case Side::Left:
        return "left";
    case Side::Right:
        return "right";
    case Side::Unknown:
        break;
    }
    return "unknown";
}

bool SightingFile::check(const Sighting& sighting, std::string& why)
{
    const std::string limit = " (at most " + std::to_string(MaxTextBytes) + " bytes";
    if (!textIsPlain(sighting.site, false))
        why = "The site must be one line of text" + limit + ", no tab).";
    else if (!textIsPlain(sighting.observer, false))
        why = "The observer must be one line of text" + limit + ", no tab).";
    else if (!textIsPlain(sighting.notes, true))
        why = "The notes are too long or hold control characters" + limit + ").";
    else if (sighting.quality < 0 || sighting.quality > 3)
        why = "The quality grade is 1, 2 or 3.";
    else if (sighting.position && !(std::fabs(sighting.position->latitude) <= 90.0 &&
                                    std::fabs(sighting.position->longitude) <= 180.0))
        why = "The position is off the globe.";
    else
        return true;
    return false;
}

std::optional<SightingFile::Sighting> SightingFile::read(const std::string& path)
{
    std::error_code error;
    // A FIFO in the file's place would never end, and a link may lead out of the project.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return std::nullopt;
    return parse(bytes.toStdString());
}

std::optional<SightingFile::Sighting> SightingFile::parse(const std::string& bytes)
{
    if (static_cast<std::int64_t>(bytes.size()) > MaxFileBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    Sighting sighting;
    std::string side;
    if (!textOf(object, "side", side) || !textOf(object, "site", sighting.site) ||
        !textOf(object, "observer", sighting.observer) || !textOf(object, "notes", sighting.notes))
        return std::nullopt;
    if (!side.empty() && !parseSide(side, sighting.side))
        return std::nullopt;
    const QJsonValue quality = object.value(QLatin1String("quality"));
    if (!quality.isUndefined()) {
        const double grade = quality.toDouble(-1.0);
        if (!quality.isDouble() || !(grade == 1.0 || grade == 2.0 || grade == 3.0))
            return std::nullopt;
        sighting.quality = static_cast<int>(grade);
    }
    const QJsonValue latitude = object.value(QLatin1String("latitude"));
    const QJsonValue longitude = object.value(QLatin1String("longitude"));
    if (latitude.isUndefined() != longitude.isUndefined())
        return std::nullopt;
    if (!latitude.isUndefined()) {
        if (!latitude.isDouble() || !longitude.isDouble())
            return std::nullopt;
        sighting.position = ExifGpsReader::Position{latitude.toDouble(), longitude.toDouble()};
    }
    std::string why;
    if (!check(sighting, why))
        return std::nullopt;
    return sighting;
}

std::string SightingFile::format(const Sighting& sighting)
{
    QJsonObject object;
    object.insert(QStringLiteral("side"), QString::fromStdString(sideName(sighting.side)));
    if (!sighting.site.empty())
        object.insert(QStringLiteral("site"), QString::fromStdString(sighting.site));
    if (sighting.position) {
        object.insert(QStringLiteral("latitude"), sighting.position->latitude);
        object.insert(QStringLiteral("longitude"), sighting.position->longitude);
    }
    if (!sighting.observer.empty())
        object.insert(QStringLiteral("observer"), QString::fromStdString(sighting.observer));
    if (sighting.quality != 0)
        object.insert(QStringLiteral("quality"), sighting.quality);
    if (!sighting.notes.empty())
        object.insert(QStringLiteral("notes"), QString::fromStdString(sighting.notes));
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

bool SightingFile::write(const std::string& path, const Sighting& sighting)
{
    std::string why;
    if (!check(sighting, why))
        return false;
    return CheckedWrite::replace(path, QByteArray::fromStdString(format(sighting)));
}
