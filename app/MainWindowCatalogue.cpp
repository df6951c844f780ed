// The main window's corrections of the catalogue: what the Individuals view, the trash and
// Edit → Undo Last Filing ask for is carried out through the open project's one door, and
// whatever shows the repository follows at once.

#include "app/MainWindow.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/ExportHistoriesDialog.h"
#include "app/MethodSession.h"
#include "app/StatisticsWindow.h"
#include "common/ByteString.h"
#include "storage/ThumbnailCache.h"
#include "viewers/ChangesDialog.h"
#include "viewers/IndividualsView.h"
#include "viewers/MergeIndividualsDialog.h"
#include "viewers/TrashDialog.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

// The busy cursor for as long as a correction runs (a spot project's knowledge base is handed
// the samples that moved, in a run of its tool that is waited for).
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

std::string MainWindow::lastFilingMark() const
{
    if (!session)
        return {};
    const std::optional<ProjectEngine::Filing> filing = session->project().lastFiling();
    return filing ? filing->log + "\n" + std::to_string(filing->rows) + "\n" + filing->capture +
                        "\n" + filing->individual
                  : std::string();
}

void MainWindow::reviewFilingMade()
{
    if (!session || session->readOnly())
        return;
    const std::string mark = lastFilingMark();
    if (mark == filingSeen || !undoAfterReview.empty())
        return;
    filingSeen = mark;
    const std::optional<ProjectEngine::Filing> filing = session->project().lastFiling();
    if (!filing)
        return;
    if (!undoFilingOffer) {
        undoFilingOffer = new QWidget(this);
        undoFilingOffer->setObjectName(QStringLiteral("undoFilingOffer"));
        auto* layout = new QHBoxLayout(undoFilingOffer);
        layout->setContentsMargins(0, 0, 0, 0);
        undoFilingText = new QLabel;
        undoFilingButton = new QPushButton(tr("Undo"));
        undoFilingButton->setObjectName(QStringLiteral("undoFilingButton"));
        undoFilingButton->setFlat(true);
        layout->addWidget(undoFilingText);
        layout->addWidget(undoFilingButton);
        // A permanent widget: the hints shown meanwhile do not hide it.
        statusBar()->insertPermanentWidget(0, undoFilingOffer);
        undoFilingTimer = new QTimer(this);
        undoFilingTimer->setSingleShot(true);
        connect(undoFilingTimer, &QTimer::timeout, this, &MainWindow::hideUndoFilingOffer);
        connect(undoFilingButton, &QPushButton::clicked, this, &MainWindow::undoOfferedFiling);
    }
    offeredCapture = filing->capture;
    undoFilingText->setText(
        tr("Filed %1 into %2 —").arg(fromBytes(filing->capture), fromBytes(filing->individual)));
    undoFilingOffer->show();
    undoFilingTimer->start(UndoOfferMs);
}

void MainWindow::hideUndoFilingOffer()
{
    offeredCapture.clear();
    if (undoFilingButton)
        undoFilingButton->setEnabled(true);
    if (undoFilingOffer)
        undoFilingOffer->hide();
    if (undoFilingTimer)
        undoFilingTimer->stop();
}

bool MainWindow::correctionRefused(bool duringReview)
{
    if (!session)
        return true;
    QString why;
    if (session->searchRunning() || session->updatingKnowledgeBase())
        why = tr("A search is running: the catalogue can be corrected once it has ended.");
    else if (session->resultsShown() && !duringReview)
        why = tr("A review is under way: finish it (or close it) before correcting the "
                 "catalogue.");
    else if (session->readOnly())
        why = fromBytes(session->files().readOnlyText());
    if (why.isEmpty())
        return false;
    QMessageBox::warning(this, tr("Correcting the catalogue"), why);
    return true;
}

bool MainWindow::correctCatalogue(const std::function<ProjectEngine::Outcome(ProjectEngine&)>& step,
                                  bool duringReview)
{
    if (correctionRefused(duringReview))
        return false;
    ProjectEngine::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = step(session->project());
    }
    // What a refusal changed is nothing, but another program may have changed what is shown.
    catalogueCorrected();
    if (!outcome.ok()) {
        QMessageBox::warning(this, tr("Correcting the catalogue"), fromBytes(outcome.message));
        return false;
    }
    if (!outcome.notice.empty())
        QMessageBox::information(this, tr("Correcting the catalogue"), fromBytes(outcome.notice));
    showHint(fromBytes(outcome.message));
    return true;
}

