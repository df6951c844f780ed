#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "common/DiagnosticsCapture.h"
#include "spot/FingerPrint.h"

using testutils::le32;
using testutils::leDouble;
using testutils::StreamCapture;
using testutils::TempFolder;

namespace {

FingerPrint sampleWith(int spots)
{
    FingerPrint fp;
    fp.setRef1(10, 20);
    fp.setRef2(300, 25);
    fp.setRef3(150, 400);
    for (int k = 0; k < spots; ++k)
        fp.insertPoint(20 + 10 * k, 50 + 7 * k);
    return fp;
}

void expectSameRecord(const FingerPrint& a, const FingerPrint& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.npoints, b.npoints);
    EXPECT_EQ(a.id, b.id);
    for (auto [p, q] : {std::pair{a.ref1, b.ref1}, {a.ref2, b.ref2}, {a.ref3, b.ref3}}) {
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
    }
    ASSERT_EQ(a.orig.size(), b.orig.size());
    ASSERT_EQ(a.fpp.size(), b.fpp.size());
    for (size_t k = 0; k < a.orig.size(); ++k) {
        EXPECT_EQ(a.orig[k].x, b.orig[k].x);
        EXPECT_EQ(a.orig[k].y, b.orig[k].y);
        EXPECT_EQ(a.fpp[k].x, b.fpp[k].x);
        EXPECT_EQ(a.fpp[k].y, b.fpp[k].y);
    }
}

} // namespace

TEST(FingerPrint, DefaultRecord)
{
    const FingerPrint fp;
    EXPECT_EQ(fp.getName(), "no_filename_filled");
    EXPECT_EQ(fp.npoints, 0);
    EXPECT_TRUE(fp.orig.empty() && fp.fpp.empty());
    EXPECT_TRUE(fp.isRef1Unset() && fp.isRef2Unset() && fp.isRef3Unset());
    EXPECT_EQ(fp.score, -1e9);
    EXPECT_EQ(fp.nmatches, -1);
    EXPECT_EQ(fp.id, -1);
}

TEST(FingerPrint, EditingAcceptsAndRefuses)
{
    FingerPrint fp;
    EXPECT_TRUE(fp.insertPoint(0, 0));
    {
        DiagnosticsCapture out;
        EXPECT_FALSE(fp.insertPoint(-1, 5));
        EXPECT_FALSE(fp.setRef2(4, -3));
        EXPECT_EQ(out.text(),
                  "Error en FingerPrint::insertPoint de valor negativo. Punto no insertado.\n"
                  "Error en FingerPrint::setRef2 de valor negativo. Ref no insertada.\n");
    }
    EXPECT_EQ(fp.npoints, 1);
    EXPECT_TRUE(fp.isRef2Unset());

    fp.insertPoint(5, 6);
    fp.insertPoint(7, 8);
    {
        DiagnosticsCapture out;
        EXPECT_FALSE(fp.deletePoint(3));
        EXPECT_TRUE(fp.deletePoint(0));
        EXPECT_EQ(out.text(), "Error al borrar un Punto del FP fuera de rango\nPunto 0 borrado\n");
    }
    ASSERT_EQ(fp.npoints, 2);
    EXPECT_EQ(fp.getOrig(0).x, 5);
    EXPECT_EQ(fp.getOrig(1).y, 8);
    EXPECT_EQ(fp.getFpp(1).x, 7); // fpp follows orig outside a comparison

    DiagnosticsCapture err;
    EXPECT_EQ(fp.getOrig(2).x, Point2D::Unset);
    EXPECT_EQ(fp.getFpp(-1).y, Point2D::Unset);
    EXPECT_EQ(err.text(Diagnostics::Error),
              "Parameter error in FingerPrint::getOrig\nParameter error in FingerPrint::getFpp\n");

    fp.setRef1(3, 4);
    fp.resetRef1();
    EXPECT_TRUE(fp.isRef1Unset());
}

TEST(FingerPrint, NameOfFortyCharactersAtMost)
{
    FingerPrint fp;
    EXPECT_TRUE(fp.setName(std::string(40, 'a')));
    StreamCapture out;
    EXPECT_FALSE(fp.setName(std::string(41, 'b')));
    EXPECT_EQ(out.text(), "se ha superado el límite de 40 carácteres permitidos para filename. "
                          "constructor Fingerprint\n");
    EXPECT_EQ(fp.getName(), std::string(40, 'a'));
}

