#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "storage/FilesManager.h"
#include "study/SamplingOccasions.h"
#include "study/UndatedCaptures.h"

template <typename T> class QFutureWatcher;

class OccasionRuleEdit;

// The repository's captures for the windows that group them into sampling occasions. Reading
// them opens every photograph's header, so it is done once, on a Qt Concurrent worker, together
// with what the logs say of the searches that filed them; grouping them again under another rule
// or another choice for the undated ones reads nothing more.
class RepositoryCaptures : public QObject
{
    Q_OBJECT

public:
    // Starts reading at once; read() says when the captures are there.
    RepositoryCaptures(const FilesManager& files, QObject* parent);

    bool isReading() const { return reading; }
    // Reads the project again (another program changed it); read() says when.
    void reload();
    const std::vector<SamplingOccasions::Capture>& captures() const { return all.captures; }
    // Waits until the captures are read and every receiver of read() is done (for tests and
    // screenshots).
    void waitForRead();

    // The captures grouped under the rule the user chose, those without a date as undated says
    // (placed counts those dated by their search); false, with why and no occasions, when that
    // rule cannot be used (a ranges file that cannot be read, say).
    bool group(const OccasionRuleEdit& rule, UndatedCaptures::Choice undated,
               SamplingOccasions::Histories& histories, int& placed, QString& why) const;

    struct Read
    {
        std::vector<SamplingOccasions::Capture> captures;
        SamplingOccasions::SearchDates searchDates;
    };

signals:
    void read();

private:
    FilesManager project;
    Read all;
    bool reading = true;
    bool readAgain = false;
    QFutureWatcher<Read>* watcher = nullptr;
};
