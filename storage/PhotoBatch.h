#pragma once

#include <string>

#include <QString>
#include <QStringList>

#include "common/StringList.h"

// Where a batch of photographs stands: which photograph of how many is shown, and which files
// of its folder were not taken and why, so that no file is skipped without the user being told.
class PhotoBatch
{
public:
    // A batch of total photographs begins; leftOut are the folder's other files, by name.
    void start(int total, const StringList& leftOut);
    // Takes the next photograph off photographs into path. A photograph that cannot be opened
    // (cut short, damaged, too large) is noted with the reason and the one after it is taken.
    // False when none is left.
    bool next(StringList& photographs, std::string& path);
    // "Photograph 2 of 12: name.jpg" for the photograph last taken; empty outside a batch.
    QString position() const;
    // One line per file not taken, "name: why", in name order; empty when every file was taken.
    QStringList notTaken() const;

private:
    int total = 0;
    int taken = 0;
    QString current;
    QStringList refused;
};
