#include <vector>

#include <QApplication>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextItem>
#include <QWheelEvent>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "spot/FingerPrint.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/PointsPainter.h"
#include "viewers/SubQGraphicsScene.h"
#include "viewers/SubQGraphicsView.h"

namespace {

const QString cheetah = QStringLiteral(PHOTOS_DIR "/cheetah.jpg");
const QString tiger = QStringLiteral(PHOTOS_DIR "/tiger.jpg");

// A paint engine that records what an overlay draws: texts with their baseline points and
// ellipses with their integer rectangles.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            penColors.push_back(state.pen().color());
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.push_back({p.toPoint(), item.text()});
    }
    void drawEllipse(const QRect& r) override { ellipses.push_back(r); }
    void drawEllipse(const QRectF& r) override { ellipses.push_back(r.toRect()); }
    Type type() const override { return QPaintEngine::User; }

    std::vector<std::pair<QPoint, QString>> texts;
    std::vector<QRect> ellipses;
    std::vector<QColor> penColors;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 500;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return 1 * QPaintDevice::devicePixelRatioFScale();
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        }
        return 0;
    }

    mutable RecordingEngine engine;
};

template <typename Item> RecordingEngine& record(Item& item, RecordingDevice& device)
{
    QPainter painter(&device);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    return device.engine;
}

// Delivers a mouse release at a scene position with the given button, as the view would.
void release(QGraphicsScene* scene, QPointF pos, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(pos);
    event.setButton(button);
    QApplication::sendEvent(scene, &event);
}

void wheel(SubQGraphicsView& view, int delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

void load(SubQGraphicsView& view, const QString& path, int kind)
{
    QFile file(path);
    view.loadImage(&file, kind);
}

} // namespace

class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void loadImage();
    void loadMissingFileKeepsImage();
    void loadUndecodableFile();
    void sceneReleaseSwapsButtons_data();
    void sceneReleaseSwapsButtons();
    void boundsCheck_data();
    void boundsCheck();
    void clicksBeforeFirstImageGoNowhere();
    void clickThroughViewport();
    void wheelZoomLimits();
    void wheelWithoutDelta();
    void setFactor();
    void overlaysOfTheOtherKind();
    void antialiasing();
    void backgroundInViewportCoordinates();
    void fingerPrintPainter();
    void fingerPrintPainterSpotsOnly();
    void pointsPainter_data();
    void pointsPainter();
};

void TestImageView::construction()
{
    SubQGraphicsView view;
    QVERIFY(view.getScene());
    QCOMPARE(view.QGraphicsView::scene(), static_cast<QGraphicsScene*>(view.getScene()));
    QCOMPARE(view.getScene()->parent(), static_cast<QObject*>(&view));
    QCOMPARE(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view.dragMode(), QGraphicsView::RubberBandDrag);
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    const QPixmap tile = view.backgroundBrush().texture();
    QCOMPARE(tile.size(), QSize(64, 64));
    QCOMPARE(tile.toImage().pixelColor(10, 10), QColor(Qt::lightGray));
    QCOMPARE(view.getFactor(), 1.0f);
    QVERIFY(!view.getFingerPrintPainter());
    QVERIFY(!view.getPointsPainter());
}

