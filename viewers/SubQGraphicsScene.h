#pragma once

#include <QGraphicsScene>

class QGraphicsSceneMouseEvent;

// The scene of one photograph: turns mouse-button releases into click signals carrying integer
// image coordinates.
class SubQGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit SubQGraphicsScene(QObject* parent = nullptr);
    ~SubQGraphicsScene() override;

    int lastX() const { return x; }
    int lastY() const { return y; }

signals:
    // The primary button reports as "right" and every other button as "left"; the annotation
    // windows rely on this swap (a left click inserts a point, a right click deletes one).
    void mouseRightClicked(int x, int y);
    void mouseLeftClicked(int x, int y);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    int x = 0;
    int y = 0;
};
