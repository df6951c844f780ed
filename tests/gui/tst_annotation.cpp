#include <memory>
#include <string>

#include <QDir>
#include <QGraphicsSceneMouseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "storage/MetadataTemplate.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/ImageViewer.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/PointsPainter.h"
#include "viewers/SubQGraphicsScene.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/TreeViewer.h"

using testutils::answerNextModal;
using testutils::ModalAnswer;

namespace {

const std::string cheetah = PHOTOS_DIR "/cheetah.jpg";
const std::string tiger = PHOTOS_DIR "/tiger.jpg";

class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString& path) : saved_(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

StringList listOf(std::initializer_list<const char*> items)
{
    StringList list;
    for (const char* item : items)
        list.append(item);
    return list;
}

// What an information or question box showed, and the answer given to it.
struct BoxSeen
{
    QString title, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    bool hasDefault = false;
};

std::shared_ptr<ModalAnswer> answerBox(BoxSeen& seen, QMessageBox::StandardButton answer)
{
    auto outcome = std::make_shared<ModalAnswer>();
    answerNextModal(
        [&seen, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.parent = box->parentWidget();
            seen.hasDefault = box->defaultButton() != nullptr;
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        },
        outcome);
    return outcome;
}

void release(SubQGraphicsView* view, QPointF pos, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(pos);
    event.setButton(button);
    testutils::StreamCapture out;
    QApplication::sendEvent(view->getScene(), &event);
}

} // namespace

class TestAnnotation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void spotConstruction();
    void templateConstruction();
    void missingIcon();
    void destructionFreesContainer();
    void containerGoneFirst();
    void spotOpen();
    void spotOpenNamesWithoutSlashOrDot();
    void openMissingImageKeepsView();
    void templateOpen();
    void fingerPrintCounts();
    void templatePoints();
    void capturesList_data();
    void capturesList();
    void clicksBecomeInsertAndDelete_data();
    void clicksBecomeInsertAndDelete();
    void zoomCommands_data();
    void zoomCommands();
    void zoomBoxAndWheel_data();
    void zoomBoxAndWheel();
    void informationBoxes_data();
    void informationBoxes();
    void deleteCapturesAsks_data();
    void deleteCapturesAsks();
    void createMetaInfo();

private:
    struct Views
    {
        std::unique_ptr<ImageViewer> spot;
        std::unique_ptr<ImageViewerITM> templ;
        SubQGraphicsView* view() const { return spot ? spot->view.data() : templ->view.data(); }
        CaptureInfoPanel* panel() const { return spot ? spot->panel.get() : templ->panel.get(); }
        QObject* object() const
        {
            return spot ? static_cast<QObject*>(spot.get()) : static_cast<QObject*>(templ.get());
        }
    };
    Views make(const QString& kind)
    {
        Views v;
        if (kind == "spot")
            v.spot = std::make_unique<ImageViewer>(container.get(), "Lagoon");
        else
            v.templ = std::make_unique<ImageViewerITM>(container.get(), "Lagoon");
        return v;
    }
    static void load(SubQGraphicsView* view, const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        view->loadImage(&file, view->getPainterKind());
    }
    void writeIcons(const QStringList& names)
    {
        QDir().mkpath(QString::fromStdString(folder->file("icons")));
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(Qt::darkRed);
        for (const QString& name : names)
            QVERIFY(icon.save(QString::fromStdString(folder->file("icons/")) + name));
    }
    QString dir() const { return QString::fromStdString(folder->path()) + "/"; }

    std::unique_ptr<testutils::TempFolder> folder;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<QWidget> container;
};

void TestAnnotation::init()
{
    folder = std::make_unique<testutils::TempFolder>();
    QVERIFY(folder->isValid());
    writeIcons({"delete_captures.png"});
    cwd = std::make_unique<WorkingDirectory>(dir());
    container = std::make_unique<QWidget>();
    container->resize(1200, 800);
}

void TestAnnotation::cleanup()
{
    container.reset();
    cwd.reset();
    folder.reset();
}