void MainWindow::catalogueCorrected()
{
    if (!session)
        return;
    // An undo offered for a filing that is no longer the last one would undo another.
    filingSeen = lastFilingMark();
    // The engine's repository list, which decides whether Open... is offered, as it stands now
    // (a review keeps the one it is filing with).
    if (!session->resultsShown() && !session->searchRunning())
        session->project().repositorySamplePaths();
    session->refreshCaptures();
    if (individualsView)
        individualsView->reload();
    if (statisticsWindow)
        statisticsWindow->reload();
    if (exportDialog)
        exportDialog->reload();
    if (trashDialog)
        trashDialog->setTrash(session->project().trash());
    if (changesDialog)
        changesDialog->setChanges(session->project().changes(), changesOf);
    updateActions(actionFlags[0], actionFlags[1], actionFlags[2], actionFlags[3]);
}

void MainWindow::undoLastFiling()
{
    if (correctCatalogue([](ProjectEngine& project) { return project.undoFiling(std::string()); }))
        filingUndone();
}

void MainWindow::filingUndone()
{
    hideUndoFilingOffer();
    // The capture waits again: the captures list says so, also right after a review, which
    // leaves the view area empty.
    if (session && !session->resultsShown()) {
        session->showAnnotation();
        session->refreshCaptures();
    }
}

void MainWindow::undoOfferedFiling()
{
    const std::string capture = offeredCapture;
    if (capture.empty())
        return;
    // Undoing searches the capture again, which would take the engine from the review of the
    // captures still to come: it waits for the review's end.
    if (session && session->resultsShown()) {
        undoAfterReview = capture;
        undoFilingTimer->stop();
        undoFilingButton->setEnabled(false);
        undoFilingText->setText(
            tr("The filing of %1 is undone when the review ends.").arg(fromBytes(capture)));
        return;
    }
    hideUndoFilingOffer();
    if (correctCatalogue([capture](ProjectEngine& project) { return project.undoFiling(capture); },
                         true))
        filingUndone();
}

void MainWindow::undoFilingAfterReview()
{
    const std::string capture = undoAfterReview;
    undoAfterReview.clear();
    hideUndoFilingOffer();
    if (capture.empty() || !session)
        return;
    if (correctCatalogue([capture](ProjectEngine& project) { return project.undoFiling(capture); }))
        filingUndone();
}

void MainWindow::renameIndividual(const QString& individual, const QString& newName)
{
    correctCatalogue([&](ProjectEngine& project) {
        return project.renameIndividual(toBytes(individual), toBytes(newName));
    });
}

void MainWindow::mergeIndividuals(const QString& from, const QString& into)
{
    if (correctionRefused() || !individualsView)
        return;
    const auto& catalogue = individualsView->individuals();
    const auto find = [&catalogue](const QString& name) {
        return std::find_if(catalogue.begin(), catalogue.end(), [&name](const auto& individual) {
            return fromBytes(individual.name) == name;
        });
    };
    const auto fromOne = find(from);
    const auto intoOne = find(into);
    if (fromOne == catalogue.end() || intoOne == catalogue.end())
        return;
    ProjectEngine& project = session->project();
    MergeIndividualsDialog dialog(
        *fromOne, *intoOne,
        MergeIndividualsDialog::clashesOf(project.samplesOf(toBytes(from)),
                                          project.samplesOf(toBytes(into))),
        this, ThumbnailCache::ofProject(session->files(), !session->readOnly()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    correctCatalogue([&](ProjectEngine& engine) {
        return engine.mergeIndividuals(toBytes(from), toBytes(into));
    });
}

void MainWindow::moveSample(const QString& individual, const QString& sample, const QString& to)
{
    correctCatalogue([&](ProjectEngine& project) {
        return project.moveSample(toBytes(individual), toBytes(sample), toBytes(to));
    });
}

void MainWindow::moveSampleToNew(const QString& individual, const QString& sample)
{
    correctCatalogue([&](ProjectEngine& project) {
        return project.moveSampleToNew(toBytes(individual), toBytes(sample), std::string());
    });
}

void MainWindow::removeSample(const QString& individual, const QString& sample)
{
    correctCatalogue([&](ProjectEngine& project) {
        return project.removeSample(toBytes(individual), toBytes(sample));
    });
}

void MainWindow::restoreSample(const QString& individual, const QString& sample)
{
    correctCatalogue([&](ProjectEngine& project) {
        return project.restoreSample(toBytes(individual), toBytes(sample));
    });
}

void MainWindow::showTrash()
{
    if (!session)
        return;
    if (!trashDialog) {
        trashDialog = new TrashDialog(this);
        trashDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(trashDialog, &TrashDialog::restoreRequested, this, &MainWindow::restoreSample);
    }
    trashDialog->setRestoreEnabled(!session->readOnly());
    trashDialog->setTrash(session->project().trash());
    trashDialog->show();
    trashDialog->raise();
    trashDialog->activateWindow();
}

void MainWindow::showChanges(const QString& individual)
{
    if (!session)
        return;
    if (!changesDialog) {
        changesDialog = new ChangesDialog(this);
        changesDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    changesOf = individual;
    changesDialog->setChanges(session->project().changes(), individual);
    changesDialog->show();
    changesDialog->raise();
    changesDialog->activateWindow();
}
