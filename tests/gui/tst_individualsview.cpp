#include <algorithm>
#include <filesystem>
#include <string>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QListWidget>
#include <QScrollBar>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "TestUtils.h"
#include "storage/SightingFile.h"
#include "storage/ThumbnailCache.h"
#include "viewers/IndividualsView.h"
#include "viewers/ThumbnailLoader.h"

namespace {

const std::string cheetah = PHOTOS_DIR "/cheetah.jpg";

bool writeDated(const std::string& target, const std::string& date)
{
    testutils::ExifJpegOptions options;
    options.date = date;
    return testutils::writeFile(target,
                                testutils::makeExifJpeg(options, testutils::readFile(cheetah)));
}

QRgb centreOf(const QListWidgetItem* item)
{
    const QImage shown = item->icon().pixmap(IndividualsView::ThumbnailSide).toImage();
    return shown.pixel(shown.width() / 2, shown.height() / 2);
}

std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file())
            found.push_back(it->path().string());
    return found;
}

} // namespace

class TestIndividualsView : public QObject
{
    Q_OBJECT

private slots:
    void catalogueAndThumbnails();
    void thumbnailsKeptInTheProjectUntilThePhotographChanges();
    void onlyThumbnailsInSightAreHeld();
    void aCacheFolderThatIsALinkIsNotWrittenThrough();
    void dropsAskForCorrectionsAndChangeNothing();
    void flanksOfEachIndividualShown();
};

// A repository as filings leave it: photographs beside the samples' own files and the template
// method's regions, individuals whose names sort by their numbers, a photograph without a date
// and an individual folder left empty.
void TestIndividualsView::catalogueAndThumbnails()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    for (const char* folder : {"Ind10", "Ind2", "Empty"})
        std::filesystem::create_directories(repository + folder);
    QVERIFY(writeDated(repository + "Ind10/b.jpg", "2012:06:05 09:00:00"));
    QVERIFY(writeDated(repository + "Ind10/a.jpg", "2011:06:05 10:22:31"));
    QVERIFY(testutils::writeFile(repository + "Ind10/a_pr.jpg", testutils::tinyJpeg()));
    QVERIFY(testutils::writeFile(repository + "Ind10/a.fgp", "not a photograph"));
    QVERIFY(testutils::writeFile(repository + "Ind2/c.JPG", testutils::tinyJpeg()));

    // The window is there at once; the repository is read behind it.
    IndividualsView view(repository);
    view.waitForCatalogue();
    const auto& individuals = view.individuals();
    QCOMPARE(individuals.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(individuals[0].name), QString("Empty"));
    QCOMPARE(QString::fromStdString(individuals[1].name), QString("Ind2"));
    QCOMPARE(QString::fromStdString(individuals[2].name), QString("Ind10"));
    QCOMPARE(individuals[2].photographs.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(individuals[2].firstDate), QString("2011:06:05 10:22:31"));
    QCOMPARE(QString::fromStdString(individuals[2].lastDate), QString("2012:06:05 09:00:00"));
    QVERIFY(individuals[1].firstDate.empty());

    QListWidget* list = view.individualsList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QString("Empty\n0 photographs"));
    QCOMPARE(list->item(1)->text(), QString("Ind2\n1 photograph"));
    QCOMPARE(list->item(2)->text(), QString("Ind10\n2 photographs\n05/06/2011 – 05/06/2012"));

    // The first photograph's thumbnail replaces the grey square: the photograph's proportions,
    // no side over the thumbnail's.
    view.waitForThumbnails();
    const QSize photo = QImageReader(QString::fromStdString(cheetah)).size();
    const QSize shown = list->item(2)->icon().availableSizes().value(
        0, QSize(IndividualsView::ThumbnailSide, IndividualsView::ThumbnailSide));
    QCOMPARE(std::max(shown.width(), shown.height()), IndividualsView::ThumbnailSide);
    QVERIFY(std::abs(double(shown.width()) / shown.height() -
                     double(photo.width()) / photo.height()) < 0.02);

    view.openIndividual(2);
    view.waitForThumbnails();
    QListWidget* photographs = view.photographsList();
    QCOMPARE(photographs->count(), 2);
    QCOMPARE(photographs->item(0)->text(), QString("a.jpg\n05/06/2011"));
    QCOMPARE(photographs->item(1)->text(), QString("b.jpg\n05/06/2012"));
    view.openIndividual(1);
    QCOMPARE(photographs->count(), 1);
    QCOMPARE(photographs->item(0)->text(), QString("c.JPG\nno date"));
}

