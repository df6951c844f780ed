#include "spot/FingerPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include "common/Diagnostics.h"
#include "storage/FilesManager.h"
#include "common/ByteString.h"
#include "storage/CheckedWrite.h"

namespace {

constexpr std::int64_t HeaderBytes = 52;
constexpr std::int64_t BytesPerSpot = 32; // one (x, y) in orig and one in fpp

void putDouble(char* out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, out);
}

double getDouble(const char* in)
{
    const quint64 bits = qFromLittleEndian<quint64>(in);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool setRef(Point2D& ref, double x, double y, const char* which)
{
    // Written so that a NaN is refused too.
    if (!(x >= 0 && y >= 0 && x <= FingerPrint::MaxCoordinate && y <= FingerPrint::MaxCoordinate)) {
        Diagnostics::out() << "Error en FingerPrint::" << which
                           << " de valor negativo. Ref no insertada." << std::endl;
        return false;
    }
    ref.x = x;
    ref.y = y;
    return true;
}

} // namespace

FingerPrint::FingerPrint() : name("no_filename_filled") {}

bool FingerPrint::isStorableCoordinate(double value)
{
    return value == Point2D::Unset || (std::isfinite(value) && std::fabs(value) <= MaxCoordinate);
}

bool FingerPrint::setName(const std::string& newName)
{
    if (newName.size() > static_cast<size_t>(MaxNameLength)) {
        Diagnostics::out() << "se ha superado el límite de " << MaxNameLength
                           << " carácteres permitidos para filename. constructor Fingerprint"
                           << std::endl;
        return false;
    }
    name = newName;
    return true;
}

bool FingerPrint::insertPoint(double x, double y)
{
    if (!(x >= 0 && y >= 0 && x <= MaxCoordinate && y <= MaxCoordinate)) {
        Diagnostics::out()
            << "Error en FingerPrint::insertPoint de valor negativo. Punto no insertado."
            << std::endl;
        return false;
    }
    if (npoints >= MaxSpots) {
        Diagnostics::out() << "Error en FingerPrint::insertPoint: la muestra ya tiene " << MaxSpots
                           << " puntos. Punto no insertado." << std::endl;
        return false;
    }
    orig.push_back(Point2D{x, y});
    npoints = static_cast<std::int32_t>(orig.size());
    fpp = orig;
    return true;
}

bool FingerPrint::deletePoint(int index)
{
    if (index < 0 || index >= npoints) {
        Diagnostics::out() << "Error al borrar un Punto del FP fuera de rango" << std::endl;
        return false;
    }
    orig.erase(orig.begin() + index);
    npoints = static_cast<std::int32_t>(orig.size());
    fpp = orig;
    Diagnostics::out() << "Punto " << index << " borrado" << std::endl;
    return true;
}

bool FingerPrint::setRef1(double x, double y)
{
    return setRef(ref1, x, y, "setRef1");
}
bool FingerPrint::setRef2(double x, double y)
{
    return setRef(ref2, x, y, "setRef2");
}
bool FingerPrint::setRef3(double x, double y)
{
    return setRef(ref3, x, y, "setRef3");
}

Point2D FingerPrint::getOrig(int index) const
{
    if (index < 0 || index >= npoints || orig.empty()) {
        Diagnostics::err() << "Parameter error in FingerPrint::getOrig\n";
        return Point2D();
    }
    return orig[index];
}

Point2D FingerPrint::getFpp(int index) const
{
    if (index < 0 || index >= npoints || fpp.empty()) {
        Diagnostics::err() << "Parameter error in FingerPrint::getFpp\n";
        return Point2D();
    }
    return fpp[index];
}

int FingerPrint::findNearestPoint(int x, int y) const
{
    const double px = x;
    const double py = y;
    double bestDist = 10.0;
    int answer = -1;
    auto visit = [&](const Point2D& p, int candidate) {
        const double d = std::hypot(px - p.x, py - p.y);
        if (d < bestDist) {
            bestDist = d;
            answer = candidate;
        }
    };
    for (int i = 0; i < npoints; ++i)
        visit(orig[i], i);
    visit(ref1, npoints);
    visit(ref2, npoints + 1);
    visit(ref3, npoints + 2);
    return answer;
}

int FingerPrint::isValid() const
{
    if (npoints < 12)
        return 0;
    if (isRef1Unset() || isRef2Unset() || isRef3Unset())
        return -1;
    return 1;
}

