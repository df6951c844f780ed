#include "app/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>

#include "spot/V3aGUIBridge.h"
#include "template/ITmGUIBridge.h"

namespace {

// An empty icon file name, or a file that is missing or unreadable, leaves the action without
// an icon.
QAction* makeAction(QObject* parent, const QString& text, const QString& shortcut,
                    const QString& iconFile, bool enabled, bool checkable)
{
    auto* action = new QAction(text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    if (!iconFile.isEmpty()) {
        QIcon icon;
        icon.addFile(iconFile, QSize(), QIcon::Normal, QIcon::Off);
        // Qt keeps a non-null icon without any image for a missing or unreadable file, which
        // would turn the tool-bar button blank instead of showing its text.
        if (!icon.availableSizes().isEmpty())
            action->setIcon(icon);
    }
    action->setEnabled(enabled);
    action->setCheckable(checkable);
    return action;
}

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr),
      // The capture dialogs start in the user's home folder until a capture is chosen.
      defaultPath(QDir::homePath())
{
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(centralWidget);

    createActions();
    createMenus();
    createToolBar();

    connect(newProjectAct, &QAction::triggered, this, &MainWindow::newProject,
            Qt::UniqueConnection);
    connect(openProjectAct, &QAction::triggered, this, &MainWindow::openProject,
            Qt::UniqueConnection);
    connect(exitAct, &QAction::triggered, this, &QWidget::close, Qt::UniqueConnection);
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about, Qt::UniqueConnection);
    connect(openAct, &QAction::triggered, this, &MainWindow::open, Qt::UniqueConnection);
    connect(openBatchAct, &QAction::triggered, this, &MainWindow::openDir, Qt::UniqueConnection);
    connect(normalSizeAct, &QAction::triggered, this, &MainWindow::zoomNormal,
            Qt::UniqueConnection);

    setWindowTitle(tr("TELVO - Automatic Morvane"));
    showMaximized();
}

// Out of line so that the bridges are complete types where their owners are destroyed.
MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    newProjectAct = makeAction(this, tr("&New &Project"), tr("Ctrl+N"),
                               QStringLiteral("icons/new_project.png"), true, false);
    openProjectAct = makeAction(this, tr("&Open Project"), tr("Ctrl+A"),
                                QStringLiteral("icons/open_project.png"), true, false);
    openAct = makeAction(this, tr("&Open..."), tr("Ctrl+O"), QStringLiteral("icons/open.png"),
                         false, false);
    openBatchAct = makeAction(this, tr("&Open &Batch"), tr("Ctrl+B"),
                              QStringLiteral("icons/open_batch.png"), false, false);
    exitAct = makeAction(this, tr("&Exit"), tr("Ctrl+Q"), QString(), true, false);
    zoomInAct = makeAction(this, tr("Zoom &In (25%)"), tr("Ctrl++"), QString(), false, false);
    zoomOutAct = makeAction(this, tr("Zoom &Out (25%)"), tr("Ctrl+-"), QString(), false, false);
    normalSizeAct = makeAction(this, tr("&Normal Size"), QString(), QString(), false, false);
    saveAct =
        makeAction(this, tr("&Save"), tr("Ctrl+S"), QStringLiteral("icons/save.png"), false, false);
    saveNextAct = makeAction(this, tr("&Save &Next"), tr("Ctrl+K"),
                             QStringLiteral("icons/save_next.png"), false, false);
    searchAct = makeAction(this, tr("&Search &Capture"), QString(),
                           QStringLiteral("icons/search.png"), false, false);
    searchBatchAct = makeAction(this, tr("&Search &Batch"), tr("Ctrl+Y"),
                                QStringLiteral("icons/searchBatch.png"), false, false);
    updateDDBBAct = makeAction(this, tr("&Update database"), QString(), QString(), false, false);
    previousAct = makeAction(this, tr("&Previous"), QString(), QStringLiteral("icons/previous.png"),
                             false, false);
    nextAct =
        makeAction(this, tr("&Next"), QString(), QStringLiteral("icons/next.png"), false, false);
    discardAct = makeAction(this, tr("&Discard Sample"), tr("Ctrl+D"),
                            QStringLiteral("icons/discard.png"), false, false);
    // Shares Ctrl+A with Open Project; Qt treats the key as ambiguous while both are enabled.
    multicharToolAct = makeAction(this, tr("&Search with multichar"), tr("Ctrl+A"),
                                  QStringLiteral("icons/search_filter.png"), false, true);
    multicharMenuAct =
        makeAction(this, tr("&Search with multichar"), QString(), QString(), false, true);
    aboutAct = makeAction(this, tr("&About"), QString(), QString(), true, false);
}

