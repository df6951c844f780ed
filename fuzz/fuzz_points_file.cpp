// Feeds a points file (`morvane-cli annotate --points FILE`: CSV lines kind,x,y or JSON) to
// PointsFile::read, then puts the points read on a sample as `annotate` does: references first,
// then spots. What is read must be what the file says in CSV again.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>

#include "app/cli/PointsFile.h"
#include "fuzz/FuzzFiles.h"
#include "spot/FingerPrint.h"
#include "storage/PhotoReader.h"

namespace {

bool inPhotograph(const ProjectEngine::Point& p)
{
    return p.x >= 0 && p.y >= 0 && p.x <= PhotoReader::MaxSide && p.y <= PhotoReader::MaxSide;
}

bool samePoints(const ProjectEngine::Annotation& a, const ProjectEngine::Annotation& b)
{
    auto same = [](const std::vector<ProjectEngine::Point>& p,
                   const std::vector<ProjectEngine::Point>& q) {
        if (p.size() != q.size())
            return false;
        for (std::size_t k = 0; k < p.size(); ++k)
            if (p[k].x != q[k].x || p[k].y != q[k].y)
                return false;
        return true;
    };
    return same(a.references, b.references) && same(a.spots, b.spots);
}

QByteArray asCsv(const ProjectEngine::Annotation& points)
{
    const char* const kinds[] = {"left", "right", "bottom"};
    QByteArray text = "kind,x,y\n";
    for (std::size_t k = 0; k < points.references.size(); ++k)
        text += QByteArray(kinds[k]) + ',' + QByteArray::number(points.references[k].x, 'g', 17) +
                ',' + QByteArray::number(points.references[k].y, 'g', 17) + '\n';
    for (const ProjectEngine::Point& p : points.spots)
        text += "spot," + QByteArray::number(p.x, 'g', 17) + ',' +
                QByteArray::number(p.y, 'g', 17) + '\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("points.csv", data, size);
    ProjectEngine::Annotation points;
    std::string why;
    if (!PointsFile::read(path, points, why)) {
        if (why.empty())
            fuzzfiles::fail("a points file refused without a reason");
        return 0;
    }
    if (points.references.size() > 3)
        fuzzfiles::fail("more than three references read");
    for (const auto* list : {&points.references, &points.spots})
        for (const ProjectEngine::Point& p : *list)
            if (!inPhotograph(p))
                fuzzfiles::fail("a point read lies outside any photograph");

    ProjectEngine::Annotation again;
    if (!PointsFile::parse(asCsv(points), again, why) || !samePoints(points, again))
        fuzzfiles::fail("the points read, written as CSV, read back different");

    // Every point read is one the sample takes, up to the spots a sample holds.
    FingerPrint fp;
    bool (FingerPrint::*const setRef[])(double, double) = {
        &FingerPrint::setRef1, &FingerPrint::setRef2, &FingerPrint::setRef3};
    for (std::size_t k = 0; k < points.references.size(); ++k)
        if (!(fp.*setRef[k])(points.references[k].x, points.references[k].y))
            fuzzfiles::fail("a reference read is refused by the sample");
    for (const ProjectEngine::Point& p : points.spots)
        if (!fp.insertPoint(p.x, p.y) && fp.npoints < FingerPrint::MaxSpots)
            fuzzfiles::fail("a spot read is refused by the sample");
    return 0;
}