void TestAnnotation::spotConstruction()
{
    ImageViewer viewer(container.get(), "Lagoon");
    QVERIFY(!viewer.parent());
    QVERIFY(!viewer.isVisible());
    QCOMPARE(viewer.projectName, std::string("Lagoon"));
    QCOMPARE(viewer.metadataFileName, QString("metadata.xml"));

    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(viewer.view.data()));
    QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget*>(viewer.tabs.data()));
    QCOMPARE(viewer.view->getPainterKind(), -1);

    QTabWidget* tabs = viewer.tabs;
    QCOMPARE(tabs->minimumWidth(), 206);
    QCOMPARE(tabs->maximumWidth(), 206);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("General Info"));
    QCOMPARE(tabs->tabText(1), QString("Features"));
    QCOMPARE(tabs->widget(1), static_cast<QWidget*>(viewer.treeViewer.data()));

    CaptureInfoPanel* panel = viewer.panel.get();
    QCOMPARE(tabs->widget(0), panel->infoPanel);
    QCOMPARE(panel->infoPanel->minimumWidth(), 200);
    QCOMPARE(panel->infoPanel->maximumWidth(), 200);
    QCOMPARE(panel->infoPanel->layout()->objectName(), QString("verticalLayout"));
    QCOMPARE(panel->infoPanel->layout()->contentsMargins(), QMargins(3, 3, 3, 3));

    QCOMPARE(panel->projectBox->title(), QString("Project Information"));
    QCOMPARE(panel->projectNameLabel->text(), QString("<b>Project name:</b> Lagoon"));
    QCOMPARE(panel->methodLabel->text(), QString("<b>Analyzed with:</b> V3A"));
    QCOMPARE(panel->imageBox->title(), QString("Image Information"));
    QVERIFY(panel->nameLabel->text().isEmpty());
    QVERIFY(panel->dateLabel->text().isEmpty());
    QCOMPARE(panel->fingerPrintBox->title(), QString("Finger Print Information"));
    QCOMPARE(panel->fingerPrintBox->findChildren<QLabel*>().size(), 2);
    QVERIFY(panel->referencesLabel->text().isEmpty());
    QVERIFY(panel->pointsLabel->text().isEmpty());
    QCOMPARE(panel->capturesLabel->text(), QString("Captures folder:"));
    QCOMPARE(panel->capturesList->minimumSize(), QSize(100, 300));
    QCOMPARE(panel->capturesList->maximumSize(), QSize(190, 300));
    QVERIFY(panel->deleteCapturesButton->isFlat());
    QVERIFY(panel->deleteCapturesButton->text().isEmpty());
    QVERIFY(panel->deleteCapturesButton->isEnabled());
    QCOMPARE(panel->deleteCapturesButton->iconSize(), QSize(32, 32));

    // Top to bottom: three groups, the captures label, list and button, then a spacer.
    auto* column = panel->infoPanel->layout();
    QCOMPARE(column->count(), 7);
    QCOMPARE(column->itemAt(0)->widget(), static_cast<QWidget*>(panel->projectBox));
    QCOMPARE(column->itemAt(5)->widget(), static_cast<QWidget*>(panel->deleteCapturesButton));
    QSpacerItem* spacer = column->itemAt(6)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TestAnnotation::templateConstruction()
{
    ImageViewerITM viewer(container.get(), "Lagoon");
    QVERIFY(!viewer.parent());
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 2);
    CaptureInfoPanel* panel = viewer.panel.get();
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(viewer.view.data()));
    QCOMPARE(layout->itemAt(1)->widget(), panel->infoPanel);
    QCOMPARE(panel->infoPanel->parentWidget(), container.get());
    QVERIFY(!panel->infoPanel->isHidden());
    QVERIFY(container->findChildren<QTabWidget*>().isEmpty());
    QVERIFY(container->findChildren<TreeViewer*>().isEmpty());

    QCOMPARE(panel->methodLabel->text(), QString("<b>Analyzed with:</b> ITM"));
    QVERIFY(!panel->pointsLabel);
    QCOMPARE(panel->fingerPrintBox->findChildren<QLabel*>(),
             QList<QLabel*>{panel->referencesLabel});
    QCOMPARE(panel->infoPanel->minimumWidth(), 200);
    QCOMPARE(panel->infoPanel->layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    QCOMPARE(panel->capturesList->maximumSize(), QSize(190, 300));
    QCOMPARE(panel->deleteCapturesButton->iconSize(), QSize(32, 32));
}

