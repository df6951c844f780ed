#include "viewers/SubQGraphicsScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QGraphicsSceneMouseEvent>

#include "common/Diagnostics.h"

namespace {

// Truncates toward zero; positions far outside the int range (a huge zoom-out) are clamped
// rather than converted with undefined behaviour.
int truncated(qreal v)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::trunc(std::clamp<double>(v, lowest, highest)));
}

} // namespace

SubQGraphicsScene::SubQGraphicsScene(QObject* parent) : QGraphicsScene(parent) {}

SubQGraphicsScene::~SubQGraphicsScene() = default;

void SubQGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    x = truncated(event->scenePos().x());
    y = truncated(event->scenePos().y());
    if (event->button() == Qt::LeftButton) {
        Diagnostics::out() << "Botón derecho en :" << x << ", " << y << std::endl;
        emit mouseRightClicked(x, y);
    } else {
        Diagnostics::out() << "Botón izquierdo en :" << x << ", " << y << std::endl;
        emit mouseLeftClicked(x, y);
    }
}
