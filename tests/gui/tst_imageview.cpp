#include <algorithm>
#include <optional>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QPolygon>
#include <QPolygonF>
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

// A paint engine that records what an overlay draws: texts with their baseline points on the
// device, ellipses in the painter's own (scene) coordinates, and the pens set.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            pens.push_back(state.pen());
        if (state.state() & QPaintEngine::DirtyTransform)
            transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.push_back({transform.map(p), item.text()});
    }
    void drawEllipse(const QRect& r) override { ellipses.push_back(QRectF(r)); }
    void drawEllipse(const QRectF& r) override { ellipses.push_back(r); }
    // Lines and polygons: QPaintEngine's own versions of these call one another.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        polygons.push_back(QPolygonF(QList<QPointF>(points, points + count)));
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        const QPolygonF polygon(QPolygon(QList<QPoint>(points, points + count)));
        drawPolygon(polygon.constData(), count, mode);
    }
    Type type() const override { return QPaintEngine::User; }

    // The centres of the rings, each once (a ring is drawn twice: outline, then colour).
    QList<QPointF> centres() const
    {
        QList<QPointF> out;
        for (const QRectF& r : ellipses) {
            if (out.isEmpty() || out.back() != r.center())
                out << r.center();
        }
        return out;
    }
    QStringList labels() const
    {
        QStringList out;
        for (const auto& text : texts)
            out << text.second;
        return out;
    }

    QTransform transform;
    std::vector<std::pair<QPointF, QString>> texts;
    std::vector<QRectF> ellipses;
    std::vector<QPolygonF> polygons;
    std::vector<QPen> pens;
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

// Paints the item as a view at the given zoom factor would.
template <typename Item>
RecordingEngine& record(Item& item, RecordingDevice& device, double zoom = 1.0)
{
    QPainter painter(&device);
    painter.scale(zoom, zoom);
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

void wheel(SubQGraphicsView& view, int delta, QPointF at = QPointF(10, 10),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

// A photograph of one colour, of any size.
QString plainPhoto(testutils::TempFolder& folder, QSize size)
{
    const QString path = QString::fromStdString(folder.file(
        QStringLiteral("plain%1x%2.png").arg(size.width()).arg(size.height()).toStdString()));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path);
    return path;
}

// The part of the scene the viewport shows.
QRectF visibleScene(const SubQGraphicsView& view)
{
    return view.viewportTransform().inverted().mapRect(QRectF(view.viewport()->rect()));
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
    void wheelZoomsAroundCursor_data();
    void wheelZoomsAroundCursor();
    void fitToWindow_data();
    void fitToWindow();
    void fitFollowsResizeUntilUserZooms();
    void zoomLevels();
    void setFactor();
    void overlaysOfTheOtherKind();
    void antialiasing();
    void backgroundInViewportCoordinates();
    void fingerPrintPainter();
    void fingerPrintPainterSpotsOnly();
    void pointsPainter_data();
    void pointsPainter();
    void markersKeepScreenSize_data();
    void markersKeepScreenSize();
    void regionOutline();
    void largePhotographDecodedAsFineAsShown();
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

    // Up by 1.25 a notch to 800 %, where it stops; every event still reports.
    double expected = 1.0;
    for (int i = 0; i < 12; ++i) {
        wheel(view, 120);
        expected = std::min(expected * 1.25, 8.0);
        QCOMPARE(factors.takeFirst().at(0).toDouble(), double(float(expected)));
        QCOMPARE(view.getFactor(), float(expected));
        QVERIFY(qAbs(view.transform().m11() - expected) < 1e-5);
        QVERIFY(qAbs(view.transform().m22() - expected) < 1e-5);
    }
    QCOMPARE(view.getFactor(), SubQGraphicsView::MaxFactor);
    // Down to 5 %, where it stops.
    for (int i = 0; i < 25; ++i) {
        wheel(view, -120);
        QCOMPARE(factors.takeFirst().at(0).toDouble(), double(view.getFactor()));
        QVERIFY(qAbs(view.transform().m11() - view.getFactor()) < 1e-5);
    }
    QCOMPARE(view.getFactor(), SubQGraphicsView::MinFactor);
    wheel(view, -120);
    QCOMPARE(view.getFactor(), SubQGraphicsView::MinFactor);
    QCOMPARE(factors.takeFirst().at(0).toDouble(), double(SubQGraphicsView::MinFactor));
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
    QCOMPARE(factors.at(1).at(0).toDouble(), double(float(1.0 / 1.25)));
}

void TestImageView::wheelZoomsAroundCursor_data()
{
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("in, near the top left") << QPointF(40, 30) << 120 << int(Qt::NoModifier);
    QTest::newRow("in, near the bottom right") << QPointF(360, 250) << 120 << int(Qt::NoModifier);
    QTest::newRow("in with Ctrl") << QPointF(200, 100) << 120 << int(Qt::ControlModifier);
    QTest::newRow("out") << QPointF(300, 80) << -120 << int(Qt::NoModifier);
}

void TestImageView::wheelZoomsAroundCursor()
{
    QFETCH(QPointF, cursor);
    QFETCH(int, delta);
    QFETCH(int, modifiers);

    // 1024 x 768 at 200 % in a 400 x 300 view: the photograph overflows it either way.
    SubQGraphicsView view;
    view.resize(400, 300);
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFactor(2.0f);
    view.centerOn(500, 400);

    const QPointF under = view.viewportTransform().inverted().map(cursor);
    for (int i = 0; i < 3; ++i) {
        const float before = view.getFactor();
        wheel(view, delta, cursor, Qt::KeyboardModifiers(modifiers));
        QVERIFY(view.getFactor() != before);
        const QPointF now = view.viewportTransform().map(under);
        QVERIFY2(QLineF(now, cursor).length() <= 1.0,
                 qPrintable(QStringLiteral("(%1, %2) drifted to (%3, %4)")
                                .arg(cursor.x())
                                .arg(cursor.y())
                                .arg(now.x())
                                .arg(now.y())));
    }
}

void TestImageView::fitToWindow_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<double>("factor");

    // The view's viewport is 800 x 600, less a pixel each side.
    QTest::newRow("24 MP") << QSize(6000, 4000) << 798.0 / 6000;
    QTest::newRow("290 px wide") << QSize(290, 200) << 798.0 / 290;
    QTest::newRow("tiny: 800 % at most") << QSize(30, 20) << 8.0;
    QTest::newRow("panorama: 5 % at least") << QSize(20000, 300) << 0.05;
}

