#pragma once

#include <QCheckBox>
#include <QString>

#include "study/UndatedCaptures.h"

// The choice of the statistics window and the export dialog for photographs without a date:
// ticked, they are dated by the search that filed them, as morvane-cli's --undated search-date
// dates them. It starts as it was left last, in either window.
class UndatedCapturesBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit UndatedCapturesBox(QWidget* parent = nullptr);

    UndatedCaptures::Choice choice() const;
    // "; 2 placed by their search date" after a window's overview, empty when not ticked.
    QString placedNote(int placed) const;
};
