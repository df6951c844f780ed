#include "study/SecrExport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include <QSaveFile>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "study/HistoryExport.h"

namespace {

constexpr double Radian = 3.14159265358979323846 / 180.0;

struct Metres
{
    double x = 0.0;
    double y = 0.0;
};

// Transverse Mercator on WGS 84 in Krüger's series to the third order of n (Karney 2011,
// "Transverse Mercator with an accuracy of a few nanometers"): millimetres within a zone.
Metres utm(double latitude, double longitude, int zone, bool south)
{
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double k0 = 0.9996;
    const double n = f / (2.0 - f);
    const double A = a / (1.0 + n) * (1.0 + n * n / 4.0 + n * n * n * n / 64.0);
    const double alpha[3] = {n / 2.0 - 2.0 * n * n / 3.0 + 5.0 * n * n * n / 16.0,
                             13.0 * n * n / 48.0 - 3.0 * n * n * n / 5.0, 61.0 * n * n * n / 240.0};
    const double e = 2.0 * std::sqrt(n) / (1.0 + n);
    const double phi = latitude * Radian;
    const double lambda = (longitude - (zone * 6.0 - 183.0)) * Radian;
    const double t = std::sinh(std::atanh(std::sin(phi)) - e * std::atanh(e * std::sin(phi)));
    const double xi = std::atan2(t, std::cos(lambda));
    const double eta = std::atanh(std::sin(lambda) / std::sqrt(1.0 + t * t));
    double x = eta;
    double y = xi;
    for (int j = 1; j <= 3; ++j) {
        x += alpha[j - 1] * std::cos(2.0 * j * xi) * std::sinh(2.0 * j * eta);
        y += alpha[j - 1] * std::sin(2.0 * j * xi) * std::cosh(2.0 * j * eta);
    }
    return {500000.0 + k0 * A * x, (south ? 10000000.0 : 0.0) + k0 * A * y};
}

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

// secr reads whitespace-separated fields with read.table: a blank would split a name, a quote
// open a quoted field, "#" start a comment and a comma end a field.
bool plain(const QString& name)
{
    for (const QChar c : name) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
            c == QLatin1Char('#') || c == QLatin1Char(','))
            return false;
    }
    return !name.isEmpty();
}

} // namespace

