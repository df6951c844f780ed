// Shows one of the viewers inside the main window with sample data: the annotation windows and
// results panels of both methods, on real photographs. Used to look at them and to take the
// README screenshots; run it from a folder that holds icons/ (the build folder does).
//
//   demo_viewers annotation|features|sighting|results|sighting-results|template-annotation|
//                template-sighting|template-results [seconds] [photos folder]
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include "app/MainWindow.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "storage/FeatureSchema.h"
#include "storage/FeaturesFile.h"
#include "template/CvPoint.h"
#include "template/Lista.h"
#include "viewers/ImageViewer.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/ResultsViewer.h"
#include "viewers/ResultsViewerITM.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/SightingForm.h"

namespace {

// The cheetah's flank as a field biologist would mark it: shoulder, hip and belly references
// and the spots between them (pixels of cheetah.jpg).
const QPoint leftRef(320, 285);
const QPoint rightRef(690, 270);
const QPoint bottomRef(475, 420);
const std::vector<QPoint> flankSpots = {{365, 292}, {380, 281}, {417, 284}, {448, 307}, {495, 307},
                                        {525, 305}, {550, 290}, {590, 318}, {632, 310}, {643, 337},
                                        {610, 345}, {533, 346}, {494, 340}, {479, 328}, {412, 325},
                                        {467, 382}, {435, 395}, {409, 401}};

FingerPrint fingerPrintOf(const QTransform& map, double score)
{
    FingerPrint fp;
    auto at = [&](QPoint p) { return map.map(QPointF(p)).toPoint(); };
    fp.setRef1(at(leftRef).x(), at(leftRef).y());
    fp.setRef2(at(rightRef).x(), at(rightRef).y());
    fp.setRef3(at(bottomRef).x(), at(bottomRef).y());
    for (QPoint spot : flankSpots)
        fp.insertPoint(at(spot).x(), at(spot).y());
    fp.score = score;
    return fp;
}

// A second capture of the same animal: turned, scaled and a little darker, as another day's
// photograph would be. map receives where the original's pixels went.
QImage recapture(const QImage& photo, QTransform& map)
{
    const QTransform turn = QTransform().rotate(-4).scale(0.9, 0.9);
    QImage turned = photo.transformed(turn, Qt::SmoothTransformation);
    map = QImage::trueMatrix(turn, photo.width(), photo.height());
    QImage result(turned.size(), QImage::Format_RGB32);
    result.fill(QColor(200, 170, 110));
    QPainter painter(&result);
    painter.drawImage(0, 0, turned);
    painter.fillRect(result.rect(), QColor(0, 0, 0, 40));
    return result;
}

bool copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Where a camera with a receiver would say the photograph was taken: 2° 30' 15.3" S,
// 34° 49' E (the Serengeti).
bool locate(const QString& photo)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
        exif["Exif.GPSInfo.GPSLatitude"].setValue("2/1 30/1 1530/100");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = Exiv2::URationalValue();
        exif["Exif.GPSInfo.GPSLongitude"].setValue("34/1 49/1 0/1");
        image->writeMetadata();
        return true;
    } catch (const Exiv2::Error&) {
        return false;
    }
}

