#include <algorithm>
#include <functional>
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
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "GuiTestUtils.h"
#include "SyntheticSpots.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "spot/V3a.h"
#include "spot/V3aGUIBridge.h"
#include "storage/MetadataTemplate.h"
#include "template/ITM.h"
#include "template/ITmGUIBridge.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/ImageViewer.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/MarkerDrawing.h"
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
    void openFitsPhotograph_data();
    void openFitsPhotograph();
    void spotGuidance_data();
    void spotGuidance();
    void spotUndoRestoresExactSample();
    void spotProposalsAcceptedRejectedAndUndone();
    void spotDeleteLastPoint();
    void spotEditsOutliveTheEnginesSample();
    void templateUndoRestoresExactSample();
    void templateGuidanceAndOutline();
    void templateOutlinePastTheEdge();
    void historyFollowsEditability_data();
    void historyFollowsEditability();

private:
    struct Views
    {
        std::unique_ptr<ImageViewer> spot;
        std::unique_ptr<ImageViewerITM> templ;
        SubQGraphicsView* view() const
        {
            return spot ? spot->photographView() : templ->photographView();
        }
        const CaptureInfoPanel* panel() const
        {
            return spot ? &spot->informationPanel() : &templ->informationPanel();
        }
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

    // A project of each method with its annotation window wired to its bridge as the project's
    // session wires them, the photograph "cap.jpg" (a copy of the cheetah) open.
    struct SpotRig
    {
        std::unique_ptr<QWidget> box = std::make_unique<QWidget>();
        std::unique_ptr<V3aGUIBridge> bridge;
        std::unique_ptr<ImageViewer> viewer;
    };
    struct TemplateRig
    {
        std::unique_ptr<QWidget> box = std::make_unique<QWidget>();
        std::unique_ptr<ITmGUIBridge> bridge;
        std::unique_ptr<ImageViewerITM> viewer;
    };
    std::string photoIn(const std::string& project, const std::string& source = cheetah)
    {
        QDir().mkpath(QString::fromStdString(folder->file(project)));
        const std::string path = folder->file(project + "/cap" + source.substr(source.rfind('.')));
        testutils::writeFile(path, testutils::readFile(source));
        return path;
    }
    std::unique_ptr<SpotRig> spotRig(const std::string& project,
                                     const std::string& source = cheetah)
    {
        auto rig = std::make_unique<SpotRig>();
        testutils::StreamCapture quiet;
        testutils::StreamCapture quietErr(STDERR_FILENO);
        const std::string photo = photoIn(project, source);
        rig->bridge = std::make_unique<V3aGUIBridge>(folder->file(project) + "/", "P", true);
        rig->viewer = std::make_unique<ImageViewer>(rig->box.get(), "P");
        V3aGUIBridge* bridge = rig->bridge.get();
        ImageViewer* viewer = rig->viewer.get();
        connect(viewer, &ImageViewer::insertPointAt, bridge, &V3aGUIBridge::slotInsertPoint);
        connect(viewer, &ImageViewer::deletePointAt, bridge, &V3aGUIBridge::slotDeletePoint);
        connect(viewer, &ImageViewer::restorePoints, bridge, &V3aGUIBridge::slotRestorePoints);
        connect(viewer, &ImageViewer::spotsWanted, bridge, &V3aGUIBridge::slotProposeSpots);
        connect(bridge, &V3aGUIBridge::spotsProposed, viewer, &ImageViewer::showFoundSpots);
        connect(bridge, &V3aGUIBridge::fpPoints, viewer, &ImageViewer::getFPPoints);
        connect(bridge, &V3aGUIBridge::nextImage, viewer, &ImageViewer::open);
        // As a batch does: the window shows the photograph, then the engine opens it.
        viewer->open(QString::fromStdString(photo), QString::fromStdString(folder->file(project)));
        bridge->SlotOpenFile(QString::fromStdString(photo));
        return rig;
    }
    std::unique_ptr<TemplateRig> templateRig(const std::string& project)
    {
        auto rig = std::make_unique<TemplateRig>();
        testutils::StreamCapture quiet;
        const std::string photo = photoIn(project);
        rig->bridge = std::make_unique<ITmGUIBridge>(folder->file(project) + "/", "P", true);
        rig->viewer = std::make_unique<ImageViewerITM>(rig->box.get(), "P");
        ITmGUIBridge* bridge = rig->bridge.get();
        ImageViewerITM* viewer = rig->viewer.get();
        connect(viewer, &ImageViewerITM::insertPointAt, bridge, &ITmGUIBridge::slotInsertPoint);
        connect(viewer, &ImageViewerITM::deletePointAt, bridge, &ITmGUIBridge::slotDeletePoint);
        connect(viewer, &ImageViewerITM::restoreReferences, bridge,
                &ITmGUIBridge::slotRestoreReferences);
        connect(bridge, &ITmGUIBridge::fpPoints, viewer, &ImageViewerITM::setPoints);
        viewer->open(QString::fromStdString(photo));
        bridge->SlotOpenFile(QString::fromStdString(photo));
        return rig;
    }
    // A left click adds a point, a right click deletes the one near it.
    static void click(SubQGraphicsView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        testutils::StreamCapture quiet;
        release(view, QPointF(at), button);
    }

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
    // The project's name shows in the panel (below); the features come from the project's
    // "metadata.xml" (spotOpen).

    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(viewer.photographView()));
    auto* tabs = container->findChild<QTabWidget*>();
    QVERIFY(tabs);
    QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget*>(tabs));
    QCOMPARE(viewer.photographView()->getPainterKind(), -1);

    QCOMPARE(tabs->minimumWidth(), 206);
    QCOMPARE(tabs->maximumWidth(), 206);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("General Info"));
    QCOMPARE(tabs->tabText(1), QString("Features"));
    QCOMPARE(tabs->widget(1), static_cast<QWidget*>(container->findChild<TreeViewer*>()));

    const CaptureInfoPanel* panel = &viewer.informationPanel();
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
    const CaptureInfoPanel* panel = &viewer.informationPanel();
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(viewer.photographView()));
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
    QPushButton* button = viewer.informationPanel().deleteCapturesButton;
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
    viewer.photographView()->setFactor(2.0f);
    testutils::StreamCapture out;
    viewer.open(QString::fromStdString(image), dir());
    const std::string output = out.text();

    const CaptureInfoPanel* panel = &viewer.informationPanel();
    QCOMPARE(panel->nameLabel->text(), QString("<b>Name:</b> cap7.jpg"));
    QCOMPARE(panel->dateLabel->text(), QString("<b>Date:</b> 2012:07:15 08:09:10"));
    QVERIFY2(output.find("TreeViewer::openXML(" + folder->file("metadata.xml") + ")") !=
                 std::string::npos,
             output.c_str());
    QStandardItemModel* model = container->findChild<TreeViewer*>()->getModel();
    QVERIFY(model);
    QCOMPARE(model->item(0)->child(0)->text(), QString("Male"));
    QCOMPARE(model->item(0)->child(0)->checkState(), Qt::Checked);
    QCOMPARE(model->item(0)->child(2)->checkState(), Qt::Unchecked);
    QCOMPARE(viewer.photographView()->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
    QVERIFY(viewer.photographView()->getFingerPrintPainter());
    QCOMPARE(viewer.photographView()->getFingerPrintPainter()->fingerPrint(), nullptr);
    // Shown at 1.0, then fitted to the window.
    QCOMPARE(factors.count(), 2);
    QCOMPARE(factors.at(0).at(0).toDouble(), 1.0);
    QCOMPARE(factors.at(1).at(0).toDouble(), double(viewer.photographView()->getFactor()));
    QVERIFY(viewer.photographView()->isFitted());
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
    QCOMPARE(viewer.informationPanel().nameLabel->text(), QString("<b>Name:</b> cap7"));
    QCOMPARE(viewer.informationPanel().dateLabel->text(), QString("<b>Date:</b> "));
    QCOMPARE(container->findChild<TreeViewer*>()->getModel()->item(0)->child(1)->checkState(),
             Qt::Checked);
    QCOMPARE(viewer.photographView()->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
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
    QCOMPARE(viewer.informationPanel().nameLabel->text(), QString("<b>Name:</b> t.jpg"));
    QCOMPARE(viewer.informationPanel().dateLabel->text(),
             QString("<b>Date:</b> 2011:06:05 10:22:31"));
    QVERIFY(viewer.photographView()->getPointsPainter());
    QCOMPARE(viewer.photographView()->getPointsPainter()->firstPoint(), QPoint(0, 0));
    QCOMPARE(factors.count(), 2);
    QVERIFY(viewer.photographView()->isFitted());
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
    QCOMPARE(viewer.informationPanel().referencesLabel->text(),
             QString("<b>Number of References: </b>2"));
    QCOMPARE(viewer.informationPanel().pointsLabel->text(), QString("<b>Number of points: </b>12"));
    QCOMPARE(testutils::pointsOf(viewer.photographView()->getFingerPrintPainter()->fingerPrint()),
             testutils::pointsOf(&fp));

    FingerPrint empty;
    viewer.getFPPoints(&empty);
    QCOMPARE(viewer.informationPanel().referencesLabel->text(),
             QString("<b>Number of References: </b>0"));
    QCOMPARE(viewer.informationPanel().pointsLabel->text(), QString("<b>Number of points: </b>0"));
}

void TestAnnotation::templatePoints()
{
    ImageViewerITM viewer(container.get(), "Lagoon");
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(tiger));
    }
    viewer.setPoints(CvPoint{-1, -1}, CvPoint{120, 40});
    QCOMPARE(viewer.informationPanel().referencesLabel->text(),
             QString("<b>Number of References: </b>1"));
    QCOMPARE(viewer.photographView()->getPointsPainter()->firstPoint(), QPoint(-1, -1));
    QCOMPARE(viewer.photographView()->getPointsPainter()->secondPoint(), QPoint(120, 40));
    viewer.setPoints(CvPoint{30, 20}, CvPoint{120, 40});
    QCOMPARE(viewer.informationPanel().referencesLabel->text(),
             QString("<b>Number of References: </b>2"));
    viewer.setPoints(CvPoint{0, 5}, CvPoint{-1, -1});
    QCOMPARE(viewer.informationPanel().referencesLabel->text(),
             QString("<b>Number of References: </b>0"));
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
        QTest::addRow("%s: in at 6.0", qPrintable(kind)) << kind << true << 6.0f << 8.0;
        QTest::addRow("%s: in at 8.0", qPrintable(kind)) << kind << true << 8.0f << -1.0;
        QTest::addRow("%s: in at 2.8 (typed)", qPrintable(kind)) << kind << true << 2.8f << 3.0;
        QTest::addRow("%s: out at 0.1", qPrintable(kind)) << kind << false << 0.1f << 0.05;
        QTest::addRow("%s: out at 0.05", qPrintable(kind)) << kind << false << 0.05f << -1.0;
        QTest::addRow("%s: out at 0.4 (typed)", qPrintable(kind))
            << kind << false << 0.4f << double(0.33f);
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
        QCOMPARE(changed.at(0).at(0).toDouble(), double(float(asked)));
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
    container->findChild<TreeViewer*>()->getModel()->item(0)->child(1)->setCheckState(Qt::Checked);
    QVERIFY(QDir().mkpath(dir() + "capturas"));
    // The window hands the values on; the bridge's side writes them.
    QSignalSpy chosen(&viewer, &ImageViewer::featuresChosen);
    QMetaObject::invokeMethod(&viewer, "createMetaInfo", Q_ARG(QString, "cap7"),
                              Q_ARG(QString, dir() + "capturas/"));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QString("cap7"));
    QCOMPARE(chosen.at(0).at(1).toString(), dir() + "capturas/");
    const auto values = chosen.at(0).at(2).value<FeaturesFile::Values>();
    QVERIFY(values == FeaturesFile::Values({{"Sex", "Female"}}));
    QVERIFY(!QFile::exists(QString::fromStdString(folder->file("capturas/cap7.xml"))));

    V3aGUIBridge bridge(folder->path() + "/", "Lagoon", true);
    bridge.slotSaveFeatures("cap7", dir() + "capturas/", values);
    QCOMPARE(testutils::readFile(folder->file("capturas/cap7.xml")),
             std::string("<?xml version='1.0' encoding='utf-8'?>\n<Features_cap7>\n"
                         " <Sex>Female</Sex>\n</Features_cap7>\n"));
}