void TestImageView::fitToWindow()
{
    QFETCH(QSize, photo);
    QFETCH(double, factor);

    testutils::TempFolder folder;
    SubQGraphicsView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    load(view, plainPhoto(folder, photo), SubQGraphicsView::FingerPrintOverlay);
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);

    view.fitToWindow();
    QVERIFY(qAbs(view.getFactor() - factor) < 1e-5);
    QCOMPARE(factors.count(), 1);
    QCOMPARE(factors.at(0).at(0).toDouble(), double(view.getFactor()));
    QVERIFY(view.isFitted());
    const QRectF image(QPointF(0, 0), QSizeF(photo));
    if (factor > SubQGraphicsView::MinFactor) {
        // Wholly visible and centred.
        QVERIFY(visibleScene(view).contains(image));
        // Centred to the pixel (the scroll bars move in whole pixels).
        QVERIFY(QLineF(visibleScene(view).center(), image.center()).length() < 1.5 / factor);
    }
}

void TestImageView::fitFollowsResizeUntilUserZooms()
{
    testutils::TempFolder folder;
    SubQGraphicsView view;
    view.resize(400, 300);
    load(view, plainPhoto(folder, QSize(2000, 1500)), SubQGraphicsView::FingerPrintOverlay);
    view.fitToWindow();
    // Shown later at another size: fitted again, and the new factor reported.
    QSignalSpy factors(&view, &SubQGraphicsView::scaleFactor);
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!factors.isEmpty());
    QCOMPARE(factors.last().at(0).toDouble(), double(view.getFactor()));
    QVERIFY(visibleScene(view).contains(QRectF(0, 0, 2000, 1500)));
    QVERIFY(view.getFactor() > 0.4f);

    // Once the user has zoomed, a resize leaves the zoom alone.
    wheel(view, 120);
    QVERIFY(!view.isFitted());
    const float zoomed = view.getFactor();
    view.resize(500, 400);
    QCoreApplication::processEvents();
    QCOMPARE(view.getFactor(), zoomed);

    // So does a fresh photograph until it is fitted.
    view.fitToWindow();
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    QVERIFY(!view.isFitted());
    view.resize(600, 400);
    QCoreApplication::processEvents();
    QCOMPARE(view.getFactor(), 1.0f);
}