TEST(FingerPrint, CopiesAreDeep)
{
    FingerPrint a = sampleWith(3);
    a.score = 1.5;
    FingerPrint b = a;
    FingerPrint c;
    c = a;
    c = c;
    a.insertPoint(1, 1);
    a.orig[0].x = 999;
    EXPECT_EQ(b.npoints, 3);
    EXPECT_EQ(b.orig[0].x, 20);
    EXPECT_EQ(c.orig[0].x, 20);
    EXPECT_EQ(c.score, 1.5);
}

TEST(FingerPrint, HitTest)
{
    FingerPrint one;
    one.insertPoint(0, 0);
    EXPECT_EQ(one.findNearestPoint(10, 0), -1); // exactly 10 px is not closer than 10
    one.orig[0].x = 0.1;
    EXPECT_EQ(one.findNearestPoint(10, 0), 0); // 9.9 px

    FingerPrint fp = sampleWith(8); // ref2 at (300, 25)
    fp.orig[5] = {304, 22};
    EXPECT_EQ(fp.findNearestPoint(300, 22), fp.npoints + 1); // 3 px from ref2, 4 from spot 5
    fp.orig[5] = {200, 200};
    fp.orig[6] = {206, 200};
    EXPECT_EQ(fp.findNearestPoint(203, 200), 5); // equal distances: the first visited wins
    EXPECT_EQ(fp.findNearestPoint(150, 405), fp.npoints + 2);
}

TEST(FingerPrint, ValidityDecidesWhatIsSaved)
{
    struct Case
    {
        int spots;
        bool resetRef2;
        int valid;
    };
    for (const Case& c : {Case{11, false, 0}, Case{12, true, -1}, Case{12, false, 1}}) {
        SCOPED_TRACE(c.spots);
        TempFolder dir;
        FingerPrint fp = sampleWith(c.spots);
        fp.setName("S");
        if (c.resetRef2)
            fp.resetRef2();
        EXPECT_EQ(fp.isValid(), c.valid);
        StreamCapture out;
        EXPECT_EQ(fp.SaveToFile(dir.path() + "/"), c.valid);
        const std::string text = out.text();
        const std::string bytes = testutils::readFile(dir.file("S.fgp"));
        if (c.valid == 1) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(bytes.size(), 436u);
        } else {
            EXPECT_EQ(
                text,
                "Error al guardar FingerPrint. Funcion FingerPrint::SaveToFile. FP not OK!\n");
            EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("S.fgp"))));
        }
    }
}

TEST(FingerPrint, FileRoundTripIsLittleEndian)
{
    TempFolder dir;
    FingerPrint fp = sampleWith(12);
    fp.orig[3] = {12.25, 7.5};
    fp.fpp[3] = {-4.0, 1e-3}; // fpp is stored apart from orig
    fp.setName("Ind1_2");
    ASSERT_EQ(fp.SaveToFile(dir.path() + "/"), 1);

    const std::string bytes = testutils::readFile(dir.file("Ind1_2.fgp"));
    EXPECT_EQ(bytes.substr(0, 8), leDouble(10.0));
    EXPECT_EQ(bytes.substr(40, 8), leDouble(400.0));
    EXPECT_EQ(bytes.substr(48, 4), le32(12));
    EXPECT_EQ(bytes.substr(52 + 16 * 3, 16), leDouble(12.25) + leDouble(7.5));
    EXPECT_EQ(bytes.substr(52 + 16 * 12 + 16 * 3, 8), leDouble(-4.0));

    FingerPrint back;
    back.score = 3.0;
    back.nmatches = 7;
    ASSERT_TRUE(back.ReadFromFile(dir.file("Ind1_2.fgp"), 5));
    fp.id = 5;
    expectSameRecord(back, fp);
    EXPECT_EQ(back.score, 3.0);
    EXPECT_EQ(back.nmatches, 7);
}

TEST(FingerPrint, BadSampleFilesLeaveTheRecordUnchanged)
{
    TempFolder dir;
    const std::string header = std::string(48, '\0');
    const std::string spot = leDouble(1.0) + leDouble(2.0);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated header", header.substr(0, 30)},
        {"no count", header},
        {"negative count", header + le32(-1) + spot + spot},
        {"count beyond the data", header + le32(2) + spot + spot + spot},
        {"largest count beyond the data", header + le32(FingerPrint::MaxSpots) + spot + spot},
    };
    const std::string readMessage = " está truncado o su número de puntos no es válido. Funcion "
                                    "ReadFromFile\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.fgp");
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        FingerPrint fp = sampleWith(3);
        fp.id = 9;
        const FingerPrint before = fp;
        StreamCapture out;
        EXPECT_FALSE(fp.ReadFromFile(path, 1));
        EXPECT_EQ(out.text(),
                  "Error al leer el fichero binario. El fichero con nombre: " + path + readMessage);
        expectSameRecord(fp, before);
    }

    FingerPrint fp = sampleWith(3);
    const FingerPrint before = fp;
    StreamCapture out;
    EXPECT_FALSE(fp.ReadFromFile(dir.file("missing.fgp"), 1));
    EXPECT_FALSE(fp.ReadFromFile("", 1));
    EXPECT_EQ(out.text(), "Error al abrir el fichero binario. El fichero con nombre: " +
                              dir.file("missing.fgp") +
                              " NO se encuentra. Funcion ReadFromFile\n"
                              "Error en el parámetro en FingerPrint::ReadFromFile. Parámetro "
                              "VACIO\n");
    expectSameRecord(fp, before);

    // A count of zero with nothing after it is a well-formed (if useless) sample.
    ASSERT_TRUE(testutils::writeFile(dir.file("zero.fgp"), header + le32(0)));
    EXPECT_TRUE(fp.ReadFromFile(dir.file("zero.fgp"), 2));
    EXPECT_EQ(fp.npoints, 0);
    EXPECT_EQ(fp.name, "zero");
}

