#include "study/SecrExport.h"

#include <cmath>

#include <QRegularExpression>
#include <QSaveFile>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"

namespace {

constexpr double EarthRadius = 6371008.8; // metres, the mean radius
constexpr double Radian = 3.14159265358979323846 / 180.0;

bool writeWhole(const QString& path, const QString& text, QString& why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 ||
        !CheckedWrite::commit(file)) {
        why = QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

// secr reads whitespace-separated fields: a name with blanks would split.
bool plain(const QString& name)
{
    return !name.isEmpty() && !name.contains(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

SecrExport::Layout SecrExport::sites(const SamplingOccasions::Histories& histories, double radius)
{
    Layout layout;
    double latitude = 0.0, longitude = 0.0;
    int positioned = 0;
    for (const auto& placed : histories.placed) {
        if (placed.capture.position) {
            latitude += placed.capture.position->first;
            longitude += placed.capture.position->second;
            ++positioned;
        }
    }
    layout.detectorOf.assign(histories.placed.size(), -1);
    if (positioned == 0) {
        layout.withoutPosition = static_cast<int>(histories.placed.size());
        return layout;
    }
    latitude /= positioned;
    longitude /= positioned;
    const double east = EarthRadius * std::cos(latitude * Radian) * Radian;
    const double north = EarthRadius * Radian;

    std::vector<Detector> first; // each site's first photograph: what radius is measured from
    std::vector<Detector> sum;   // and the sum of its photographs, for the mean
    std::vector<int> count;
    for (std::size_t k = 0; k < histories.placed.size(); ++k) {
        const auto& position = histories.placed[k].capture.position;
        if (!position) {
            ++layout.withoutPosition;
            continue;
        }
        const Detector at{(position->second - longitude) * east,
                          (position->first - latitude) * north};
        int site = -1;
        for (std::size_t s = 0; s < first.size() && site < 0; ++s) {
            if (std::hypot(at.x - first[s].x, at.y - first[s].y) <= radius)
                site = static_cast<int>(s);
        }
        if (site < 0) {
            site = static_cast<int>(first.size());
            first.push_back(at);
            sum.push_back({0.0, 0.0});
            count.push_back(0);
        }
        sum[static_cast<std::size_t>(site)].x += at.x;
        sum[static_cast<std::size_t>(site)].y += at.y;
        ++count[static_cast<std::size_t>(site)];
        layout.detectorOf[k] = site;
    }
    for (std::size_t s = 0; s < sum.size(); ++s)
        layout.detectors.push_back({sum[s].x / count[s], sum[s].y / count[s]});
    return layout;
}

QString SecrExport::capturesFileName(const QString& project)
{
    return project + QStringLiteral("_secr_captures.txt");
}

QString SecrExport::detectorsFileName(const QString& project)
{
    return project + QStringLiteral("_secr_detectors.txt");
}

bool SecrExport::write(const SamplingOccasions::Histories& histories, double radius,
                       const QString& session, const QString& capturePath,
                       const QString& detectorPath, QString& why)
{
    const Layout layout = sites(histories, radius);
    if (layout.detectors.empty()) {
        why = QStringLiteral("secr needs detector locations, and none of the photographs carries "
                             "a GPS position: no secr files were written.");
        return false;
    }
    if (!plain(session)) {
        why = QStringLiteral("secr cannot read the session name \"%1\": it holds a blank.")
                  .arg(session);
        return false;
    }
    QString captures = QStringLiteral("# Session ID Occasion Detector\n");
    for (std::size_t k = 0; k < histories.placed.size(); ++k) {
        if (layout.detectorOf[k] < 0)
            continue;
        const auto& placed = histories.placed[k];
        const QString id = bytestring::fromBytes(placed.capture.individual);
        if (!plain(id)) {
            why = QStringLiteral("secr cannot read the individual \"%1\": its name holds a "
                                 "blank. Rename its folder.")
                      .arg(id);
            return false;
        }
        captures += QStringLiteral("%1 %2 %3 %4\n")
                        .arg(session, id)
                        .arg(placed.occasion + 1)
                        .arg(layout.detectorOf[k] + 1);
    }
    QString detectors = QStringLiteral("# Detector x y\n");
    for (std::size_t s = 0; s < layout.detectors.size(); ++s)
        detectors += QStringLiteral("%1 %2 %3\n")
                         .arg(s + 1)
                         .arg(layout.detectors[s].x, 0, 'f', 1)
                         .arg(layout.detectors[s].y, 0, 'f', 1);
    return writeWhole(capturePath, captures, why) && writeWhole(detectorPath, detectors, why);
}