void TestAnnotation::missingIcon()
{
    QVERIFY(QFile::remove(dir() + "icons/delete_captures.png"));
    ImageViewer viewer(container.get(), "Lagoon");
    QPushButton* button = viewer.panel->deleteCapturesButton;
    QCOMPARE(button->iconSize(), QSize(0, 0));
    QSignalSpy deleted(&viewer, &ImageViewer::clickedDeleteCaptures);
    BoxSeen seen;
    auto outcome = answerBox(seen, QMessageBox::Yes);
    button->click();
    QVERIFY(outcome->seen);
    QCOMPARE(deleted.count(), 1);
}

void TestAnnotation::destructionFreesContainer()
{
    for (const QString kind : {"spot", "template", "spot"}) {
        Views v = make(kind);
        QVERIFY(container->layout());
        v = Views();
        QVERIFY2(!container->layout(), qPrintable(kind));
        QVERIFY2(container->findChildren<QWidget*>().isEmpty(), qPrintable(kind));
    }
    // The next window builds into the same container.
    ImageViewerITM viewer(container.get(), "Lagoon");
    QCOMPARE(container->layout()->count(), 2);
}

void TestAnnotation::containerGoneFirst()
{
    auto spot = std::make_unique<ImageViewer>(container.get(), "Lagoon");
    container.reset();
    spot.reset();
    container = std::make_unique<QWidget>();
    auto templ = std::make_unique<ImageViewerITM>(container.get(), "Lagoon");
    container.reset();
    templ.reset();
}