void TestImageView::zoomLevels()
{
    // The zoom commands walk the range by levels that survive the main window's zoom box (whole
    // percentages), and stop at its ends.
    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::FingerPrintOverlay);
    view.setFactor(SubQGraphicsView::MinFactor);
    QList<float> up;
    while (const std::optional<float> next = view.zoomedInFactor()) {
        QVERIFY(*next > view.getFactor());
        QCOMPARE(static_cast<float>(int(double(*next) * 100)) / 100.0f, *next);
        up << *next;
        view.setFactor(*next);
    }
    QCOMPARE(view.getFactor(), SubQGraphicsView::MaxFactor);
    QVERIFY(up.size() > 8);
    QList<float> down;
    while (const std::optional<float> next = view.zoomedOutFactor()) {
        down.prepend(view.getFactor());
        view.setFactor(*next);
    }
    QCOMPARE(view.getFactor(), SubQGraphicsView::MinFactor);
    QCOMPARE(down, up);

    // A factor typed between two levels steps to the neighbouring ones.
    view.setFactor(2.8f);
    QCOMPARE(view.zoomedInFactor(), std::optional<float>(3.0f));
    QCOMPARE(view.zoomedOutFactor(), std::optional<float>(2.0f));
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
    QCOMPARE(testutils::pointsOf(view.getFingerPrintPainter()->fingerPrint()),
             testutils::pointsOf(&fp));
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
        QCOMPARE(engine.labels(), QStringList{"Left ref"});
        QCOMPARE(engine.centres(), QList<QPointF>{QPointF(50, 60)});
    }

    // The sample as it was handed over: its owner (the engine) changes it, or frees it, at its
    // next step, and the overlay goes on drawing what was reported until the next report.
    QVERIFY(fp.setRef2(300, 70));
    QVERIFY(fp.setRef3(170, 400));
    QVERIFY(fp.insertPoint(100, 200));
    QVERIFY(fp.insertPoint(2, 3));
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QCOMPARE(engine.labels(), QStringList{"Left ref"});
        QCOMPARE(engine.centres(), QList<QPointF>{QPointF(50, 60)});
    }

    // Handed over again: spots first, then the references.
    painter.setFingerPrint(&fp);
    fp = FingerPrint();
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QCOMPARE(engine.labels(), QStringList({"Left ref", "Right ref", "Bottom ref"}));
        const QList<QPointF> centres = {QPointF(100, 200), QPointF(2, 3), QPointF(50, 60),
                                        QPointF(300, 70), QPointF(170, 400)};
        QCOMPARE(engine.centres(), centres);
    }

    painter.setFingerPrint(nullptr);
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QVERIFY2(engine.texts.empty() && engine.ellipses.empty(), "no fingerprint: nothing");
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
    QCOMPARE(engine.centres().size(), 5);
    QCOMPARE(engine.centres()[4], QPointF(50, 100));
}

void TestImageView::pointsPainter_data()
{
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<QPointF>>("centres");

    QTest::newRow("both") << QList<int>{30, 40, 120, 45} << QStringList{"Left ref", "Right ref"}
                          << QList<QPointF>{QPointF(30, 40), QPointF(120, 45)};
    QTest::newRow("first at (0, 0)") << QList<int>{0, 0, 120, 40} << QStringList{"Right ref"}
                                     << QList<QPointF>{QPointF(120, 40)};
    QTest::newRow("unset as (-1, -1)") << QList<int>{-1, -1, 120, 40} << QStringList{"Right ref"}
                                       << QList<QPointF>{QPointF(120, 40)};
    QTest::newRow("y of 0") << QList<int>{30, 0, 1, 1} << QStringList{"Right ref"}
                            << QList<QPointF>{QPointF(1, 1)};
    QTest::newRow("none") << QList<int>{0, 0, 0, 0} << QStringList() << QList<QPointF>();
}

void TestImageView::pointsPainter()
{
    QFETCH(QList<int>, points);
    QFETCH(QStringList, labels);
    QFETCH(QList<QPointF>, centres);

    PointsPainter painter(QRectF(0, 0, 640, 480));
    QCOMPARE(painter.boundingRect(), QRectF(0, 0, 640, 480));
    painter.setPoints(points[0], points[1], points[2], points[3]);
    RecordingDevice device;
    const RecordingEngine& engine = record(painter, device);
    QCOMPARE(engine.labels(), labels);
    QCOMPARE(engine.centres(), centres);
}

void TestImageView::markersKeepScreenSize_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("5 %") << 0.05;
    QTest::newRow("37 %") << 0.37;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("800 %") << 8.0;
}