int FingerPrint::SaveToFile(const std::string& folder) const
{
    const int valid = isValid();
    if (valid != 1) {
        Diagnostics::out()
            << "Error al guardar FingerPrint. Funcion FingerPrint::SaveToFile. FP not OK!"
            << std::endl;
        return valid;
    }
    if (npoints > MaxSpots) {
        Diagnostics::out()
            << "Error al guardar FingerPrint. Funcion FingerPrint::SaveToFile. Más de " << MaxSpots
            << " puntos." << std::endl;
        return TooManySpots;
    }

    QByteArray bytes(HeaderBytes + BytesPerSpot * npoints, '\0');
    char* out = bytes.data();
    for (const Point2D* ref : {&ref1, &ref2, &ref3}) {
        putDouble(out, ref->x);
        putDouble(out + 8, ref->y);
        out += 16;
    }
    qToLittleEndian(static_cast<qint32>(npoints), out);
    out += 4;
    for (const std::vector<Point2D>* spots : {&orig, &fpp}) {
        for (int i = 0; i < npoints; ++i) {
            putDouble(out, (*spots)[i].x);
            putDouble(out + 8, (*spots)[i].y);
            out += 16;
        }
    }

    const std::string path = folder + name + ".fgp";
    if (!CheckedWrite::replace(path, bytes)) {
        Diagnostics::out() << "Error al guardar FingerPrint. No se pudo escribir el fichero "
                           << path << ". Funcion FingerPrint::SaveToFile" << std::endl;
        return WriteFailed;
    }
    return 1;
}

bool FingerPrint::ReadFromFile(const std::string& path, int newId)
{
    std::string bytes;
    return ReadFromFile(path, newId, bytes);
}