// A second opening reads the thumbnail kept in the project instead of decoding the photograph; a
// photograph replaced under its name is decoded again and its old entry goes.
void TestIndividualsView::thumbnailsKeptInTheProjectUntilThePhotographChanges()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    const std::string cacheFolder = temp.path() + "/results/thumbnails";
    std::filesystem::create_directories(repository + "Ind1");
    std::filesystem::create_directories(temp.path() + "/results");
    const std::string photo = repository + "Ind1/a.jpg";
    QVERIFY(testutils::writeFile(photo, testutils::readFile(cheetah)));
    auto cache = std::make_shared<const ThumbnailCache>(cacheFolder, repository, true);

    QRgb decoded = 0;
    {
        IndividualsView view(repository, nullptr, cache);
        view.waitForThumbnails();
        decoded = centreOf(view.individualsList()->item(0));
    }
    const std::string entry = cache->entryOf(photo, IndividualsView::ThumbnailSide);
    QVERIFY(std::filesystem::is_regular_file(entry));
    QCOMPARE(filesUnder(cacheFolder).size(), std::size_t(1));

    // A marked entry shows that the next opening takes it as it is.
    QImage marked = QImage(entry.c_str());
    QVERIFY(!marked.isNull());
    marked.fill(QColor(255, 0, 0));
    QVERIFY(marked.save(QString::fromStdString(entry), "JPG", 100));
    {
        IndividualsView view(repository, nullptr, cache);
        view.waitForThumbnails();
        const QColor centre(centreOf(view.individualsList()->item(0)));
        QVERIFY2(centre.red() > 200 && centre.green() < 60, "the kept thumbnail is shown");
    }

    // The photograph replaced (another size, another time): decoded again, one entry left.
    QVERIFY(testutils::writeFile(photo, testutils::readFile(PHOTOS_DIR "/tiger.jpg")));
    {
        IndividualsView view(repository, nullptr, cache);
        view.waitForThumbnails();
        const QColor centre(centreOf(view.individualsList()->item(0)));
        QVERIFY(!(centre.red() > 200 && centre.green() < 60));
        QVERIFY(centreOf(view.individualsList()->item(0)) != decoded);
    }
    QCOMPARE(filesUnder(cacheFolder).size(), std::size_t(1));
    QVERIFY(!std::filesystem::exists(entry));
}

// Ten thousand individuals neither decode ten thousand photographs when the view opens nor keep
// every thumbnail: those in sight (and a screen around them) are shown, and scrolling to the end
// shows the last ones while the first go back to the grey square.
void TestIndividualsView::onlyThumbnailsInSightAreHeld()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    const std::string photo = temp.file("one.jpg");
    QVERIFY(testutils::writeFile(photo, testutils::readFile(cheetah)));
    constexpr int Individuals = 1500;
    for (int k = 1; k <= Individuals; ++k) {
        const std::string folder = repository + "Ind" + std::to_string(k);
        std::filesystem::create_directories(folder);
        QVERIFY(::link(photo.c_str(), (folder + "/a.jpg").c_str()) == 0);
    }
    IndividualsView view(repository);
    view.resize(1000, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.waitForThumbnails();
    QListWidget* list = view.individualsList();
    QCOMPARE(list->count(), Individuals);
    const QRgb grey = centreOf(list->item(Individuals - 1));
    QVERIFY(centreOf(list->item(0)) != grey);
    QVERIFY(view.thumbnailsKept() > 0);
    QVERIFY(view.thumbnailsKept() <= ThumbnailLoader::MostKept);

    // Page by page to the end, as a user scrolls.
    QScrollBar* bar = list->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        QTest::qWait(40);
        view.waitForThumbnails();
        QVERIFY(view.thumbnailsKept() <= ThumbnailLoader::MostKept);
    }
    QVERIFY(centreOf(list->item(Individuals - 1)) != grey);
    QCOMPARE(centreOf(list->item(0)), grey);
}

// The thumbnails go inside the project only: a cache folder that is a link to a folder elsewhere
// gets nothing, and the view still shows every thumbnail.
void TestIndividualsView::aCacheFolderThatIsALinkIsNotWrittenThrough()
{
    testutils::TempFolder temp;
    testutils::TempFolder elsewhere;
    const std::string repository = temp.path() + "/repositorio/";
    std::filesystem::create_directories(repository + "Ind1");
    std::filesystem::create_directories(temp.path() + "/results");
    QVERIFY(testutils::writeFile(repository + "Ind1/a.jpg", testutils::readFile(cheetah)));
    std::filesystem::create_directory_symlink(elsewhere.path(),
                                              temp.path() + "/results/thumbnails");
    auto cache = std::make_shared<const ThumbnailCache>(temp.path() + "/results/thumbnails",
                                                        repository, true);
    IndividualsView view(repository, nullptr, cache);
    view.waitForThumbnails();
    QVERIFY(view.thumbnailsKept() == 1);
    QVERIFY(filesUnder(elsewhere.path()).empty());
}