SecrExport::Layout SecrExport::sites(const SamplingOccasions::Histories& histories, double radius)
{
    Layout layout;
    layout.detectorOf.assign(histories.placed.size(), -1);
    double latitude = 0.0, longitude = 0.0;
    int positioned = 0;
    for (const auto& placed : histories.placed) {
        if (placed.capture.position) {
            latitude += placed.capture.position->first;
            longitude += placed.capture.position->second;
            ++positioned;
        }
    }
    if (positioned == 0) {
        layout.withoutPosition = static_cast<int>(histories.placed.size());
        return layout;
    }
    latitude /= positioned;
    longitude /= positioned;
    layout.zone = std::clamp(static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
    layout.south = latitude < 0.0;
    const auto project = [&](const std::pair<double, double>& at) {
        return utm(at.first, at.second, layout.zone, layout.south);
    };

    struct Site
    {
        Metres seed; // the earliest photograph of an unnamed site: what radius is measured from
        double latitude = 0.0, longitude = 0.0;
        int count = 0;
    };
    std::map<std::string, Site> named;
    std::vector<std::pair<std::string, Site>> unnamed;
    std::vector<std::string> siteOf(histories.placed.size());

    // Unnamed sites grow from their earliest photograph, whatever order the repository lists.
    std::vector<std::size_t> order(histories.placed.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& ca = histories.placed[a].capture;
        const auto& cb = histories.placed[b].capture;
        return std::tie(ca.date, ca.time, ca.capture) < std::tie(cb.date, cb.time, cb.capture);
    });
    for (const std::size_t k : order) {
        const SamplingOccasions::Capture& capture = histories.placed[k].capture;
        const std::string& site = capture.sighting.site;
        if (site.empty())
            continue;
        Site& s = named[site];
        if (capture.position) {
            s.latitude += capture.position->first;
            s.longitude += capture.position->second;
            ++s.count;
        }
        siteOf[k] = site;
    }
    // A photograph without a site name taken at a named site is taken there.
    std::vector<std::pair<std::string, Metres>> placedSites;
    for (const auto& [id, s] : named) {
        if (s.count > 0)
            placedSites.push_back({id, project({s.latitude / s.count, s.longitude / s.count})});
    }
    for (const std::size_t k : order) {
        const SamplingOccasions::Capture& capture = histories.placed[k].capture;
        if (!capture.sighting.site.empty() || !capture.position)
            continue;
        const Metres at = project(*capture.position);
        for (const auto& [id, where] : placedSites) {
            if (siteOf[k].empty() && std::hypot(at.x - where.x, at.y - where.y) <= radius)
                siteOf[k] = id; // the site stays where its named photographs put it
        }
        if (!siteOf[k].empty())
            continue;
        Site* found = nullptr;
        for (auto& [id, s] : unnamed) {
            if (std::hypot(at.x - s.seed.x, at.y - s.seed.y) <= radius) {
                found = &s;
                siteOf[k] = id;
                break;
            }
        }
        if (!found) {
            const std::string id =
                "E" + std::to_string(std::llround(at.x)) + "N" + std::to_string(std::llround(at.y));
            unnamed.push_back({id, Site{at, 0.0, 0.0, 0}});
            found = &unnamed.back().second;
            siteOf[k] = id;
        }
        found->latitude += capture.position->first;
        found->longitude += capture.position->second;
        ++found->count;
    }
    std::map<std::string, Site> all(unnamed.begin(), unnamed.end());
    for (const auto& [id, s] : named)
        all[id] = s; // a site named like a place is the named one
    std::map<std::string, int> index;
    for (const auto& [id, s] : all) {
        if (s.count == 0)
            continue; // a site no photograph places
        Detector d;
        d.id = id;
        d.latitude = s.latitude / s.count;
        d.longitude = s.longitude / s.count;
        const Metres m = project({d.latitude, d.longitude});
        d.x = m.x;
        d.y = m.y;
        index[id] = static_cast<int>(layout.detectors.size());
        layout.detectors.push_back(d);
    }
    for (std::size_t k = 0; k < siteOf.size(); ++k) {
        const auto found = index.find(siteOf[k]);
        if (siteOf[k].empty() || found == index.end())
            ++layout.withoutPosition;
        else
            layout.detectorOf[k] = found->second;
    }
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

bool SecrExport::texts(const SamplingOccasions::Histories& histories, double radius,
                       const QString& session, const std::vector<std::string>& covariates,
                       QString& captures, QString& detectors, QString& why)
{
    const Layout layout = sites(histories, radius);
    if (layout.detectors.empty()) {
        why = QStringLiteral("secr needs detector locations, and none of the photographs carries "
                             "a GPS position: no secr files were written.");
        return false;
    }
    if (!plain(session)) {
        why = QStringLiteral("secr cannot read the session name \"%1\": it holds a blank, a "
                             "quote, \"#\" or a comma.")
                  .arg(session);
        return false;
    }
    for (const Detector& d : layout.detectors) {
        const QString id = bytestring::fromBytes(d.id);
        if (!plain(id) || id.contains(QLatin1Char('_'))) {
            why = QStringLiteral("secr cannot name a detector after the site \"%1\": a detector's "
                                 "name holds no blank, quote, \"#\", comma or \"_\". Give its "
                                 "photographs another site name.")
                      .arg(id);
            return false;
        }
    }
    QString header = QStringLiteral("# Session ID Occasion Detector");
    for (const std::string& covariate : covariates) {
        const QString name = bytestring::fromBytes(covariate);
        if (!plain(name)) {
            why = QStringLiteral("The feature \"%1\" cannot stand as a secr covariate name.")
                      .arg(name);
            return false;
        }
        header += QLatin1Char(' ') + name;
    }
    // One detection per individual, occasion and detector: a proximity detector records
    // whether an animal was there, not how many photographs it took.
    std::set<std::tuple<int, int, int>> detections;
    for (std::size_t k = 0; k < histories.placed.size(); ++k) {
        if (layout.detectorOf[k] >= 0)
            detections.emplace(histories.placed[k].individual, histories.placed[k].occasion,
                               layout.detectorOf[k]);
    }
    captures = header + QStringLiteral("\n# %1 occasions\n").arg(histories.occasions.size());
    for (const auto& [individual, occasion, detector] : detections) {
        const QString id =
            bytestring::fromBytes(histories.individuals[static_cast<std::size_t>(individual)]);
        if (!plain(id)) {
            why = QStringLiteral("secr cannot read the individual \"%1\": its name holds a "
                                 "blank, a quote, \"#\" or a comma. Rename its folder.")
                      .arg(id);
            return false;
        }
        QString line = QStringLiteral("%1 %2 %3 %4")
                           .arg(session, id)
                           .arg(occasion + 1)
                           .arg(bytestring::fromBytes(
                               layout.detectors[static_cast<std::size_t>(detector)].id));
        for (const std::string& covariate : covariates) {
            const std::string value =
                HistoryExport::valueOf(histories, static_cast<std::size_t>(individual), covariate);
            const QString shown =
                value.empty() ? QStringLiteral("Unknown") : bytestring::fromBytes(value);
            if (!plain(shown)) {
                why = QStringLiteral("The value \"%1\" of %2 cannot stand in secr's captures.")
                          .arg(shown, bytestring::fromBytes(covariate));
                return false;
            }
            line += QLatin1Char(' ') + shown;
        }
        captures += line + QLatin1Char('\n');
    }
    detectors = QStringLiteral("# Detector x y / latitude longitude\n# UTM zone %1%2 (WGS 84), "
                               "metres\n")
                    .arg(layout.zone)
                    .arg(layout.south ? QLatin1Char('S') : QLatin1Char('N'));
    for (const Detector& d : layout.detectors)
        detectors += QStringLiteral("%1 %2 %3 / %4 %5\n")
                         .arg(bytestring::fromBytes(d.id))
                         .arg(d.x, 0, 'f', 1)
                         .arg(d.y, 0, 'f', 1)
                         .arg(d.latitude, 0, 'f', 6)
                         .arg(d.longitude, 0, 'f', 6);
    return true;
}

bool SecrExport::write(const SamplingOccasions::Histories& histories, double radius,
                       const QString& session, const QString& capturePath,
                       const QString& detectorPath, QString& why,
                       const std::vector<std::string>& covariates)
{
    QString captures, detectors;
    return texts(histories, radius, session, covariates, captures, detectors, why) &&
           writeWhole(capturePath, captures, why) && writeWhole(detectorPath, detectors, why);
}

QString SecrExport::rLine(const SamplingOccasions::Histories& histories,
                          const QString& capturesFile, const QString& detectorsFile,
                          const std::vector<std::string>& covariates)
{
    QString covnames;
    if (!covariates.empty()) {
        QStringList names;
        for (const std::string& covariate : covariates)
            names << QLatin1Char('"') + bytestring::fromBytes(covariate) + QLatin1Char('"');
        covnames = QStringLiteral(", covnames = c(%1)").arg(names.join(QStringLiteral(", ")));
    }
    return QStringLiteral("ch <- read.capthist(\"%1\", \"%2\", detector = \"proximity\", "
                          "noccasions = %3%4, trapcovnames = c(\"latitude\", \"longitude\"))")
        .arg(capturesFile, detectorsFile)
        .arg(histories.occasions.size())
        .arg(covnames);
}