void TestAnnotation::openFitsPhotograph_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("photo");
    QTest::newRow("spot, 24 MP") << "spot" << QSize(6000, 4000);
    QTest::newRow("spot, 290 px") << "spot" << QSize(290, 220);
    QTest::newRow("template, 24 MP") << "template" << QSize(6000, 4000);
    QTest::newRow("template, 290 px") << "template" << QSize(290, 220);
}

// Opened before the window has its final size: the photograph is fitted again once it has, and
// the main window's zoom box (whole percentages from 25 to 300 %) answering each report does not
// pull it off.
void TestAnnotation::openFitsPhotograph()
{
    QFETCH(QString, kind);
    QFETCH(QSize, photo);

    const QString path = dir() + "plain.png";
    QImage image(photo, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(path));

    Views v = make(kind);
    auto zoomBox = [object = v.object()](double factor) {
        const int percent = std::clamp(static_cast<int>(factor * 100), 25, 300);
        QMetaObject::invokeMethod(object, "setScaleFactor", Q_ARG(int, percent));
    };
    if (v.spot)
        connect(v.spot.get(), &ImageViewer::scaleFactorChanged, this, zoomBox);
    else
        connect(v.templ.get(), &ImageViewerITM::scaleFactorChanged, this, zoomBox);
    {
        testutils::StreamCapture quiet;
        testutils::StreamCapture quietErr(STDERR_FILENO);
        if (v.spot)
            v.spot->open(path, dir());
        else
            v.templ->open(path);
    }
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    QCoreApplication::processEvents();

    SubQGraphicsView* view = v.view();
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    QVERIFY2(shown.contains(QRectF(QPointF(0, 0), QSizeF(photo))),
             qPrintable(QStringLiteral("factor %1").arg(view->getFactor())));
    QVERIFY(view->getFactor() >= SubQGraphicsView::MinFactor);
    QVERIFY(view->getFactor() <= SubQGraphicsView::MaxFactor);
    // Fills the view one way or the other.
    const double used = std::max(photo.width() * view->getFactor() / view->viewport()->width(),
                                 photo.height() * view->getFactor() / view->viewport()->height());
    QVERIFY2(used > 0.98, qPrintable(QString::number(used)));
    if (photo.width() > 5000)
        QVERIFY(view->getFactor() < 0.25f);
    else
        QVERIFY(view->getFactor() > 1.0f);

    // Ctrl+0: fitted again after the user zoomed.
    view->setFactor(2.0f);
    QMetaObject::invokeMethod(v.object(), "fitToWindow");
    QVERIFY(view->isFitted());
    QVERIFY(view->mapToScene(view->viewport()->rect())
                .boundingRect()
                .contains(QRectF(QPointF(0, 0), QSizeF(photo))));
}