// Every coordinate read is the unset mark or a finite number within the largest photograph's
// side, and no sample holds more than MaxSpots spots: a file that says otherwise is refused
// whole and leaves the record as it was.
TEST(FingerPrint, HostileCoordinatesAndSpotCountsAreRefused)
{
    TempFolder dir;
    const auto point = [](double x, double y) { return leDouble(x) + leDouble(y); };
    const std::string refs = point(10, 20) + point(300, 25) + point(150, 400);
    const auto body = [&point](int count) {
        std::string spots;
        for (int k = 0; k < 2 * count; ++k)
            spots += point(20 + k % 100, 50);
        return spots;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double unset = Point2D::Unset;
    struct Case
    {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"ordinary", refs + le32(12) + body(12), true},
        {"unset references and transformed spots",
         point(unset, unset) + point(unset, unset) + point(unset, unset) + le32(1) + point(5, 5) +
             point(unset, unset),
         true},
        {"on the largest side", refs + le32(1) + point(30000, 30000) + point(-30000, 0), true},
        {"as many spots as allowed", refs + le32(100) + body(100), true},
        {"one spot too many", refs + le32(101) + body(101), false},
        {"NaN reference", point(nan, 20) + point(300, 25) + point(150, 400) + le32(0), false},
        {"infinite spot", refs + le32(1) + point(inf, 5) + point(5, 5), false},
        {"spot at x = 3e9", refs + le32(1) + point(3e9, 5) + point(5, 5), false},
        {"transformed spot past the bound", refs + le32(1) + point(5, 5) + point(5, -30001), false},
        {"negative infinity", refs + le32(1) + point(5, 5) + point(5, -inf), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("hostile.fgp");
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        FingerPrint fp = sampleWith(3);
        const FingerPrint before = fp;
        StreamCapture out;
        EXPECT_EQ(fp.ReadFromFile(path, 1), c.accepted);
        if (!c.accepted) {
            expectSameRecord(fp, before);
            EXPECT_NE(
                out.text().find("Error al leer el fichero binario. El fichero con nombre: " + path),
                std::string::npos);
        }
    }

    // A sparse gigabyte that claims 33 million spots is refused on its count alone.
    const std::string sparse = dir.file("sparse.fgp");
    ASSERT_TRUE(testutils::writeFile(sparse, refs + le32(33554432)));
    std::filesystem::resize_file(sparse, std::uintmax_t(1) << 30);
    FingerPrint fp;
    StreamCapture out;
    EXPECT_FALSE(fp.ReadFromFile(sparse, 1));
    EXPECT_NE(out.text().find("tiene 33554432 puntos; el máximo es 100"), std::string::npos);
    EXPECT_EQ(fp.npoints, 0);
}

TEST(FingerPrint, NoMoreThanMaxSpotsAreInsertedOrSaved)
{
    TempFolder dir;
    FingerPrint fp = sampleWith(FingerPrint::MaxSpots);
    StreamCapture out;
    EXPECT_FALSE(fp.insertPoint(5, 5));
    EXPECT_EQ(fp.npoints, FingerPrint::MaxSpots);
    EXPECT_EQ(fp.SaveToFile(dir.file("")), 1);

    // A record grown past the limit some other way is not written.
    fp.orig.push_back(Point2D{5, 5});
    fp.fpp.push_back(Point2D{5, 5});
    fp.npoints = FingerPrint::MaxSpots + 1;
    fp.name = "over";
    EXPECT_EQ(fp.SaveToFile(dir.file("")), FingerPrint::TooManySpots);
    EXPECT_FALSE(std::filesystem::exists(dir.file("over.fgp")));
}