void TestImageView::loadImage()
{
    SubQGraphicsView view;
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);

    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    QCOMPARE(view.getPainterKind(), 0);
    QCOMPARE(view.getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
    QCOMPARE(view.getScene()->parent(), static_cast<QObject*>(&view));
    FingerPrintPainter* painter = view.getFingerPrintPainter();
    QVERIFY(painter);
    QVERIFY(!view.getPointsPainter());
    QCOMPARE(painter->boundingRect(), QRectF(0, 0, 1024, 768));
    // The overlay is stacked above the photograph.
    const QList<QGraphicsItem*> items = view.getScene()->items(Qt::DescendingOrder);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0), static_cast<QGraphicsItem*>(painter));
    QVERIFY(qgraphicsitem_cast<QGraphicsPixmapItem*>(items.at(1)));
    QCOMPARE(factors.count(), 1);
    QCOMPARE(factors.at(0).at(0).toDouble(), 1.0);

    // A second image: fresh scene and overlay, zoom back to 1.0.
    view.setFactor(2.0f);
    QPointer<SubQGraphicsScene> oldScene = view.getScene();
    load(view, tiger, SubQGraphicsView::PointsOverlay);
    QVERIFY(oldScene.isNull());
    QCOMPARE(view.getPainterKind(), 1);
    QVERIFY(!view.getFingerPrintPainter());
    QVERIFY(view.getPointsPainter());
    QCOMPARE(view.getFactor(), 1.0f);
    QVERIFY(view.transform().isIdentity());
    QCOMPARE(factors.count(), 2);
    QCOMPARE(factors.at(1).at(0).toDouble(), 1.0);

    // Any other kind shows the photograph alone.
    load(view, cheetah, 7);
    QVERIFY(!view.getFingerPrintPainter());
    QVERIFY(!view.getPointsPainter());
    QCOMPARE(view.getScene()->items().size(), 1);
}

void TestImageView::loadMissingFileKeepsImage()
{
    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.setFactor(1.5f);
    SubQGraphicsScene* scene = view.getScene();
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);

    load(view, QStringLiteral(PHOTOS_DIR "/no-such-photo.jpg"), SubQGraphicsView::PointsOverlay);
    view.loadImage(nullptr, 5);
    QCOMPARE(view.getPainterKind(), 5);
    QCOMPARE(view.getScene(), scene);
    QVERIFY(view.getFingerPrintPainter());
    QCOMPARE(view.getFactor(), 1.5f);
    QCOMPARE(factors.count(), 0);
}

void TestImageView::loadUndecodableFile()
{
    testutils::TempFolder folder;
    const std::string path = folder.file("broken.jpg");
    QVERIFY(testutils::writeFile(path, "not a photograph"));

    SubQGraphicsView view;
    load(view, QString::fromStdString(path), SubQGraphicsView::FingerPrintOverlay);
    QVERIFY(view.getScene()->sceneRect().isEmpty());
    QVERIFY(view.getFingerPrintPainter());
    QSignalSpy inserted(&view, &SubQGraphicsView::mouseRightClicked);
    testutils::StreamCapture out;
    release(view.getScene(), QPointF(1, 1), Qt::LeftButton);
    out.text();
    QCOMPARE(inserted.count(), 0);
}

void TestImageView::sceneReleaseSwapsButtons_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("reportedAsRight");
    QTest::addColumn<QString>("diagnostic");

    QTest::newRow("left") << Qt::LeftButton << true << "Botón derecho en :10, 20\n";
    QTest::newRow("right") << Qt::RightButton << false << "Botón izquierdo en :10, 20\n";
    QTest::newRow("middle") << Qt::MiddleButton << false << "Botón izquierdo en :10, 20\n";
}

void TestImageView::sceneReleaseSwapsButtons()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, reportedAsRight);
    QFETCH(QString, diagnostic);

    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    SubQGraphicsScene* scene = view.getScene();
    QSignalSpy sceneRight(scene, &SubQGraphicsScene::mouseRightClicked);
    QSignalSpy sceneLeft(scene, &SubQGraphicsScene::mouseLeftClicked);
    QSignalSpy viewRight(&view, &SubQGraphicsView::mouseRightClicked);
    QSignalSpy viewLeft(&view, &SubQGraphicsView::mouseLeftClicked);

    testutils::StreamCapture out;
    release(scene, QPointF(10.9, 20.2), button);
    QCOMPARE(QString::fromStdString(out.text()), diagnostic);

    const QList<QVariant> expected{10, 20};
    QCOMPARE(sceneRight.count(), reportedAsRight ? 1 : 0);
    QCOMPARE(viewRight.count(), reportedAsRight ? 1 : 0);
    QCOMPARE(sceneLeft.count(), reportedAsRight ? 0 : 1);
    QCOMPARE(viewLeft.count(), reportedAsRight ? 0 : 1);
    QCOMPARE((reportedAsRight ? viewRight : viewLeft).at(0), expected);
    QCOMPARE((reportedAsRight ? sceneRight : sceneLeft).at(0), expected);
    QCOMPARE(scene->lastX(), 10);
    QCOMPARE(scene->lastY(), 20);
}

