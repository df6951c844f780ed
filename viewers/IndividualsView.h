#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QString>

class QMimeData;

#include "storage/RepositoryCatalogue.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class ThumbnailCache;
class ThumbnailLoader;
template <typename T> class QFutureWatcher;

// The individuals already known: a thumbnail of each with its number of photographs and the
// dates of its first and last capture; opening one shows all its photographs. The repository is
// read and the thumbnails are decoded off the GUI thread, only for the items in sight and through
// the project's thumbnail cache; each appears as it is ready.
//
// The catalogue is corrected from here (context menus, a photograph dropped on an individual, an
// individual dropped on another), but the view changes nothing itself: it says what the user
// asked for, and whoever owns the project carries it out and reloads the view.
class IndividualsView : public QDialog
{
    Q_OBJECT

public:
    // repositoryPath: the project's repository folder; cache: the project's thumbnails (none:
    // every thumbnail is decoded).
    IndividualsView(const std::string& repositoryPath, QWidget* parent = nullptr,
                    std::shared_ptr<const ThumbnailCache> cache = {});
    ~IndividualsView() override;

    static constexpr int ThumbnailSide = 160;
    static constexpr int PhotographSide = 320;

    // Empty until the repository is read.
    const std::vector<RepositoryCatalogue::Individual>& individuals() const { return catalogue; }
    // Reads the repository again (another program added or filed captures).
    void reload();
    // Shows the photographs of the individual at index (in individuals()).
    void openIndividual(int index);
    // Wait until the repository is read and listed, and until the thumbnails of the items in
    // sight are shown (for tests and screenshots).
    void waitForCatalogue();
    void waitForThumbnails();

    QListWidget* individualsList() const { return individualList; }
    // The individuals' thumbnails held now (the others show the grey square).
    int thumbnailsKept() const;
    QListWidget* photographsList() const { return photographList; }
    // The individual whose photographs the lower list shows; empty when none.
    QString shownIndividual() const { return shown; }
    // A read-only project, or none that can be corrected now: the menus offer only what reads.
    void setCorrectionsEnabled(bool on);
    bool correctionsEnabled() const { return correcting; }
    QPushButton* trashButton() const { return trash; }
    QPushButton* changesButton() const { return changes; }

    // The formats a drag carries: an individual's name, or "individual\nsample".
    static constexpr char IndividualFormat[] = "application/x-morvane-individual";
    static constexpr char SampleFormat[] = "application/x-morvane-sample";

signals:
    void renameRequested(QString individual, QString newName);
    void mergeRequested(QString from, QString into);
    void moveRequested(QString individual, QString sample, QString to);
    void moveToNewRequested(QString individual, QString sample);
    void removeRequested(QString individual, QString sample);
    // The change log, of one individual or (empty) of all; the trash.
    void changesRequested(QString individual);
    void trashRequested();

private:
    void showCatalogue(std::vector<RepositoryCatalogue::Individual> read);
    void individualMenu(const QPoint& at);
    void photographMenu(const QPoint& at);
    void startRenaming(QListWidgetItem* item);
    void finishRenaming(bool commit);
    // Another individual, chosen in a list; empty when cancelled.
    QString chooseOtherIndividual(const QString& title, const QString& label,
                                  const QString& besides);
    // A drag dropped on an individual of the upper list.
    bool dropOn(const QMimeData* data, QListWidgetItem* target);
    QMimeData* dragOf(QListWidget* source, const QList<QListWidgetItem*>& items) const;

    std::string repository;
    QString folder;
    std::vector<RepositoryCatalogue::Individual> catalogue;
    bool catalogueRead = false;
    bool readAgain = false;
    QFutureWatcher<std::vector<RepositoryCatalogue::Individual>>* reading = nullptr;
    QLabel* heading = nullptr;
    QListWidget* individualList = nullptr;
    QListWidget* photographList = nullptr;
    QLabel* photographsTitle = nullptr;
    ThumbnailLoader* individualThumbnails = nullptr;
    ThumbnailLoader* photographThumbnails = nullptr;
    QPushButton* trash = nullptr;
    QPushButton* changes = nullptr;
    QString shown;
    bool correcting = true;
    // The item whose name is being edited, and its text before.
    QListWidgetItem* renaming = nullptr;
    QString renamingText;
};