// The view only asks: a photograph dropped on another individual asks for its move, an
// individual dropped on another for their merge, a drop on itself for nothing; the repository is
// left as it is. With corrections off (a read-only project) nothing can be dragged.
void TestIndividualsView::dropsAskForCorrectionsAndChangeNothing()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    for (const char* folder : {"Kibo", "Orca"})
        std::filesystem::create_directories(repository + folder);
    QVERIFY(writeDated(repository + "Kibo/IMG_7.jpg", "2011:06:05 10:22:31"));
    QVERIFY(writeDated(repository + "Orca/IMG_8.jpg", "2011:06:06 10:22:31"));
    std::vector<std::string> before = filesUnder(repository);
    std::sort(before.begin(), before.end());

    IndividualsView view(repository);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.waitForCatalogue();
    QListWidget* individuals = view.individualsList();
    view.openIndividual(0);
    QCOMPARE(view.shownIndividual(), QString("Kibo"));
    QSignalSpy moves(&view, &IndividualsView::moveRequested);
    QSignalSpy merges(&view, &IndividualsView::mergeRequested);

    const auto drop = [&](QListWidget* source, int row, int onto) {
        std::unique_ptr<QMimeData> data(
            source->model()->mimeData({source->model()->index(row, 0)}));
        if (!data)
            return false;
        // The events a drag sends to the list under the mouse.
        const QPointF at = individuals->visualItemRect(individuals->item(onto)).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(individuals->viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(individuals->viewport(), &move);
        QDropEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(individuals->viewport(), &event);
        QCoreApplication::processEvents();
        return event.isAccepted();
    };
    QVERIFY(drop(view.photographsList(), 0, 1));
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.at(0), QVariantList({"Kibo", "IMG_7", "Orca"}));
    QVERIFY(!drop(view.photographsList(), 0, 0));
    QVERIFY(drop(individuals, 1, 0));
    QCOMPARE(merges.size(), 1);
    QCOMPARE(merges.at(0), QVariantList({"Orca", "Kibo"}));
    QVERIFY(!drop(individuals, 0, 0));
    QCOMPARE(moves.size() + merges.size(), 2);

    view.setCorrectionsEnabled(false);
    QVERIFY(!drop(individuals, 1, 0));
    QVERIFY(!drop(view.photographsList(), 0, 1));
    QVERIFY(!view.trashButton()->isEnabled());
    QCOMPARE(moves.size() + merges.size(), 2);
    std::vector<std::string> after = filesUnder(repository);
    std::sort(after.begin(), after.end());
    QCOMPARE(after, before);
}

// Each individual says the flanks its photographs' sighting details give, and each photograph its
// own; an individual without details says nothing of them.
void TestIndividualsView::flanksOfEachIndividualShown()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    for (const char* folder : {"Kibo", "Tau", "Zuri"})
        std::filesystem::create_directories(repository + folder);
    for (const char* photo : {"Kibo/a.jpg", "Kibo/b.jpg", "Tau/c.jpg", "Zuri/d.jpg"})
        QVERIFY(testutils::writeFile(repository + photo, testutils::tinyJpeg()));
    SightingFile::Sighting left;
    left.side = SightingFile::Side::Left;
    SightingFile::Sighting right;
    right.side = SightingFile::Side::Right;
    right.site = "Camp-2";
    right.quality = 3;
    right.observer = "Ana";
    QVERIFY(SightingFile::write(SightingFile::pathFor(repository + "Kibo/", "a"), left));
    QVERIFY(SightingFile::write(SightingFile::pathFor(repository + "Kibo/", "b"), right));
    QVERIFY(SightingFile::write(SightingFile::pathFor(repository + "Tau/", "c"), right));

    IndividualsView view(repository);
    view.waitForCatalogue();
    QListWidget* list = view.individualsList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QString("Kibo\n2 photographs\nboth flanks"));
    QCOMPARE(list->item(1)->text(), QString("Tau\n1 photograph\nright flank"));
    QCOMPARE(list->item(2)->text(), QString("Zuri\n1 photograph"));
    view.openIndividual(0);
    QCOMPARE(view.photographsList()->item(0)->text(), QString("a.jpg\nno date\nleft flank"));
    QCOMPARE(view.photographsList()->item(1)->text(),
             QString("b.jpg\nno date\nright flank \u00b7 Camp-2 \u00b7 quality 3 \u00b7 by Ana"));
}

QTEST_MAIN(TestIndividualsView)
#include "tst_individualsview.moc"