void TestAnnotation::spotGuidance_data()
{
    QTest::addColumn<int>("references");
    QTest::addColumn<int>("spots");
    QTest::addColumn<QString>("guidance");

    QTest::newRow("no sample yet") << -1 << 0 << "Click the left reference";
    QTest::newRow("nothing marked") << 0 << 0 << "Click the left reference";
    QTest::newRow("left") << 1 << 0 << "Click the right reference";
    QTest::newRow("left and right") << 2 << 0 << "Click the bottom reference";
    QTest::newRow("references") << 3 << 0 << "Now at least 12 spots: 0 so far";
    QTest::newRow("7 spots") << 3 << 7 << "Now at least 12 spots: 7 so far";
    QTest::newRow("12 spots") << 3 << 12
                              << "12 spots: ready to save (more spots improve the match)";
    QTest::newRow("15 spots") << 3 << 15
                              << "15 spots: ready to save (more spots improve the match)";
}

void TestAnnotation::spotGuidance()
{
    QFETCH(int, references);
    QFETCH(int, spots);
    QFETCH(QString, guidance);

    ImageViewer viewer(container.get(), "Lagoon");
    QVERIFY(viewer.guidanceText().isEmpty());
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(cheetah), dir());
    }
    FingerPrint fp;
    const QList<QPoint> refs = {{100, 100}, {600, 110}, {350, 500}};
    for (int i = 0; i < references; ++i)
        QVERIFY(i == 0   ? fp.setRef1(refs[i].x(), refs[i].y())
                : i == 1 ? fp.setRef2(refs[i].x(), refs[i].y())
                         : fp.setRef3(refs[i].x(), refs[i].y()));
    for (int i = 0; i < spots; ++i)
        QVERIFY(fp.insertPoint(150 + 20 * i, 300));
    if (references >= 0)
        viewer.getFPPoints(&fp);
    QCOMPARE(viewer.guidanceText(), guidance);
    auto* label = container->findChild<QLabel*>("guidance");
    QVERIFY(label);
    QCOMPARE(label->text(), guidance);
    QVERIFY(!label->isHidden());
}

