#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "study/SamplingOccasions.h"

template <typename T> class QFutureWatcher;

class OccasionRuleEdit;

// The repository's captures for the windows that group them into sampling occasions. Reading
// them opens every photograph's header, so it is done once, on a Qt Concurrent worker; grouping
// them again under another rule reads nothing more.
class RepositoryCaptures : public QObject
{
    Q_OBJECT

public:
    // Starts reading at once; read() says when the captures are there.
    RepositoryCaptures(const std::string& repositoryPath, QObject* parent);

    bool isReading() const { return reading; }
    const std::vector<SamplingOccasions::Capture>& captures() const { return all; }
    // Waits until the captures are read and every receiver of read() is done (for tests and
    // screenshots).
    void waitForRead();

    // The captures grouped under the rule the user chose; false, with why and no occasions, when
    // that rule cannot be used (a ranges file that cannot be read, say).
    bool group(const OccasionRuleEdit& rule, SamplingOccasions::Histories& histories,
               QString& why) const;

signals:
    void read();

private:
    std::vector<SamplingOccasions::Capture> all;
    bool reading = true;
    QFutureWatcher<std::vector<SamplingOccasions::Capture>>* watcher = nullptr;
};