// Whatever the zoom, a marker has the same size on screen (its radius in scene units shrinks as
// the zoom grows), its pens are cosmetic, references are larger than spots, and each label
// starts right of its marker so that it never covers the point.
void TestImageView::markersKeepScreenSize()
{
    QFETCH(double, zoom);

    FingerPrint fp;
    QVERIFY(fp.setRef1(50, 60));
    QVERIFY(fp.insertPoint(100, 200));
    FingerPrintPainter spots(QRectF(0, 0, 1024, 768));
    spots.setFingerPrint(&fp);
    PointsPainter references(QRectF(0, 0, 1024, 768));
    references.setPoints(50, 60, 0, 0);

    RecordingDevice spotDevice;
    const RecordingEngine& spotEngine = record(spots, spotDevice, zoom);
    RecordingDevice referenceDevice;
    const RecordingEngine& referenceEngine = record(references, referenceDevice, zoom);

    // FingerPrintPainter: the spot's two rings, then the reference's.
    QCOMPARE(spotEngine.ellipses.size(), size_t(4));
    const double spotOnScreen = spotEngine.ellipses[0].width() / 2 * zoom;
    const double referenceOnScreen = spotEngine.ellipses[2].width() / 2 * zoom;
    QVERIFY(qAbs(spotOnScreen - 5.0) < 1e-6);
    QVERIFY(qAbs(referenceOnScreen - 9.0) < 1e-6);
    QCOMPARE(referenceEngine.ellipses.size(), size_t(2));
    QVERIFY(qAbs(referenceEngine.ellipses[0].width() / 2 * zoom - referenceOnScreen) < 1e-6);

    for (const RecordingEngine* engine : {&spotEngine, &referenceEngine}) {
        for (const QPen& pen : engine->pens) {
            if (pen.style() != Qt::NoPen && pen.widthF() > 1.0)
                QVERIFY(pen.isCosmetic());
        }
        QCOMPARE(engine->texts.size(), size_t(1));
        const QPointF labelAt = engine->texts[0].first;
        const QPointF pointAt = QPointF(50, 60) * zoom;
        QVERIFY(labelAt.x() > pointAt.x() + referenceOnScreen);
        QVERIFY(qAbs(labelAt.y() - pointAt.y()) < 20);
    }
}

void TestImageView::regionOutline()
{
    PointsPainter painter(QRectF(0, 0, 640, 480));
    painter.setPoints(30, 40, 120, 45);
    const QPolygonF outline({QPointF(30, 0), QPointF(120, 0), QPointF(120, 60), QPointF(30, 60)});
    painter.setRegionOutline(outline);
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device, 0.5);
        QVERIFY(std::find(engine.polygons.begin(), engine.polygons.end(), outline) !=
                engine.polygons.end());
        QCOMPARE(engine.labels(), QStringList({"Left ref", "Right ref"}));
    }
    QCOMPARE(painter.regionOutline(), outline);
    painter.setRegionOutline(QPolygonF());
    {
        RecordingDevice device;
        const RecordingEngine& engine = record(painter, device);
        QVERIFY(std::find(engine.polygons.begin(), engine.polygons.end(), outline) ==
                engine.polygons.end());
    }

    SubQGraphicsView view;
    load(view, cheetah, SubQGraphicsView::PointsOverlay);
    view.setRegionOutline(outline);
    QCOMPARE(view.getPointsPainter()->regionOutline(), outline);
    view.setRegionOutline(QPolygonF());
    QVERIFY(view.getPointsPainter()->regionOutline().isEmpty());
}

// A 12 MP photograph in a small view is decoded at a quarter of its size, its scene still in the
// photograph's own pixels; zoomed in past that copy, the whole photograph is decoded. Shown again
// it comes from the copies kept, unless it was replaced meanwhile.
void TestImageView::largePhotographDecodedAsFineAsShown()
{
    testutils::TempFolder folder;
    const QString path = QString::fromStdString(folder.file("large.jpg"));
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QVERIFY(photo.save(path, "JPG", 90));
    const auto shownPixmap = [](const SubQGraphicsView& view) {
        for (QGraphicsItem* item : view.getScene()->items())
            if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
                return pixmap->pixmap();
        return QPixmap();
    };

    SubQGraphicsView view;
    view.resize(400, 300);
    load(view, path, SubQGraphicsView::FingerPrintOverlay);
    QCOMPARE(view.getScene()->sceneRect(), QRectF(0, 0, 4000, 3000));
    QCOMPARE(shownPixmap(view).width(), 1000);
    view.fitToWindow();
    QCOMPARE(shownPixmap(view).width(), 1000);
    view.setFactor(1.0f);
    QCOMPARE(shownPixmap(view).width(), 4000);
    QCOMPARE(view.getScene()->sceneRect(), QRectF(0, 0, 4000, 3000));

    SubQGraphicsView again;
    again.resize(400, 300);
    load(again, path, SubQGraphicsView::FingerPrintOverlay);
    QCOMPARE(shownPixmap(again).toImage().pixelColor(10, 10).green() > 80, true);
    photo.fill(Qt::darkRed);
    QVERIFY(photo.save(path, "JPG", 90));
    load(again, path, SubQGraphicsView::FingerPrintOverlay);
    const QColor replaced = shownPixmap(again).toImage().pixelColor(10, 10);
    QVERIFY(replaced.red() > 80 && replaced.green() < 40);
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