namespace {

const QList<QPoint> spotRefs = {{100, 100}, {600, 110}, {350, 500}};

QList<QPoint> spotSpots()
{
    QList<QPoint> spots;
    for (int i = 0; i < 14; ++i)
        spots << QPoint(150 + 25 * i, 200 + (i % 3) * 40);
    return spots;
}

std::string savedSample(V3aGUIBridge& bridge)
{
    // The first sample of an empty repository waits for the main window to name its
    // individual, so the save answers 0; the sample file is in the captures folder either way.
    testutils::StreamCapture quiet;
    bridge.slotSave();
    return testutils::readFile(bridge.getEngine()->getCapturesPath() + "cap.fgp");
}

} // namespace

// Mistakes put right by undo leave the sample file byte for byte as an annotation without them:
// a spot deleted from the middle comes back in its place, not at the end.
// Proposals on a generated photograph: they come once the references are set, a click on one
// rejects it, Enter (acceptProposals) makes the rest spots, and each step undoes as one.
void TestAnnotation::spotProposalsAcceptedRejectedAndUndone()
{
    syntheticspots::SceneSettings settings;
    settings.noise = 5.0;
    const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
    const std::string source = folder->file("scene.png");
    QVERIFY(cv::imwrite(source, scene.image));
    auto rig = spotRig("proposals", source);
    ImageViewer& viewer = *rig->viewer;
    const FingerPrint& fp = *rig->bridge->getEngine()->fp;
    const auto at = [](const Point2D& p) { return QPoint(int(p.x), int(p.y)); };

    click(viewer.photographView(), at(scene.left));
    click(viewer.photographView(), at(scene.right));
    viewer.proposeSpots(); // two references only: nothing
    QVERIFY(viewer.proposals().empty());
    click(viewer.photographView(), at(scene.bottom));
    click(viewer.photographView(),
          QPoint(int(scene.spots[0].x), int(scene.spots[0].y))); // one by hand
    viewer.proposeSpots();
    const std::size_t proposed = viewer.proposals().size();
    // The spot clicked already is not proposed again; the others are.
    QVERIFY2(proposed + 1 >= scene.spots.size() * 9 / 10 && proposed < scene.spots.size() + 3,
             qPrintable(QString::number(proposed)));
    QVERIFY(viewer.guidanceText().contains("click one to reject it"));

    const QPointF rejected = viewer.proposals()[3];
    click(viewer.photographView(), rejected.toPoint());
    QCOMPARE(viewer.proposals().size(), proposed - 1);
    QCOMPARE(fp.npoints, 1); // no spot was added by that click

    viewer.acceptProposals();
    QVERIFY(viewer.proposals().empty());
    QCOMPARE(fp.npoints, int(proposed));
    for (int k = 1; k < fp.npoints; ++k)
        QVERIFY(QPointF(fp.getOrig(k).x, fp.getOrig(k).y) != rejected);

    viewer.undo(); // the acceptance
    QCOMPARE(fp.npoints, 1);
    QCOMPARE(viewer.proposals().size(), proposed - 1);
    viewer.undo(); // the rejection
    QCOMPARE(viewer.proposals().size(), proposed);
    viewer.undo(); // the proposals themselves
    QVERIFY(viewer.proposals().empty());
    viewer.redo();
    viewer.redo();
    viewer.redo();
    QCOMPARE(fp.npoints, int(proposed));
    QVERIFY(viewer.proposals().empty());

    // Light spots on a darker coat are found once the window is told to look for them.
    settings.lightSpots = true;
    const syntheticspots::Scene light = syntheticspots::makeScene(settings);
    const std::string lightSource = folder->file("light.png");
    QVERIFY(cv::imwrite(lightSource, light.image));
    auto lightRig = spotRig("light", lightSource);
    for (const Point2D& ref : {light.left, light.right, light.bottom})
        click(lightRig->viewer->photographView(), at(ref));
    lightRig->viewer->proposeSpots();
    const std::size_t asDark = lightRig->viewer->proposals().size();
    lightRig->viewer->undo();
    lightRig->viewer->setProposalSettings(true, 0.10);
    lightRig->viewer->proposeSpots();
    QVERIFY(lightRig->viewer->proposals().size() >= light.spots.size() * 9 / 10);
    QVERIFY2(asDark < lightRig->viewer->proposals().size() / 2,
             qPrintable(QString::number(asDark)));
}