void TestAnnotation::spotOpen()
{
    QVERIFY(QDir().mkpath(dir() + "capturas"));
    QVERIFY(testutils::writeFile(folder->file("metadata.xml"), metadataTemplate));
    testutils::ExifJpegOptions exif;
    exif.date = "2012:07:15 08:09:10";
    const std::string image = folder->file("capturas/cap7.jpg");
    QVERIFY(
        testutils::writeFile(image, testutils::makeExifJpeg(exif, testutils::readFile(cheetah))));
    QVERIFY(testutils::writeFile(folder->file("capturas/cap7.xml"),
                                 "<?xml version='1.0' encoding='utf-8'?>\n<Features_cap7>\n"
                                 " <Sex>Male</Sex>\n</Features_cap7>\n"));

    ImageViewer viewer(container.get(), "Lagoon");
    QSignalSpy factors(&viewer, &ImageViewer::scaleFactorChanged);
    viewer.view->setFactor(2.0f);
    testutils::StreamCapture out;
    viewer.open(QString::fromStdString(image), dir());
    const std::string output = out.text();

    CaptureInfoPanel* panel = viewer.panel.get();
    QCOMPARE(panel->nameLabel->text(), QString("<b>Name:</b> cap7.jpg"));
    QCOMPARE(panel->dateLabel->text(), QString("<b>Date:</b> 2012:07:15 08:09:10"));
    QVERIFY2(output.find("TreeViewer::openXML(" + folder->file("metadata.xml") + ")") !=
                 std::string::npos,
             output.c_str());
    QStandardItemModel* model = viewer.treeViewer->getModel();
    QVERIFY(model);
    QCOMPARE(model->item(0)->child(0)->text(), QString("Male"));
    QCOMPARE(model->item(0)->child(0)->checkState(), Qt::Checked);
    QCOMPARE(model->item(0)->child(2)->checkState(), Qt::Unchecked);
    QCOMPARE(viewer.view->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
    QVERIFY(viewer.view->getFingerPrintPainter());
    QCOMPARE(viewer.view->getFingerPrintPainter()->fingerPrint(), nullptr);
    QCOMPARE(viewer.view->getFactor(), 1.0f);
    QCOMPARE(factors.count(), 1);
    QCOMPARE(factors.at(0).at(0).toDouble(), 1.0);
}

void TestAnnotation::spotOpenNamesWithoutSlashOrDot()
{
    // A name without "/" is shown whole; without "." the features file is the name + ".xml".
    QVERIFY(testutils::writeFile(folder->file("metadata.xml"), metadataTemplate));
    QVERIFY(testutils::writeFile(folder->file("cap7"), testutils::readFile(cheetah)));
    QVERIFY(testutils::writeFile(folder->file("cap7.xml"),
                                 "<Features_cap7><Sex>Female</Sex></Features_cap7>"));
    ImageViewer viewer(container.get(), "Lagoon");
    testutils::StreamCapture out;
    viewer.open("cap7", dir());
    out.text();
    QCOMPARE(viewer.panel->nameLabel->text(), QString("<b>Name:</b> cap7"));
    QCOMPARE(viewer.panel->dateLabel->text(), QString("<b>Date:</b> "));
    QCOMPARE(viewer.treeViewer->getModel()->item(0)->child(1)->checkState(), Qt::Checked);
    QCOMPARE(viewer.view->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
}

void TestAnnotation::openMissingImageKeepsView()
{
    for (const QString kind : {"spot", "template"}) {
        Views v = make(kind);
        SubQGraphicsScene* scene = nullptr;
        {
            testutils::StreamCapture out;
            testutils::StreamCapture err(STDERR_FILENO);
            if (v.spot)
                v.spot->open(QString::fromStdString(cheetah), dir());
            else
                v.templ->open(QString::fromStdString(cheetah));
            scene = v.view()->getScene();
            if (v.spot)
                v.spot->open(dir() + "gone/lost.jpg", dir());
            else
                v.templ->open(dir() + "gone/lost.jpg");
        }
        QCOMPARE(v.panel()->nameLabel->text(), QString("<b>Name:</b> lost.jpg"));
        QCOMPARE(v.panel()->dateLabel->text(), QString("<b>Date:</b> "));
        QCOMPARE(v.view()->getScene(), scene);
        QCOMPARE(v.view()->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
    }
}

void TestAnnotation::templateOpen()
{
    testutils::ExifJpegOptions exif;
    const std::string image = folder->file("t.jpg");
    QVERIFY(testutils::writeFile(image, testutils::makeExifJpeg(exif, testutils::readFile(tiger))));
    ImageViewerITM viewer(container.get(), "Lagoon");
    QSignalSpy factors(&viewer, &ImageViewerITM::scaleFactorChanged);
    testutils::StreamCapture out;
    viewer.open(QString::fromStdString(image));
    const std::string output = out.text();
    QCOMPARE(viewer.panel->nameLabel->text(), QString("<b>Name:</b> t.jpg"));
    QCOMPARE(viewer.panel->dateLabel->text(), QString("<b>Date:</b> 2011:06:05 10:22:31"));
    QVERIFY(viewer.view->getPointsPainter());
    QCOMPARE(viewer.view->getPointsPainter()->firstPoint(), QPoint(0, 0));
    QCOMPARE(factors.count(), 1);
    QVERIFY2(output.find("TreeViewer") == std::string::npos, "no feature files read");
}

void TestAnnotation::fingerPrintCounts()
{
    ImageViewer viewer(container.get(), "Lagoon");
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(cheetah), dir());
    }
    FingerPrint fp;
    QVERIFY(fp.setRef1(100, 100));
    QVERIFY(fp.setRef3(200, 400));
    for (int i = 0; i < 12; ++i)
        QVERIFY(fp.insertPoint(120 + 10 * i, 200));
    viewer.getFPPoints(&fp);
    QCOMPARE(viewer.panel->referencesLabel->text(), QString("<b>Number of References: </b>2"));
    QCOMPARE(viewer.panel->pointsLabel->text(), QString("<b>Number of points: </b>12"));
    QCOMPARE(viewer.view->getFingerPrintPainter()->fingerPrint(), &fp);

    FingerPrint empty;
    viewer.getFPPoints(&empty);
    QCOMPARE(viewer.panel->referencesLabel->text(), QString("<b>Number of References: </b>0"));
    QCOMPARE(viewer.panel->pointsLabel->text(), QString("<b>Number of points: </b>0"));
}

void TestAnnotation::templatePoints()
{
    ImageViewerITM viewer(container.get(), "Lagoon");
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(tiger));
    }
    viewer.setPoints(CvPoint{-1, -1}, CvPoint{120, 40});
    QCOMPARE(viewer.panel->referencesLabel->text(), QString("<b>Number of References: </b>1"));
    QCOMPARE(viewer.view->getPointsPainter()->firstPoint(), QPoint(-1, -1));
    QCOMPARE(viewer.view->getPointsPainter()->secondPoint(), QPoint(120, 40));
    viewer.setPoints(CvPoint{30, 20}, CvPoint{120, 40});
    QCOMPARE(viewer.panel->referencesLabel->text(), QString("<b>Number of References: </b>2"));
    viewer.setPoints(CvPoint{0, 5}, CvPoint{-1, -1});
    QCOMPARE(viewer.panel->referencesLabel->text(), QString("<b>Number of References: </b>0"));
}