void TestImageView::boundsCheck_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("passes");

    // The photograph is 1024 x 768.
    QTest::newRow("inside") << QPointF(500, 400) << true;
    QTest::newRow("column 0") << QPointF(0.9, 400) << false;
    QTest::newRow("row 0") << QPointF(500, 0) << false;
    QTest::newRow("first pixel") << QPointF(1, 1) << true;
    QTest::newRow("x equal to the width") << QPointF(1024, 400) << true;
    QTest::newRow("y equal to the height") << QPointF(500, 768.7) << true;
    QTest::newRow("right of the image") << QPointF(1025, 400) << false;
    QTest::newRow("below the image") << QPointF(500, 769) << false;
    QTest::newRow("left of the image") << QPointF(-3, 400) << false;
    QTest::newRow("just left, truncated to 0") << QPointF(-0.5, 400) << false;
    QTest::newRow("above the image") << QPointF(500, -40) << false;
}

void TestImageView::boundsCheck()
{
    QFETCH(QPointF, pos);
    QFETCH(bool, passes);

    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    QSignalSpy right(&view, &SubQGraphicsView::mouseRightClicked);
    QSignalSpy left(&view, &SubQGraphicsView::mouseLeftClicked);
    QSignalSpy sceneRight(view.getScene(), &SubQGraphicsScene::mouseRightClicked);
    testutils::StreamCapture out;
    release(view.getScene(), pos, Qt::LeftButton);
    release(view.getScene(), pos, Qt::RightButton);
    out.text();
    QCOMPARE(sceneRight.count(), 1);
    QCOMPARE(right.count(), passes ? 1 : 0);
    QCOMPARE(left.count(), passes ? 1 : 0);
}

void TestImageView::clicksBeforeFirstImageGoNowhere()
{
    SubQGraphicsView view;
    QSignalSpy right(&view, &SubQGraphicsView::mouseRightClicked);
    QSignalSpy sceneRight(view.getScene(), &SubQGraphicsScene::mouseRightClicked);
    testutils::StreamCapture out;
    release(view.getScene(), QPointF(5, 5), Qt::LeftButton);
    out.text();
    QCOMPARE(sceneRight.count(), 1);
    QCOMPARE(right.count(), 0);
}

// A real press and release on the viewport, through the rubber-band drag mode.
void TestImageView::clickThroughViewport()
{
    SubQGraphicsView view;
    view.resize(400, 300);
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.horizontalScrollBar()->setValue(100);
    view.verticalScrollBar()->setValue(50);

    QSignalSpy right(&view, &SubQGraphicsView::mouseRightClicked);
    QSignalSpy left(&view, &SubQGraphicsView::mouseLeftClicked);
    const QPoint at(37, 42);
    const QPointF scenePos = view.mapToScene(at);
    testutils::StreamCapture out;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, at);
    out.text();
    const QList<QVariant> expected{int(scenePos.x()), int(scenePos.y())};
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0), expected);
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0), expected);
}