// The details a field biologist gives a photograph as it is annotated.
void fillSighting(SightingForm& form, SightingFile::Side side, const QString& site)
{
    form.setSide(side);
    form.siteEdit->setText(site);
    form.observerEdit->setText(QStringLiteral("Ana Ruiz"));
    form.qualityBox->setCurrentIndex(3);
    form.notesEdit->setPlainText(QStringLiteral("Scar above the hip"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("annotation");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    const QStringList modes = {"annotation",        "features",         "sighting",
                               "results",           "sighting-results", "template-annotation",
                               "template-sighting", "template-results"};
    if (!modes.contains(mode)) {
        std::cerr << "usage: demo_viewers " << modes.join('|').toStdString()
                  << " [seconds] [photos folder]" << std::endl;
        return 2;
    }
    const QString photos = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PHOTOS_DIR);

    QTemporaryDir workDir(QDir::tempPath() + "/Morvane-demo-XXXXXX");
    const QString root =
        workDir.path() +
        (mode.startsWith("template") ? "/ProyectosGRELIX/Taiga/" : "/ProyectosV3a/Serengeti/");
    QDir().mkpath(root + "capturas");
    QDir().mkpath(root + "repositorio/Cheetah01");
    QDir().mkpath(root + "repositorio/Tiger02");
    QDir().mkpath(root + "repositorio/Tabby03");
    if (!FeatureSchema::writeDefault(QFile::encodeName(root.chopped(1)).toStdString()))
        return 1;

    const QString capture = root + "capturas/cheetah_0712.jpg";
    if (!copy(photos + "/cheetah.jpg", capture))
        return 1;
    if (!FeaturesFile::write(QFile::encodeName(root + "capturas/cheetah_0712.xml").toStdString(),
                             QStringLiteral("cheetah_0712"), {{"Sex", "Female"}}))
        return 1;

    MainWindow window;
    QWidget* container = static_cast<QMainWindow&>(window).centralWidget();
    // As in the program, the viewers are built into a window already on screen.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    window.setWindowTitle("TELVO - Automatic Morvane   | Project: Serengeti  " + capture);

    FingerPrint captureFp = fingerPrintOf(QTransform(), 0);
    StringList waiting;
    for (const char* name : {"cheetah_0701.fgp", "cheetah_0703.fgp", "cheetah_0712.fgp",
                             "lion_0704.fgp", "cheetah_0709.fgp"})
        waiting.append((root + "capturas/").toStdString() + name);

    // Deleted before the window, as the main window deletes its viewers.
    std::unique_ptr<ImageViewer> annotation;
    std::unique_ptr<ImageViewerITM> templateAnnotation;
    std::unique_ptr<ResultsViewer> results;
    std::unique_ptr<ResultsViewerITM> templateResults;
    std::vector<FingerPrint> candidates;
    Lista ranked;

    if (mode == "annotation" || mode == "features" || mode == "sighting") {
        if (mode == "sighting" && !locate(capture))
            return 1;
        annotation = std::make_unique<ImageViewer>(container, "Serengeti");
        annotation->updateCapturesFolderInfo(waiting);
        annotation->open(capture, root);
        QMetaObject::invokeMethod(annotation.get(), "getFPPoints", Q_ARG(FingerPrint*, &captureFp));
        if (mode == "features")
            if (auto* tabs = container->findChild<QTabWidget*>())
                tabs->setCurrentIndex(1);
        if (mode == "sighting")
            fillSighting(*annotation->informationPanel().sightingForm, SightingFile::Side::Left,
                         QStringLiteral("Seronera-2"));
    } else if (mode == "results" || mode == "sighting-results") {
        QTransform map;
        const QString again = root + "repositorio/Cheetah01/cheetah_0528.jpg";
        if (!recapture(QImage(capture), map).save(again, nullptr, 92))
            return 1;
        const QString tiger = root + "repositorio/Tiger02/tiger_0311.jpg";
        const QString tabby = root + "repositorio/Tabby03/tabby_0419.jpg";
        if (!copy(photos + "/tiger.jpg", tiger) || !copy(photos + "/tabby-cat.jpg", tabby))
            return 1;
        candidates = {fingerPrintOf(map, 3.27418),
                      fingerPrintOf(QTransform().translate(60, 40).scale(0.9, 0.9), 15.0),
                      fingerPrintOf(QTransform().translate(120, 20), 27.5316)};
        StringList files;
        for (const QString& path : {again, tiger, tabby})
            files.append(QString(path).replace(".jpg", ".fgp").toStdString());

        results = std::make_unique<ResultsViewer>(container, 3);
        results->setSampleReader(&ReviewSample::ofPhotograph);
        if (mode == "sighting-results")
            // The capture shows the left flank; the individual was seen from the right.
            results->setSampleReader([capture](const std::string& photograph) {
                ReviewSample sample = ReviewSample::ofPhotograph(photograph);
                SightingFile::Sighting sighting;
                const bool isCapture = photograph == capture.toStdString();
                sighting.side = isCapture ? SightingFile::Side::Left : SightingFile::Side::Right;
                sighting.site = isCapture ? "Seronera-2" : "Ridge";
                sighting.observer = isCapture ? "Ana" : "Luis";
                sighting.quality = 3;
                sample.sighting = sighting;
                return sample;
            });
        std::string capturePath = capture.toStdString();
        std::string candidatePath = again.toStdString();
        results->updateRightInfo(candidates.data(), files, 3);
        results->getFPResultsActual(&capturePath);
        results->slotResizeActual(&captureFp);
        results->getFPResultsCandidate(&candidatePath, 0);
        results->slotResizeCandidate(&candidates[0]);
    } else if (mode == "template-annotation" || mode == "template-sighting") {
        const QString tiger = root + "capturas/tiger_0311.jpg";
        if (!copy(photos + "/tiger.jpg", tiger) || (mode == "template-sighting" && !locate(tiger)))
            return 1;
        StringList images;
        for (const char* name : {"tiger_0305.jpg", "tiger_0311.jpg", "tiger_0318.jpg"})
            images.append((root + "capturas/").toStdString() + name);
        templateAnnotation = std::make_unique<ImageViewerITM>(container, "Taiga");
        templateAnnotation->updateCapturesFolderInfo(images);
        templateAnnotation->open(tiger);
        QMetaObject::invokeMethod(templateAnnotation.get(), "setPoints",
                                  Q_ARG(CvPoint, (CvPoint{405, 285})),
                                  Q_ARG(CvPoint, (CvPoint{640, 300})));
        if (mode == "template-sighting")
            fillSighting(*templateAnnotation->informationPanel().sightingForm,
                         SightingFile::Side::Right, QStringLiteral("Ridge camp"));
        window.setWindowTitle("TELVO - Automatic Morvane   | Project: Taiga  " + tiger);
    } else if (mode == "template-results") {
        const QString tiger = root + "capturas/tiger_0311.jpg";
        const QString again = root + "repositorio/Tiger02/tiger_0127.jpg";
        const QString tabby = root + "repositorio/Tabby03/tabby_0419.jpg";
        QTransform map;
        if (!copy(photos + "/tiger.jpg", tiger) || !copy(photos + "/tabby-cat.jpg", tabby) ||
            !recapture(QImage(tiger), map).save(again, nullptr, 92))
            return 1;
        ranked.InsertOrdered(again.toStdString(), 0.812f);
        ranked.InsertOrdered(tabby.toStdString(), 0.344f);
        templateResults = std::make_unique<ResultsViewerITM>(container, 1);
        // The demonstration's regions are whole photographs, shown without the one they were cut
        // from.
        templateResults->setSampleReader(&ReviewSample::ofPhotograph);
        std::string capturePath = tiger.toStdString();
        std::string candidatePath = again.toStdString();
        templateResults->updateRightInfo(&ranked, 2);
        templateResults->getFPResultsActual(&capturePath);
        templateResults->getFPResultsCandidate(&candidatePath, 0);
        window.setWindowTitle("TELVO - Automatic Morvane   | Project: Taiga  ");
    }

    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int status = app.exec();
    annotation.reset();
    templateAnnotation.reset();
    results.reset();
    templateResults.reset();
    return status;
}