void TestAnnotation::capturesList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("rows");

    for (const QString kind : {"spot", "template"}) {
        QTest::addRow("%s: empty", qPrintable(kind))
            << kind << QStringList() << "0 images in Capture Folder" << QStringList();
        QTest::addRow("%s: names", qPrintable(kind))
            << kind
            << QStringList{"D:/x/capturas/a.b.fgp", "D:/x/capturas/c7.jpg", "plain", "/x.y/z"}
            << "4 images in Capture Folder" << QStringList{"a.b", "c7", "plain", "z"};
    }
}

void TestAnnotation::capturesList()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, files);
    QFETCH(QString, label);
    QFETCH(QStringList, rows);

    Views v = make(kind);
    StringList list;
    for (const QString& file : files)
        list.append(file.toStdString());
    // A previous listing is replaced, not extended.
    const StringList before = listOf({"old/one.fgp", "old/two.fgp"});
    if (v.spot) {
        v.spot->updateCapturesFolderInfo(before);
        v.spot->updateCapturesFolderInfo(list);
    } else {
        v.templ->updateCapturesFolderInfo(before);
        v.templ->updateCapturesFolderInfo(list);
    }
    QCOMPARE(v.panel()->capturesLabel->text(), label);
    QStringList shown;
    for (int i = 0; i < v.panel()->capturesList->count(); ++i)
        shown << v.panel()->capturesList->item(i)->text();
    QCOMPARE(shown, rows);
}

void TestAnnotation::clicksBecomeInsertAndDelete_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("spot") << "spot";
    QTest::newRow("template") << "template";
}

void TestAnnotation::clicksBecomeInsertAndDelete()
{
    QFETCH(QString, kind);
    Views v = make(kind);
    load(v.view(), cheetah);
    QSignalSpy inserted(v.object(), SIGNAL(insertPointAt(int, int)));
    QSignalSpy deleted(v.object(), SIGNAL(deletePointAt(int, int)));

    release(v.view(), QPointF(40.7, 30.2), Qt::LeftButton);
    release(v.view(), QPointF(50, 60), Qt::RightButton);
    release(v.view(), QPointF(0, 60), Qt::LeftButton);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0), (QList<QVariant>{40, 30}));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0), (QList<QVariant>{50, 60}));
}

void TestAnnotation::zoomCommands_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("in");
    QTest::addColumn<float>("factor");
    QTest::addColumn<double>("asked");

    for (const QString kind : {"spot", "template"}) {
        QTest::addRow("%s: in at 1.0", qPrintable(kind)) << kind << true << 1.0f << 1.25;
        QTest::addRow("%s: in at 2.75", qPrintable(kind)) << kind << true << 2.75f << 3.0;
        QTest::addRow("%s: in at 3.0", qPrintable(kind)) << kind << true << 3.0f << -1.0;
        QTest::addRow("%s: in at 2.8 (typed)", qPrintable(kind)) << kind << true << 2.8f << -1.0;
        QTest::addRow("%s: out at 0.5", qPrintable(kind)) << kind << false << 0.5f << 0.25;
        QTest::addRow("%s: out at 0.25", qPrintable(kind)) << kind << false << 0.25f << -1.0;
        QTest::addRow("%s: out at 0.4 (typed)", qPrintable(kind)) << kind << false << 0.4f << -1.0;
    }
}

// The commands only ask for a factor; the view is scaled when the zoom box answers.
void TestAnnotation::zoomCommands()
{
    QFETCH(QString, kind);
    QFETCH(bool, in);
    QFETCH(float, factor);
    QFETCH(double, asked);

    Views v = make(kind);
    load(v.view(), cheetah);
    v.view()->setFactor(factor);
    QSignalSpy changed(v.object(), SIGNAL(scaleFactorChanged(double)));
    QMetaObject::invokeMethod(v.object(), in ? "zoomIn" : "zoomOut");
    if (asked < 0) {
        QCOMPARE(changed.count(), 0);
    } else {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toDouble(), asked);
    }
    QCOMPARE(v.view()->getFactor(), factor);
}

void TestAnnotation::zoomBoxAndWheel_data()
{
    clicksBecomeInsertAndDelete_data();
}