void MainWindow::createMenus()
{
    fileMenu = new QMenu(tr("&File"), this);
    fileMenu->addAction(newProjectAct);
    fileMenu->addAction(openProjectAct);
    fileMenu->addAction(openAct);
    fileMenu->addAction(openBatchAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    toolsMenu = new QMenu(tr("&Tools"), this);
    toolsMenu->addAction(zoomInAct);
    toolsMenu->addAction(zoomOutAct);
    toolsMenu->addAction(normalSizeAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(saveAct);
    toolsMenu->addAction(saveNextAct);
    toolsMenu->addAction(searchAct);
    toolsMenu->addAction(searchBatchAct);
    toolsMenu->addAction(discardAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(updateDDBBAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(previousAct);
    toolsMenu->addAction(nextAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(multicharMenuAct);

    helpMenu = new QMenu(tr("&Help"), this);
    helpMenu->addAction(aboutAct);

    menuBar()->addMenu(fileMenu);
    menuBar()->addMenu(toolsMenu);
    menuBar()->addMenu(helpMenu);
}

void MainWindow::createToolBar()
{
    toolBar = new QToolBar(this);
    toolBar->addAction(newProjectAct);
    toolBar->addAction(openProjectAct);
    toolBar->addAction(openAct);
    toolBar->addAction(openBatchAct);
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(tr("Size: ")));

    sizeSpinBox = new QSpinBox;
    sizeSpinBox->setSuffix(tr(" %"));
    sizeSpinBox->setRange(25, 300);
    sizeSpinBox->setSingleStep(25);
    sizeSpinBox->setValue(100);
    sizeSpinBox->setEnabled(false);
    toolBar->addWidget(sizeSpinBox);

    toolBar->addSeparator();
    toolBar->addAction(saveAct);
    toolBar->addAction(saveNextAct);
    toolBar->addAction(searchAct);
    toolBar->addAction(searchBatchAct);
    toolBar->addAction(discardAct);
    toolBar->addSeparator();
    toolBar->addAction(multicharToolAct);
    addToolBar(toolBar);
}

void MainWindow::updateActions(bool idle, bool canOpen, bool captureOpen, bool batchOpen)
{
    // Without a project both lists count as empty.
    bool repositoryEmpty = true;
    bool capturesEmpty = true;
    if (v3aBridge) {
        repositoryEmpty = v3aBridge->isRepositoryEmpty();
        capturesEmpty = v3aBridge->isCapturesEmpty();
    }
    if (itmBridge) {
        repositoryEmpty = itmBridge->IsRepositoryEmpty();
        capturesEmpty = itmBridge->IsCapturesEmpty();
    }
    actionFlags = {idle, canOpen, captureOpen, batchOpen};
    setActionStates(idle, canOpen, captureOpen, batchOpen, repositoryEmpty, capturesEmpty,
                    resultsViewer != nullptr || resultsViewerITM != nullptr);
}

void MainWindow::setActionStates(bool idle, bool canOpen, bool captureOpen, bool batchOpen,
                                 bool repositoryEmpty, bool capturesEmpty, bool resultsShown)
{
    const bool spotProject = v3aBridge != nullptr;
    const bool imageShown = captureOpen || batchOpen;

    newProjectAct->setEnabled(idle);
    openProjectAct->setEnabled(idle);
    updateDDBBAct->setEnabled(canOpen && spotProject && !resultsShown);
    openAct->setEnabled(canOpen && !repositoryEmpty);
    openBatchAct->setEnabled(canOpen);
    zoomOutAct->setEnabled(imageShown);
    zoomInAct->setEnabled(imageShown);
    sizeSpinBox->setEnabled(imageShown);
    normalSizeAct->setEnabled(imageShown);
    saveAct->setEnabled(imageShown && !batchOnEmptyRepository);
    saveNextAct->setEnabled(batchOpen);
    searchBatchAct->setEnabled(idle && !capturesEmpty && !resultsShown);
    searchAct->setEnabled(captureOpen && !batchOnEmptyRepository);
    discardAct->setEnabled(batchOpen);
    multicharToolAct->setEnabled(canOpen && spotProject);
    multicharMenuAct->setEnabled(canOpen && spotProject);
}

bool MainWindow::confirmCancelAnalysis()
{
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("<p>This action will cancel the current analysis. <p>Do you want to "
                       "continue?"),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    QPushButton* yes = box.addButton(tr("&Yes"), QMessageBox::AcceptRole);
    box.addButton(tr("&No"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

void MainWindow::slotMulticharActivated(bool b)
{
    multicharToolAct->setChecked(b);
    multicharMenuAct->setChecked(b);
    if (v3aBridge)
        v3aBridge->setMulticharActivated(b);
}

void MainWindow::updateWindowTitle(QString t)
{
    setWindowTitle(tr("TELVO - Automatic Morvane   | Project: ") +
                   QString::fromLocal8Bit(projectName) + QStringLiteral("  ") + t);
}

void MainWindow::zoomChanged(double zoom)
{
    sizeSpinBox->setValue(static_cast<int>(zoom * 100));
}

void MainWindow::zoomNormal()
{
    sizeSpinBox->setValue(100);
}

// Projects, captures, batches, searches and their dialogs arrive with the bridges and viewers.
void MainWindow::newProject() {}
void MainWindow::openProject() {}
void MainWindow::showExistingProject() {}
void MainWindow::open() {}
void MainWindow::openDir() {}
void MainWindow::slotInitSearch() {}
void MainWindow::slotInitSearchBatch() {}
void MainWindow::showProgressBar(int) {}
void MainWindow::slotFinished() {}
void MainWindow::slotSearchV3aFinished(int) {}
void MainWindow::batchLastImage() {}
void MainWindow::slotResultsFinished() {}
void MainWindow::slotDisableSearchBatch() {}
void MainWindow::slotReplaceOrRenameSave(std::string, bool) {}
void MainWindow::slotReplaceOrRenameSearch(std::string, bool) {}
void MainWindow::slotGetDefaultname() {}
void MainWindow::slotWindowNewIndividual() {}
void MainWindow::showFinishedUpdateDDBB() {}

void MainWindow::about()
{
    QMessageBox::about(
        this, tr("About Image Viewer"),
        tr("<p><b>Morvane</b> &mdash; <i>Marked Organisms Recognised by Visual ANalysis of "
           "their Exterior</i>.</p>"
           "<p>Identifies individual animals from their natural marks: spot patterns or "
           "templates, searched against a repository of known individuals, with capture "
           "histories for mark-recapture studies.</p>"
           "<p>Developed by the Morvane team in collaboration with the field biologists "
           "who use it.</p>"
           "<p>Version 1.0 developers:</p><ul><li>The Morvane team</li></ul>"
           "<p>Beta testers:</p><ul><li>Field biologists of the first projects</li></ul>"));
}