void TestImageView::wheelZoomLimits()
{
    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);

    const QList<double> up = {1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.0};
    for (double expected : up) {
        wheel(view, 120);
        QCOMPARE(factors.takeFirst().at(0).toDouble(), expected);
        QCOMPARE(view.getFactor(), float(expected));
        QVERIFY(qAbs(view.transform().m11() - expected) < 1e-5);
        QVERIFY(qAbs(view.transform().m22() - expected) < 1e-5);
    }
    const QList<double> down = {2.75, 2.5, 2.25, 2.0, 1.75, 1.5, 1.25, 1.0, 0.75, 0.5, 0.25, 0.25};
    for (double expected : down) {
        wheel(view, -120);
        QCOMPARE(factors.takeFirst().at(0).toDouble(), expected);
        QVERIFY(qAbs(view.transform().m11() - expected) < 1e-5);
    }
    QVERIFY(factors.isEmpty());
}

void TestImageView::wheelWithoutDelta()
{
    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.verticalScrollBar()->setValue(100);
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);
    wheel(view, 0);
    wheel(view, -120);
    QCOMPARE(factors.count(), 2);
    QCOMPARE(factors.at(0).at(0).toDouble(), 1.0);
    QCOMPARE(factors.at(1).at(0).toDouble(), 0.75);
}

void TestImageView::setFactor()
{
    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);

    view.setFactor(1.5f);
    view.setFactor(1.5f);
    QCOMPARE(view.transform().m11(), 1.5);
    QCOMPARE(view.getFactor(), 1.5f);
    view.setFactor(0.75f);
    QCOMPARE(view.transform().m11(), 0.75);
    // No limits for callers, but a factor that would collapse the image is refused.
    view.setFactor(4.0f);
    QVERIFY(qAbs(view.transform().m11() - 4.0) < 1e-5);
    view.setFactor(0.0f);
    view.setFactor(-2.0f);
    QCOMPARE(view.getFactor(), 4.0f);
    QVERIFY(qAbs(view.transform().m11() - 4.0) < 1e-5);
    QCOMPARE(factors.count(), 0);
}

void TestImageView::overlaysOfTheOtherKind()
{
    FingerPrint fp;
    SubQGraphicsView view;
    view.setFpPoints(&fp);
    view.setPoints(CvPoint{1, 2}, CvPoint{3, 4});

    load(view, cheetah, SubQGraphicsView::PointsOverlay);
    view.setFpPoints(&fp);
    QVERIFY(!view.getFingerPrintPainter());

    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.setPoints(CvPoint{1, 2}, CvPoint{3, 4});
    QVERIFY(!view.getPointsPainter());
    view.setFpPoints(&fp);
    QCOMPARE(view.getFingerPrintPainter()->fingerPrint(), &fp);
}

void TestImageView::antialiasing()
{
    SubQGraphicsView view;
    view.setHighQualityAntialiasing(true);
    QVERIFY(view.renderHints().testFlag(QPainter::Antialiasing));
    view.setHighQualityAntialiasing(false);
    QVERIFY(!view.renderHints().testFlag(QPainter::Antialiasing));
}

void TestImageView::backgroundInViewportCoordinates()
{
    // A photograph in one colour, zoomed out and scrolled: everything around it is the plain
    // tile colour, at every zoom.
    testutils::TempFolder folder;
    const QString path = QString::fromStdString(folder.file("blue.png"));
    QImage blue(100, 80, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(path));

    SubQGraphicsView view;
    view.resize(300, 300);
    load(view, path, 9);
    view.setFactor(0.5f);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::lightGray));
    QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(Qt::lightGray));
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::blue));
}