void TestAnnotation::spotUndoRestoresExactSample()
{
    const QList<QPoint> spots = spotSpots();

    auto plain = spotRig("plain");
    for (const QPoint& p : spotRefs + spots)
        click(plain->viewer->photographView(), p);
    const std::string expected = savedSample(*plain->bridge);
    QVERIFY(expected.size() > 100);

    auto rig = spotRig("mistakes");
    ImageViewer& viewer = *rig->viewer;
    SubQGraphicsView* view = viewer.photographView();
    const FingerPrint& fp = *rig->bridge->getEngine()->fp;
    QSignalSpy state(&viewer, &ImageViewer::undoStateChanged);
    QVERIFY(!viewer.canUndo());

    click(view, spotRefs[0]);
    QVERIFY(viewer.canUndo());
    QVERIFY(!state.isEmpty());
    click(view, QPoint(900, 700)); // a wrong right reference
    viewer.undo();
    QVERIFY(fp.isRef2Unset());
    QVERIFY(viewer.canRedo());
    click(view, spotRefs[1]);
    QVERIFY(!viewer.canRedo());
    click(view, spotRefs[2]);
    for (int i = 0; i < 5; ++i)
        click(view, spots[i]);

    click(view, spots[1], Qt::RightButton); // deleted from the middle...
    QCOMPARE(fp.npoints, 4);
    viewer.undo(); // ...and back in its place
    QCOMPARE(fp.npoints, 5);
    QCOMPARE(fp.getOrig(1).x, double(spots[1].x()));

    click(view, QPoint(800, 650)); // a stray spot
    viewer.deleteLastPoint();
    QCOMPARE(fp.npoints, 5);

    click(view, spotRefs[0], Qt::RightButton); // the left reference deleted by mistake
    QVERIFY(fp.isRef1Unset());
    viewer.undo();
    QCOMPARE(fp.ref1.x, 100.0);

    for (int i = 5; i < 10; ++i)
        click(view, spots[i]);
    viewer.undo();
    viewer.undo();
    QCOMPARE(fp.npoints, 8);
    viewer.redo();
    viewer.redo();
    QCOMPARE(fp.npoints, 10);

    click(view, QPoint(820, 640));
    viewer.undo();
    for (int i = 10; i < 14; ++i)
        click(view, spots[i]);
    viewer.deleteLastPoint();
    viewer.undo();

    QCOMPARE(savedSample(*rig->bridge), expected);
}

