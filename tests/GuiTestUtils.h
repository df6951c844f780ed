#pragma once
// Helpers shared by the GUI tests (QtWidgets); engine tests include TestUtils.h only.

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <QAbstractButton>
#include <QList>
#include <QPointF>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "spot/FingerPrint.h"

namespace testutils {

// Hands the next modal dialog to `answer` from inside its own event loop. Polls for a while so
// that a box which never shows up fails the test, and rejects a box the answer left open so that
// a wrong answer fails the test instead of hanging it.
struct ModalAnswer
{
    bool seen = false;
    bool leftOpen = false;
};

inline void answerNextModal(std::function<void(QWidget*)> answer,
                            std::shared_ptr<ModalAnswer> outcome)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal)
            return;
        outcome->seen = true;
        answer(modal);
        QTimer::singleShot(2000, [outcome, guard = QPointer<QWidget>(modal)] {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data());
                dialog && dialog->isVisible()) {
                outcome->leftOpen = true;
                dialog->done(QDialog::Rejected);
            }
        });
    });
    timer->start(10);
}

inline QPushButton* buttonWithText(QWidget* box, const QString& text)
{
    for (auto* button : box->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// While it lives, every modal dialog that shows up is recorded by its title and rejected, so
// that code expected to open none fails its test instead of hanging it.
class ModalGuard
{
public:
    ModalGuard()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            titles_ << dialog->windowTitle();
            dialog->done(QDialog::Rejected);
        });
        timer_.start(10);
    }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

    const QStringList& titles() const { return titles_; }

private:
    QTimer timer_;
    QStringList titles_;
};

// Standard output captured around code that opens dialogs also holds QtTest's own warning lines
// (the offscreen platform warns about size hints); this keeps only the program's lines.
inline std::string withoutTestWarnings(const std::string& text)
{
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("QWARN  : ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// What an overlay of fp draws: the references set, then the spots, in their order; none for no
// sample.
inline QList<QPointF> pointsOf(const FingerPrint* fp)
{
    QList<QPointF> points;
    if (!fp)
        return points;
    for (const Point2D& reference : {fp->ref1, fp->ref2, fp->ref3})
        if (!reference.isUnset())
            points << QPointF(reference.x, reference.y);
    for (const Point2D& spot : fp->orig)
        points << QPointF(spot.x, spot.y);
    return points;
}

} // namespace testutils