void TestImageView::fingerPrintPainter()
{
    FingerPrint fp;
    QVERIFY(fp.setRef1(50, 60));
    FingerPrintPainter painter(QRectF(0, 0, 1024, 768));
    QCOMPARE(painter.boundingRect(), QRectF(0, 0, 1024, 768));

    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QVERIFY2(engine.texts.empty() && engine.ellipses.empty(), "no fingerprint: nothing");
    }

    painter.setFingerPrint(&fp);
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QCOMPARE(engine.texts.size(), size_t(1));
        QCOMPARE(engine.texts[0].first, QPoint(45, 55));
        QCOMPARE(engine.texts[0].second, QString("Left ref"));
        QCOMPARE(engine.ellipses, std::vector<QRect>{QRect(45, 55, 11, 11)});
        QVERIFY(!engine.penColors.empty());
        QCOMPARE(engine.penColors.back(), QColor("#FF0000"));
    }

    // All three references and two spots; coordinates truncate toward zero.
    QVERIFY(fp.setRef2(300, 70));
    QVERIFY(fp.setRef3(170, 400));
    QVERIFY(fp.insertPoint(100, 200));
    QVERIFY(fp.insertPoint(2, 3));
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        const std::vector<std::pair<QPoint, QString>> texts = {{QPoint(45, 55), "Left ref"},
                                                               {QPoint(295, 65), "Right ref"},
                                                               {QPoint(165, 395), "Bottom ref"}};
        QCOMPARE(engine.texts, texts);
        const std::vector<QRect> ellipses = {QRect(45, 55, 11, 11), QRect(295, 65, 11, 11),
                                             QRect(165, 395, 11, 11), QRect(97, 197, 7, 7),
                                             QRect(-1, 0, 7, 7)};
        QCOMPARE(engine.ellipses, ellipses);
    }
}

void TestImageView::fingerPrintPainterSpotsOnly()
{
    FingerPrint fp;
    for (int i = 1; i <= 5; ++i)
        QVERIFY(fp.insertPoint(10 * i, 20 * i));
    FingerPrintPainter painter(QRectF(0, 0, 100, 100));
    painter.setFingerPrint(&fp);
    RecordingDevice device;
    const RecordingEngine& engine = record(painter, device);
    QVERIFY(engine.texts.empty());
    QCOMPARE(engine.ellipses.size(), size_t(5));
    QCOMPARE(engine.ellipses[4], QRect(47, 97, 7, 7));
}

void TestImageView::pointsPainter_data()
{
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<QRect>>("ellipses");

    QTest::newRow("both") << QList<int>{30, 40, 120, 45} << QStringList{"Left ref", "Right ref"}
                          << QList<QRect>{QRect(25, 35, 11, 11), QRect(115, 40, 11, 11)};
    QTest::newRow("first at (0, 0)") << QList<int>{0, 0, 120, 40} << QStringList{"Right ref"}
                                     << QList<QRect>{QRect(115, 35, 11, 11)};
    QTest::newRow("unset as (-1, -1)") << QList<int>{-1, -1, 120, 40} << QStringList{"Right ref"}
                                       << QList<QRect>{QRect(115, 35, 11, 11)};
    QTest::newRow("y of 0") << QList<int>{30, 0, 1, 1} << QStringList{"Right ref"}
                            << QList<QRect>{QRect(-4, -4, 11, 11)};
    QTest::newRow("none") << QList<int>{0, 0, 0, 0} << QStringList() << QList<QRect>();
}

void TestImageView::pointsPainter()
{
    QFETCH(QList<int>, points);
    QFETCH(QStringList, labels);
    QFETCH(QList<QRect>, ellipses);

    PointsPainter painter(QRectF(0, 0, 640, 480));
    QCOMPARE(painter.boundingRect(), QRectF(0, 0, 640, 480));
    painter.setPoints(points[0], points[1], points[2], points[3]);
    RecordingDevice device;
    const RecordingEngine& engine = record(painter, device);
    QStringList drawn;
    for (const auto& [at, text] : engine.texts) {
        drawn << text;
        QVERIFY(!engine.ellipses.empty());
    }
    QCOMPARE(drawn, labels);
    QCOMPARE(QList<QRect>(engine.ellipses.begin(), engine.ellipses.end()), ellipses);
    for (size_t i = 0; i < engine.texts.size(); ++i)
        QCOMPARE(engine.texts[i].first, engine.ellipses[i].topLeft());
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