void TestAnnotation::spotDeleteLastPoint()
{
    auto rig = spotRig("last");
    ImageViewer& viewer = *rig->viewer;
    const FingerPrint& fp = *rig->bridge->getEngine()->fp;
    viewer.deleteLastPoint(); // nothing marked: nothing to do
    QVERIFY(!viewer.canUndo());

    for (const QPoint& p : spotRefs)
        click(viewer.photographView(), p);
    click(viewer.photographView(), QPoint(200, 300));
    click(viewer.photographView(), QPoint(400, 300));
    viewer.deleteLastPoint();
    QCOMPARE(fp.npoints, 1);
    QCOMPARE(fp.getOrig(0).x, 200.0);
    viewer.deleteLastPoint();
    viewer.deleteLastPoint(); // no spots left: the last reference
    QCOMPARE(fp.npoints, 0);
    QVERIFY(fp.isRef3Unset());
    QVERIFY(!fp.isRef2Unset());
    QCOMPARE(viewer.guidanceText(), QString("Click the bottom reference"));
    viewer.undo();
    QCOMPARE(viewer.guidanceText(), QString("Now at least 12 spots: 0 so far"));

    // Another photograph starts a new history.
    {
        testutils::StreamCapture quiet;
        testutils::StreamCapture quietErr(STDERR_FILENO);
        rig->bridge->SlotOpenFile(QString::fromStdString(cheetah));
    }
    QVERIFY(!viewer.canUndo());
    QVERIFY(!viewer.canRedo());
}

