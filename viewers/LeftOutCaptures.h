#pragma once

#include <QLabel>
#include <QString>

#include "study/SamplingOccasions.h"

// The captures a grouping into occasions left out, in a line under the figures they are missing
// from: those without a date and those dated outside every listed range. The first few are
// named; the tooltip names them all.
class LeftOutCaptures : public QLabel
{
    Q_OBJECT

public:
    explicit LeftOutCaptures(QWidget* parent = nullptr);

    void setHistories(const SamplingOccasions::Histories& histories);
    // The line, naming at most named captures of each kind.
    static QString describe(const SamplingOccasions::Histories& histories, int named);
};