void TestAnnotation::zoomBoxAndWheel()
{
    QFETCH(QString, kind);
    Views v = make(kind);
    load(v.view(), cheetah);
    QSignalSpy changed(v.object(), SIGNAL(scaleFactorChanged(double)));
    QSignalSpy viewFactor(v.view(), &SubQGraphicsView::scaleFactor);

    QMetaObject::invokeMethod(v.object(), "setScaleFactor", Q_ARG(int, 150));
    QCOMPARE(v.view()->getFactor(), 1.5f);
    QMetaObject::invokeMethod(v.object(), "setScaleFactor", Q_ARG(int, 37));
    QCOMPARE(v.view()->getFactor(), 0.37f);
    QCOMPARE(viewFactor.count(), 0);
    QCOMPARE(changed.count(), 0);

    // What the view reports (wheel, load) goes out as scaleFactorChanged.
    emit v.view()->scaleFactor(0.75);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toDouble(), 0.75);
}

void TestAnnotation::informationBoxes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    for (const QString kind : {"spot", "template"}) {
        QTest::addRow("%s: points", qPrintable(kind))
            << kind << "slotNotEnoughPoints"
            << "Not enough points"
            << "<p>Not enough points.</p> <p>Please check it</p>";
        QTest::addRow("%s: references", qPrintable(kind))
            << kind << "slotNotEnoughReferences"
            << "Not enough references"
            << "<p>Not enough references.</p> <p>Please check it</p>";
        QTest::addRow("%s: batch", qPrintable(kind)) << kind << "showBatchFinished"
                                                     << "Batch finished"
                                                     << "The batch process is finished";
    }
}

void TestAnnotation::informationBoxes()
{
    QFETCH(QString, kind);
    QFETCH(QString, method);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Views v = make(kind);
    BoxSeen seen;
    auto outcome = answerBox(seen, QMessageBox::Ok);
    if (method == "showBatchFinished") {
        if (v.spot)
            v.spot->showBatchFinished();
        else
            v.templ->showBatchFinished();
    } else {
        QVERIFY(QMetaObject::invokeMethod(v.object(), qPrintable(method)));
    }
    QVERIFY2(outcome->seen, "no box");
    QVERIFY(!outcome->leftOpen);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(seen.parent, container.get());
}

void TestAnnotation::deleteCapturesAsks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("emitted");
    for (const QString kind : {"spot", "template"}) {
        QTest::newRow(qPrintable(kind + " Yes")) << kind << int(QMessageBox::Yes) << 1;
        QTest::newRow(qPrintable(kind + " No")) << kind << int(QMessageBox::No) << 0;
    }
}

// Both windows ask before the captures folder is emptied.
void TestAnnotation::deleteCapturesAsks()
{
    QFETCH(QString, kind);
    QFETCH(int, answer);
    QFETCH(int, emitted);

    Views v = make(kind);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    QSignalSpy deleted(v.object(), SIGNAL(clickedDeleteCaptures()));
    BoxSeen seen;
    auto outcome = answerBox(seen, QMessageBox::StandardButton(answer));
    QTest::mouseClick(v.panel()->deleteCapturesButton, Qt::LeftButton);
    QVERIFY2(outcome->seen, "no question");
    QVERIFY(!outcome->leftOpen);
    QCOMPARE(seen.title, QString("Delete captures folder"));
    QCOMPARE(seen.text, QString("You are going to delete captures folder.\nAre you sure?"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QStringList({"&Yes", "&No"}));
    QCOMPARE(deleted.count(), emitted);

    // Disabled when a search starts, and nothing enables it again here.
    if (v.spot) {
        v.spot->disableDeleteCaptures();
        QVERIFY(!v.panel()->deleteCapturesButton->isEnabled());
    }
}

void TestAnnotation::createMetaInfo()
{
    QVERIFY(testutils::writeFile(folder->file("metadata.xml"), metadataTemplate));
    ImageViewer viewer(container.get(), "Lagoon");
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(cheetah), dir());
    }
    viewer.treeViewer->getModel()->item(0)->child(1)->setCheckState(Qt::Checked);
    QVERIFY(QDir().mkpath(dir() + "capturas"));
    QMetaObject::invokeMethod(&viewer, "createMetaInfo", Q_ARG(QString, "cap7"),
                              Q_ARG(QString, dir() + "capturas/"));
    QCOMPARE(testutils::readFile(folder->file("capturas/cap7.xml")),
             std::string("<?xml version='1.0' encoding='utf-8'?>\n<Features_cap7>\n"
                         " <Sex>Female</Sex>\n</Features_cap7>\n"));
}

QTEST_MAIN(TestAnnotation)
#include "tst_annotation.moc"