// The sample the bridge reports is the engine's and valid only while it is reported: the engine
// may replace or free it at its next step (a discarded photograph, the next capture). The window
// edits, guides and draws from what it was told.
void TestAnnotation::spotEditsOutliveTheEnginesSample()
{
    ImageViewer viewer(container.get(), "Lagoon");
    {
        testutils::StreamCapture out;
        viewer.open(QString::fromStdString(cheetah), dir());
    }
    FingerPrint engine;
    QVERIFY(engine.setRef1(100, 100));
    QVERIFY(engine.setRef2(600, 110));
    QVERIFY(engine.setRef3(350, 500));
    QVERIFY(engine.insertPoint(200, 300));
    QVERIFY(engine.insertPoint(400, 300));
    viewer.getFPPoints(&engine);
    const QList<QPointF> reported = testutils::pointsOf(&engine);

    engine = FingerPrint();
    QCOMPARE(testutils::pointsOf(viewer.photographView()->getFingerPrintPainter()->fingerPrint()), reported);
    QCOMPARE(viewer.guidanceText(), QString("Now at least 12 spots: 2 so far"));

    QList<QList<QPointF>> asked;
    connect(&viewer, &ImageViewer::restorePoints, this,
            [&asked](const FingerPrint& points) { asked << testutils::pointsOf(&points); });
    viewer.deleteLastPoint();
    QCOMPARE(asked, QList<QList<QPointF>>{reported.mid(0, 4)});
}

void TestAnnotation::templateUndoRestoresExactSample()
{
    const QPoint left(200, 300), right(700, 420);
    auto savedRecord = [](ITmGUIBridge& bridge) {
        testutils::StreamCapture quiet;
        bridge.slotSave();
        return testutils::readFile(bridge.getEngine()->files.captureRecord("cap"));
    };

    auto plain = templateRig("plain");
    click(plain->viewer->photographView(), left);
    click(plain->viewer->photographView(), right);
    const std::string expected = savedRecord(*plain->bridge);
    QVERIFY(!expected.empty());

    auto rig = templateRig("mistakes");
    ImageViewerITM& viewer = *rig->viewer;
    const ITM& engine = *rig->bridge->getEngine();
    click(viewer.photographView(), QPoint(50, 50)); // a wrong left reference
    viewer.undo();
    QVERIFY(!engine.ref1Set);
    click(viewer.photographView(), left);
    click(viewer.photographView(), QPoint(900, 100)); // a wrong right reference
    viewer.deleteLastPoint();
    QVERIFY(!engine.ref2Set);
    viewer.undo();
    QCOMPARE(engine.ref2.x, 900);
    viewer.undo();
    QVERIFY(!engine.ref2Set);
    viewer.redo();
    click(viewer.photographView(), QPoint(900, 100), Qt::RightButton);
    click(viewer.photographView(), left, Qt::RightButton);
    viewer.undo();
    QVERIFY(engine.ref1Set);
    click(viewer.photographView(), right);

    QCOMPARE(engine.ref1.x, left.x());
    QCOMPARE(engine.ref2.y, right.y());
    QCOMPARE(savedRecord(*rig->bridge), expected);
}

// The outline is the engine's region: the left reference on its left edge and the right one on
// its right edge, both at the same height, and the top edge as long as they are apart.
void TestAnnotation::templateGuidanceAndOutline()
{
    auto rig = templateRig("outline");
    ImageViewerITM& viewer = *rig->viewer;
    PointsPainter* painter = viewer.photographView()->getPointsPainter();
    QCOMPARE(viewer.guidanceText(), QString("Click the left reference"));
    QVERIFY(painter->regionOutline().isEmpty());

    // Far enough from the edges for the whole region to lie inside the photograph.
    const QPoint left(200, 550), right(700, 670);
    click(viewer.photographView(), left);
    QCOMPARE(viewer.guidanceText(), QString("Click the right reference"));
    QVERIFY(painter->regionOutline().isEmpty());

    click(viewer.photographView(), right);
    QCOMPARE(viewer.guidanceText(),
             QString("Both references set: the outlined region will be cut"));
    const QPolygonF outline = painter->regionOutline();
    QCOMPARE(outline.size(), 4);
    const int d = static_cast<int>(QLineF(left, right).length());
    const double above = int(double(ITM::ABOVE_FRACTION) * d);
    const double height = above + int(double(ITM::BELOW_FRACTION) * d);
    QVERIFY(qAbs(QLineF(outline[0], outline[1]).length() - d) < 0.01);
    QVERIFY(qAbs(QLineF(outline[0], outline[3]).length() - height) < 0.01);
    const QPointF onLeft = outline[0] + (outline[3] - outline[0]) * (above / height);
    const QPointF onRight = outline[1] + (outline[2] - outline[1]) * (above / height);
    QVERIFY2(QLineF(onLeft, left).length() < 1.0, qPrintable(QString::number(onLeft.x())));
    QVERIFY2(QLineF(onRight, right).length() < 1.5, qPrintable(QString::number(onRight.x())));

    viewer.deleteLastPoint();
    QVERIFY(painter->regionOutline().isEmpty());
    QCOMPARE(viewer.guidanceText(), QString("Click the right reference"));
    auto* label = container->findChild<QLabel*>("guidance");
    QVERIFY(!label); // it lives in the rig's own container
    QCOMPARE(rig->box->findChild<QLabel*>("guidance")->text(),
             QString("Click the right reference"));
}