bool FingerPrint::ReadFromFile(const std::string& path, int newId, std::string& bytes)
{
    bytes.clear();
    if (path.empty()) {
        Diagnostics::out() << "Error en el parámetro en FingerPrint::ReadFromFile. Parámetro VACIO"
                           << std::endl;
        return false;
    }
    // Read only: the samples of a read-only project are searched like any others. A FIFO or a
    // device under a sample's name would keep the reader waiting.
    std::ifstream file;
    if (FilesManager::isRegularFile(path))
        file.open(path, std::ios::binary);
    if (!file.is_open()) {
        Diagnostics::out() << "Error al abrir el fichero binario. El fichero con nombre: " << path
                           << " NO se encuentra. Funcion ReadFromFile" << std::endl;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(file.tellg());
    file.seekg(0, std::ios::beg);
    // No sample needs more: the rest of a longer file is never looked at.
    const std::int64_t wanted = std::clamp<std::int64_t>(size, 0, MaxFileBytes);
    bytes.resize(static_cast<std::size_t>(wanted));
    if (wanted > 0 && !file.read(&bytes[0], static_cast<std::streamsize>(wanted)))
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (!decode(bytes, size, path, newId, true)) {
        bytes.clear();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(HeaderBytes + npoints * BytesPerSpot));
    return true;
}

bool FingerPrint::ReadFromBytes(std::string_view bytes, const std::string& path, int newId)
{
    return decode(bytes, static_cast<std::int64_t>(bytes.size()), path, newId, false);
}

bool FingerPrint::decode(std::string_view bytes, std::int64_t size, const std::string& path,
                         int newId, bool report)
{
    auto corrupt = [&path, report]() {
        if (report)
            Diagnostics::out()
                << "Error al leer el fichero binario. El fichero con nombre: " << path
                << " está truncado o su número de puntos no es válido. Funcion ReadFromFile"
                << std::endl;
        return false;
    };
    const std::int64_t held = static_cast<std::int64_t>(bytes.size());
    if (size < HeaderBytes || held < HeaderBytes)
        return corrupt();
    const char* header = bytes.data();
    const std::int32_t count = qFromLittleEndian<qint32>(header + 48);
    if (count > MaxSpots) {
        if (report)
            Diagnostics::out() << "Error al leer el fichero binario. El fichero con nombre: "
                               << path << " tiene " << count << " puntos; el máximo es "
                               << MaxSpots << ". Funcion ReadFromFile" << std::endl;
        return false;
    }
    if (count < 0 || count > (size - HeaderBytes) / BytesPerSpot ||
        held < HeaderBytes + count * BytesPerSpot)
        return corrupt();

    // Decoded into locals first: a refused file leaves the record as it was.
    Point2D refs[3];
    const char* in = header;
    for (Point2D& ref : refs) {
        ref.x = getDouble(in);
        ref.y = getDouble(in + 8);
        in += 16;
    }
    std::vector<Point2D> spots[2];
    in = header + HeaderBytes;
    for (std::vector<Point2D>& list : spots) {
        list.assign(static_cast<size_t>(count), Point2D());
        for (Point2D& p : list) {
            p.x = getDouble(in);
            p.y = getDouble(in + 8);
            in += 16;
        }
    }
    auto storable = [](const Point2D& p) {
        return isStorableCoordinate(p.x) && isStorableCoordinate(p.y);
    };
    if (!std::all_of(std::begin(refs), std::end(refs), storable) ||
        !std::all_of(spots[0].begin(), spots[0].end(), storable) ||
        !std::all_of(spots[1].begin(), spots[1].end(), storable)) {
        if (report)
            Diagnostics::out()
                << "Error al leer el fichero binario. El fichero con nombre: " << path
                << " tiene coordenadas no finitas o fuera de la imagen. Funcion ReadFromFile"
                << std::endl;
        return false;
    }

    ref1 = refs[0];
    ref2 = refs[1];
    ref3 = refs[2];
    npoints = count;
    orig = std::move(spots[0]);
    fpp = std::move(spots[1]);
    name = FilesManager::getBaseName(path);
    id = newId;
    return true;
}

void FingerPrint::appendRefsAsPoints()
{
    orig.push_back(ref1);
    orig.push_back(ref2);
    orig.push_back(ref3);
    npoints = static_cast<std::int32_t>(orig.size());
    fpp.assign(orig.size(), Point2D());
}

void FingerPrint::transform(const double* c)
{
    if (c == nullptr || fpp.empty() || npoints <= 0)
        return;
    for (int i = 0; i < npoints; ++i) {
        const double x = orig[i].x;
        const double y = orig[i].y;
        fpp[i].x = c[0] * x + c[1] * y + c[2];
        fpp[i].y = c[3] * x + c[4] * y + c[5];
    }
}

double FingerPrint::match(const FingerPrint& other, std::vector<SpotPair>& pairs, int& n, int extra)
{
    nmatches = 0;
    n = 0;
    if (pairs.size() < static_cast<size_t>(std::max(npoints, 0)))
        pairs.resize(static_cast<size_t>(npoints));

    const int others = other.orig.empty() ? 0 : other.npoints;
    const int mine = fpp.empty() ? 0 : npoints;
    for (int i = 0; i < mine && others > 0; ++i) {
        const double x = fpp[i].x;
        const double y = fpp[i].y;
        double best = 1e9;
        double second = 1e9;
        int bestIndex = -1;
        for (int j = 0; j < others; ++j) {
            const double dx = x - other.orig[j].x;
            const double dy = y - other.orig[j].y;
            const double d2 = dx * dx + dy * dy;
            if (best > d2) {
                second = best;
                best = d2;
                bestIndex = j;
            }
        }
        if (second >= 4.0 * best && best < 5000.0) {
            pairs[n] = SpotPair{i, bestIndex, std::sqrt(best)};
            ++nmatches;
            ++n;
        }
    }

    std::vector<double> closest;
    int kept = 0;
    const double sum = keptSum(pairs.data(), n, std::max(others, 0), closest, kept);
    removeConflicts(pairs.data(), n);
    score = scoreOf(sum, n, extra);
    nmatches = n;
    return score;
}

void FingerPrint::removeConflicts(SpotPair* pairs, int& n)
{
    if (n <= 0)
        return;
    std::sort(pairs, pairs + n, [](const SpotPair& a, const SpotPair& b) {
        return a.j != b.j ? a.j < b.j : a.i < b.i;
    });
    int k = 1;
    while (k < n) {
        if (pairs[k - 1].j != pairs[k].j) {
            ++k;
            continue;
        }
        // Of two equal distances the later pair stays.
        const int drop = pairs[k].dist > pairs[k - 1].dist ? k : k - 1;
        std::copy(pairs + drop + 1, pairs + n, pairs + drop);
        --n;
    }
}

double FingerPrint::keptSum(const SpotPair* pairs, int n, int count, std::vector<double>& closest,
                            int& kept)
{
    // The pair a capture point keeps is its closest (of equal ones the distance is the same).
    // Two running sums, the even points' and the odd points': the loop stays short and plain,
    // as the comparison's fast path wants it.
    constexpr double Unpaired = std::numeric_limits<double>::infinity();
    closest.assign(static_cast<size_t>((count + 1) / 2 * 2), Unpaired);
    for (int k = 0; k < n; ++k) {
        double& c = closest[static_cast<size_t>(pairs[k].j)];
        c = pairs[k].dist < c ? pairs[k].dist : c;
    }
    double even = 0.0;
    double odd = 0.0;
    int paired = 0;
    for (size_t j = 0; j < closest.size(); j += 2) {
        even += closest[j] < Unpaired ? closest[j] : 0.0;
        odd += closest[j + 1] < Unpaired ? closest[j + 1] : 0.0;
        paired += (closest[j] < Unpaired) + (closest[j + 1] < Unpaired);
    }
    kept = paired;
    return even + odd;
}

double FingerPrint::scoreOf(double sum, int n, int extra)
{
    const int total = n + extra;
    if (total <= 0)
        return NoMatchScore;
    double s = sum / (static_cast<double>(total) * total);
    if (total == 1)
        s += 2.0;
    else if (total == 2)
        s += 0.5;
    return s;
}
