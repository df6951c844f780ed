#pragma once

#include <QDialog>

#include "storage/SearchFilter.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// Tools → Search Filter: which of the repository's samples the searches to come compare their
// captures with, by the samples' sighting details and the days their photographs were taken.
// Each capture is compared with its own side in any case; the filter narrows that further.
class SearchFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SearchFilterDialog(const SearchFilter::Criteria& current, QWidget* parent = nullptr);

    SearchFilter::Criteria criteria() const;

private:
    void display(const SearchFilter::Criteria& criteria);

    QLineEdit* site = nullptr;
    QComboBox* side = nullptr;
    QComboBox* quality = nullptr;
    QCheckBox* fromSet = nullptr;
    QDateEdit* from = nullptr;
    QCheckBox* toSet = nullptr;
    QDateEdit* to = nullptr;
};