// While the references put the region past the photograph's edge, the outline drawn on the
// photograph turns to the warning colour and the guidance says so; moved back inside, both are
// as before.
void TestAnnotation::templateOutlinePastTheEdge()
{
    auto rig = templateRig("edge");
    ImageViewerITM& viewer = *rig->viewer;
    SubQGraphicsView* view = viewer.photographView();
    // The pixels of each outline colour in the photograph as drawn, at its own size.
    auto outlinePixels = [view](const QColor& colour) {
        QImage drawn(view->getScene()->sceneRect().size().toSize(), QImage::Format_RGB32);
        QPainter painter(&drawn);
        view->getScene()->render(&painter, QRectF(drawn.rect()), QRectF(drawn.rect()));
        painter.end();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x)
                count += qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == colour.rgb();
        }
        return count;
    };
    QCOMPARE(view->getScene()->sceneRect().size().toSize(), QSize(1024, 768));

    // 425 pixels of region above the references: inside at y 600, past the top at y 300.
    const struct
    {
        QPoint left, right;
        bool past;
    } cases[] = {{QPoint(200, 600), QPoint(700, 600), false},
                 {QPoint(200, 300), QPoint(700, 300), true},
                 {QPoint(200, 600), QPoint(700, 600), false}};
    for (const auto& c : cases) {
        viewer.deleteLastPoint();
        viewer.deleteLastPoint();
        click(view, c.left);
        click(view, c.right);
        const int normal = outlinePixels(markerdrawing::OutlineColour);
        const int warning = outlinePixels(markerdrawing::OutlineWarningColour);
        QVERIFY2(c.past ? warning > 200 && normal < 10 : normal > 200 && warning < 10,
                 qPrintable(QString("%1 normal, %2 warning").arg(normal).arg(warning)));
        QCOMPARE(viewer.guidanceText().contains("runs past the photograph's edge"), c.past);
    }
    QCOMPARE(viewer.guidanceText(),
             QString("Both references set: the outlined region will be cut"));
}

void TestAnnotation::historyFollowsEditability_data()
{
    clicksBecomeInsertAndDelete_data();
}

// While a search runs the window is not editable: undo and redo would reach the engine the
// search is using.
void TestAnnotation::historyFollowsEditability()
{
    QFETCH(QString, kind);
    std::unique_ptr<SpotRig> spot;
    std::unique_ptr<TemplateRig> templ;
    QObject* viewer = nullptr;
    SubQGraphicsView* view = nullptr;
    if (kind == "spot") {
        spot = spotRig("edit");
        viewer = spot->viewer.get();
        view = spot->viewer->photographView();
    } else {
        templ = templateRig("edit");
        viewer = templ->viewer.get();
        view = templ->viewer->photographView();
    }
    auto canUndo = [&] { return spot ? spot->viewer->canUndo() : templ->viewer->canUndo(); };
    auto refSet = [&] {
        return spot ? !spot->bridge->getEngine()->fp->isRef1Unset()
                    : templ->bridge->getEngine()->ref1Set;
    };
    click(view, QPoint(100, 100));
    QVERIFY(canUndo());
    QSignalSpy state(viewer, SIGNAL(undoStateChanged()));
    auto setEditable = [&](bool on) {
        if (spot)
            spot->viewer->setEditable(on);
        else
            templ->viewer->setEditable(on);
    };
    setEditable(false);
    QVERIFY(!canUndo());
    QCOMPARE(state.count(), 1);
    QMetaObject::invokeMethod(viewer, "undo");
    QMetaObject::invokeMethod(viewer, "deleteLastPoint");
    QVERIFY(refSet());
    setEditable(true);
    QVERIFY(canUndo());
    QMetaObject::invokeMethod(viewer, "undo");
    QVERIFY(!refSet());
}

QTEST_MAIN(TestAnnotation)
#include "tst_annotation.moc"
