#pragma once
// Drives the main window the way a user does, for the end-to-end GUI tests: actions triggered,
// clicks on the photograph, and every dialog answered in turn by a script, never blocking.

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <optional>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QTransform>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include "TestUtils.h"
#include "app/MainWindow.h"
#include "app/cli/CommandLine.h"
#include "app/SpotSession.h"
#include "app/TemplateSession.h"
#include "storage/ResultsListFile.h"
#include "app/NewProjectDialog.h"
#include "common/ByteString.h"
#include "app/ProgressDialog.h"
#include "common/SearchProgress.h"
#include "spot/V3aGUIBridge.h"
#include "template/ITmGUIBridge.h"
#include "viewers/ImageViewer.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/ResultsViewer.h"
#include "viewers/ResultsViewerITM.h"
#include "viewers/SubQGraphicsView.h"

namespace workflow {

// Runs the window with the given folder as working directory, where the projects go.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString& path) : saved_(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString saved_;
};

using Answer = std::function<void(QWidget*)>;

// Answers the modal dialogs of one user action in the order they are expected, each by its
// title. An answer runs from the dialog's own event loop, after the poll that found the dialog
// has returned, so that it may open further dialogs. A dialog with another title, or one that
// comes when no step is left, is recorded and rejected, so that a wrong expectation fails the
// test instead of hanging it.
class DialogScript : public QObject
{
public:
    DialogScript()
    {
        connect(&timer_, &QTimer::timeout, this, &DialogScript::poll);
        timer_.start(10);
    }

    // again: the dialog was answered before and is active once more (a dialog kept open).
    DialogScript& then(const QString& title, Answer answer, bool again = false)
    {
        steps_.push_back({title, std::move(answer), again});
        return *this;
    }

    bool finished() const { return steps_.empty() && !pending_; }
    // Stops answering: the dialogs of a later action belong to a later script.
    void stop() { timer_.stop(); }
    QString remaining() const { return steps_.empty() ? QString() : steps_.front().title; }

    QStringList seen;
    QStringList unexpected;
    // The duplicate-photograph questions answered Yes without a step.
    QStringList duplicatesAllowed;

private:
    struct Step
    {
        QString title;
        Answer answer;
        bool again;
    };

    void poll()
    {
        if (pending_)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        bool known = false;
        for (const auto& done : handled_)
            known = known || done == modal;
        if (known && (steps_.empty() || !steps_.front().again))
            return;
        pending_ = true;
        QPointer<QWidget> guard(modal);
        // The tests' photographs are copies of a few photographs: the question about one the
        // project holds already is answered Yes unless a step expects it.
        if (modal->windowTitle() == QLatin1String("Duplicate photograph") &&
            (steps_.empty() || steps_.front().title != modal->windowTitle())) {
            duplicatesAllowed << modal->windowTitle();
            handled_.push_back(guard);
            QTimer::singleShot(0, this, [this, guard] {
                pending_ = false;
                if (auto* box = qobject_cast<QMessageBox*>(guard.data()))
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                        yes->click();
            });
            return;
        }
        if (steps_.empty() || steps_.front().title != modal->windowTitle()) {
            unexpected << modal->windowTitle();
            handled_.push_back(guard);
            QTimer::singleShot(0, this, [this, guard] {
                pending_ = false;
                if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
                    dialog->done(QDialog::Rejected);
            });
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        seen << step.title;
        handled_.push_back(guard);
        QTimer::singleShot(0, this, [this, guard, answer = std::move(step.answer)] {
            pending_ = false;
            if (guard)
                answer(guard);
        });
        // An answer that left its dialog open fails the test instead of hanging it.
        QTimer::singleShot(3000, this, [this, guard] {
            auto* dialog = qobject_cast<QDialog*>(guard.data());
            if (dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog &&
                (steps_.empty() || !steps_.front().again)) {
                unexpected << dialog->windowTitle() + " (left open)";
                dialog->done(QDialog::Rejected);
            }
        });
    }

    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<QPointer<QWidget>> handled_;
    bool pending_ = false;
};

// Answers.

inline Answer clickButton(const QString& text)
{
    return [text](QWidget* dialog) {
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == text && button->isEnabled()) {
                button->click();
                return;
            }
    };
}

// Ok of an information box.
inline Answer acknowledge()
{
    return [](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
                return;
            }
        if (auto* plain = qobject_cast<QDialog*>(dialog))
            plain->accept();
    };
}

// What a dialog showed before it was answered.
struct Shown
{
    QString text;
    QString informative;
    QString label;
    QString initial;
    QStringList enabledButtons;
    QStringList disabledButtons;
    QString defaultButton;
};

inline Answer record(Shown& shown, Answer then)
{
    return [&shown, then](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            shown.text = box->text();
            shown.informative = box->informativeText();
            if (box->defaultButton())
                shown.defaultButton = box->defaultButton()->text();
            for (QAbstractButton* button : box->buttons())
                // The details toggle is the box's own, not one of the answers.
                if (!button->text().endsWith(QStringLiteral("Details...")))
                    (button->isEnabled() ? shown.enabledButtons : shown.disabledButtons)
                        << button->text();
        }
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            shown.label = input->labelText();
            shown.initial = input->textValue();
        }
        then(dialog);
    };
}

// Types text into an input dialog and confirms it.
inline Answer typeText(const QString& text)
{
    return [text](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        if (!input)
            return;
        input->setTextValue(text);
        input->accept();
    };
}

// Picks a file (or, in a folder dialog, a folder) by its absolute path.
inline Answer choosePath(const QString& path)
{
    return [path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return;
        // Typed in full into the name field, as a user may do; the field has the focus, which
        // keeps selectFile from filling it.
        files->setDirectory(QFileInfo(path).absolutePath());
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog*>(files)->accept();
    };
}

// Fills the New Project dialog and presses Save.
inline Answer fillNewProject(const QString& name, int method)
{
    return [name, method](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        auto* combo = dialog->findChild<QComboBox*>();
        if (!edit || !combo)
            return;
        edit->setText(name);
        combo->setCurrentIndex(method);
        clickButton(QStringLiteral("Save"))(dialog);
    };
}

// Waits until every step of script was answered; false (with the reason in the test log) when
// a dialog did not come or an unexpected one came.
inline bool completed(DialogScript& script, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!script.finished() && !deadline.hasExpired())
        QTest::qWait(10);
    // Lets a rejected extra dialog be noticed.
    QTest::qWait(20);
    script.stop();
    if (!script.finished())
        qWarning("dialog never shown: %s", qPrintable(script.remaining()));
    if (!script.unexpected.isEmpty())
        qWarning("unexpected dialogs: %s", qPrintable(script.unexpected.join(", ")));
    return script.finished() && script.unexpected.isEmpty();
}

// Every file under folder, by its path from there, sorted.
inline QStringList filesUnder(const std::string& folder)
{
    QStringList files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files << QString::fromStdString(
                std::filesystem::relative(entry.path(), folder).generic_string());
    }
    files.sort();
    return files;
}

// Photographs.

// A copy of the photograph at source with an EXIF capture date ("YYYY:MM:DD HH:MM:SS").
inline bool writeDatedPhoto(const std::string& source, const std::string& target,
                            const std::string& date)
{
    testutils::ExifJpegOptions options;
    options.date = date;
    return testutils::writeFile(target,
                                testutils::makeExifJpeg(options, testutils::readFile(source)));
}

// Another capture of the animal in source: the photograph turned by degrees, scaled, then cut to
// crop (in the turned image), saved as a dated JPEG. mapped receives where points land in it.
inline bool writeSecondCapture(const std::string& source, const std::string& target,
                               const std::string& date, double degrees, double scale,
                               const QRect& crop, const std::vector<QPoint>& points,
                               std::vector<QPoint>& mapped)
{
    const QImage original(QString::fromStdString(source));
    if (original.isNull())
        return false;
    QTransform turn;
    turn.rotate(degrees);
    turn.scale(scale, scale);
    const QImage turned = original.transformed(turn, Qt::SmoothTransformation);
    // QImage::transformed moves the result so that its bounding box starts at (0, 0).
    const QTransform placed = QImage::trueMatrix(turn, original.width(), original.height());
    const QImage cut = turned.copy(crop).convertToFormat(QImage::Format_RGB32);

    mapped.clear();
    for (const QPoint& p : points) {
        const QPointF q = placed.map(QPointF(p)) - QPointF(crop.topLeft());
        mapped.push_back(QPoint(int(q.x()), int(q.y())));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!cut.save(&buffer, "JPEG", 95))
        return false;
    testutils::ExifJpegOptions options;
    options.date = date;
    return testutils::writeFile(target, testutils::makeExifJpeg(options, bytes.toStdString()));
}

// The photographs of the workflow tests.

// One photograph: its file, EXIF date, and the points a user clicks on it.
struct Photo
{
    std::string source;
    std::string date;
    std::vector<QPoint> points;
};

// The individual each first photograph becomes (the batch is opened in name order).
inline const std::map<std::string, std::string> individualOf = {
    {"cheetah", "Individual1"}, {"tabby-cat", "Individual2"}, {"tiger", "Individual3"}};

// The field work: each animal's photograph, dated, in the folder first, and the same animal seen
// again a year later, turned, scaled and cut differently, as <name>2.jpg in the folder second.
// secondPoints receives where each photograph's points land in its second capture.
inline bool writeFieldPhotos(const std::map<std::string, Photo>& photos, const std::string& first,
                             const std::string& second,
                             std::map<std::string, std::vector<QPoint>>& secondPoints)
{
    if (!QDir().mkpath(QString::fromStdString(first)) ||
        !QDir().mkpath(QString::fromStdString(second)))
        return false;
    const struct
    {
        const char* name;
        double degrees, scale;
        QRect crop;
    } seconds[] = {{"cheetah", 8, 0.9, QRect(60, 80, 900, 700)},
                   {"tiger", -6, 1.1, QRect(150, 60, 1000, 700)},
                   {"tabby-cat", 5, 0.95, QRect(40, 70, 900, 600)}};
    for (const auto& s : seconds) {
        const Photo& photo = photos.at(s.name);
        std::vector<QPoint> mapped;
        if (!writeDatedPhoto(photo.source, first + "/" + s.name + ".jpg", photo.date) ||
            !writeSecondCapture(photo.source, second + "/" + s.name + "2.jpg",
                                "2012" + photo.date.substr(4), s.degrees, s.scale, s.crop,
                                photo.points, mapped))
            return false;
        secondPoints[s.name] = mapped;
    }
    return true;
}

// Capture histories.

inline std::string baseName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

// The rows of a rebuilt history file by individual, each row's entries (one field per sample,
// or date and name for DatesAndChains) in sorted order: the repository is listed in file-system
// order. Empty when the file's frame (header, empty line, no final line end) is wrong.
inline std::map<std::string, std::vector<std::string>>
historyRows(const std::string& path, const std::string& header, int fieldsPerSample)
{
    const std::string text = testutils::readFile(path);
    std::map<std::string, std::vector<std::string>> rows;
    if (text.rfind(header + "\n\n", 0) != 0 || text.back() == '\n')
        return rows;
    const QStringList lines = QString::fromStdString(text.substr(header.size() + 2)).split('\n');
    for (const QString& line : lines) {
        QStringList fields = line.split(',');
        if (fields.size() < 2 || !fields.last().isEmpty())
            return {};
        fields.removeLast();
        const std::string individual = fields.takeFirst().toStdString();
        std::vector<std::string> entries;
        for (int i = 0; i + fieldsPerSample <= fields.size(); i += fieldsPerSample)
            entries.push_back(fields.mid(i, fieldsPerSample).join(',').toStdString());
        std::sort(entries.begin(), entries.end());
        rows[individual] = entries;
    }
    return rows;
}

using Rows = std::map<std::string, std::vector<std::string>>;

// The rows of every search's Results.csv under the project's results folder, in the order of
// their folders' names, each file checked to start with its header.
inline QStringList resultsRows(const std::string& resultsFolder)
{
    QStringList rows;
    QDir folder(QString::fromStdString(resultsFolder));
    for (const QString& dated : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const std::string file = resultsFolder + dated.toStdString() + "/Results.csv";
        if (!QFileInfo::exists(QString::fromStdString(file)))
            continue;
        QStringList lines = QString::fromStdString(testutils::readFile(file)).split('\n');
        if (lines.takeFirst() != QStringLiteral("CAPTURE IMG,DDBB IMG") || lines.takeLast() != "")
            return {QStringLiteral("bad file ") + dated};
        rows += lines;
    }
    return rows;
}

// DD/MM/YYYY of an EXIF date.
inline std::string dayOf(const std::string& exif)
{
    return exif.substr(8, 2) + "/" + exif.substr(5, 2) + "/" + exif.substr(0, 4);
}

// Access to the window's actions, viewers and bridge, as a user sees them.
class WorkflowDriver
{
public:
    explicit WorkflowDriver(MainWindow& window) : w(window) {}

    // The window's action of that name (its member's).
    QAction* action(const char* name) const { return w.findChild<QAction*>(name); }
    QAction* newProjectAct() const { return action("newProjectAct"); }
    QAction* openProjectAct() const { return action("openProjectAct"); }
    QAction* openAct() const { return action("openAct"); }
    QAction* openBatchAct() const { return action("openBatchAct"); }
    QAction* saveAct() const { return action("saveAct"); }
    QAction* saveNextAct() const { return action("saveNextAct"); }
    QAction* searchAct() const { return action("searchAct"); }
    QAction* searchBatchAct() const { return action("searchBatchAct"); }
    QAction* discardAct() const { return action("discardAct"); }
    QAction* nextAct() const { return action("nextAct"); }
    QAction* previousAct() const { return action("previousAct"); }
    QAction* undoAct() const { return action("undoAct"); }
    QAction* redoAct() const { return action("redoAct"); }
    QAction* deletePointAct() const { return action("deletePointAct"); }
    QAction* fitToWindowAct() const { return action("fitToWindowAct"); }
    QAction* zoomInAct() const { return action("zoomInAct"); }
    QAction* proposeAct() const { return action("proposeAct"); }
    QAction* acceptProposalsAct() const { return action("acceptProposalsAct"); }
    QAction* individualsAct() const { return action("individualsAct"); }
    QAction* matchAct() const { return action("matchAct"); }
    QSpinBox* sizeSpinBox() const { return w.findChild<QSpinBox*>("sizeSpinBox"); }
    QAction* updateDDBBAct() const { return action("updateDDBBAct"); }
    QAction* multicharToolAct() const { return action("multicharToolAct"); }

    QWidget* centralWidget() const { return static_cast<QMainWindow&>(w).centralWidget(); }
    // The open project's pieces, through the session of its method (null for the other method).
    const SpotSession* spot() const { return dynamic_cast<const SpotSession*>(w.methodSession()); }
    const TemplateSession* templ() const
    {
        return dynamic_cast<const TemplateSession*>(w.methodSession());
    }
    V3aGUIBridge* v3aBridge() const { return spot() ? spot()->bridge() : nullptr; }
    ITmGUIBridge* itmBridge() const { return templ() ? templ()->bridge() : nullptr; }
    ImageViewer* imageViewer() const { return spot() ? spot()->annotationWindow() : nullptr; }
    ImageViewerITM* imageViewerITM() const
    {
        return templ() ? templ()->annotationWindow() : nullptr;
    }
    ResultsViewer* resultsViewer() const { return spot() ? spot()->resultsPanel() : nullptr; }
    ResultsViewerITM* resultsViewerITM() const
    {
        return templ() ? templ()->resultsPanel() : nullptr;
    }
    ProgressDialog* progressDialog() const { return w.findChild<ProgressDialog*>(); }
    // The open project's name, which its folder has; empty without a project.
    std::string projectName() const
    {
        const MethodSession* session = w.methodSession();
        return session ? bytestring::toBytes(
                             QDir(bytestring::fromBytes(session->files().root)).dirName())
                       : std::string();
    }
    // 0 spot patterns, 1 templates, -1 without a project.
    int methodIndex() const { return spot() ? 0 : templ() ? 1 : -1; }
    // A batch on an empty repository files each photograph as a new individual: Save Next is
    // offered, Save and Search are not.
    bool batchOnEmptyRepository() const
    {
        return saveNextAct()->isEnabled() && !saveAct()->isEnabled();
    }
    // The folder the capture dialogs start in, as Open... shows it (the dialog is cancelled).
    QString defaultPath() const
    {
        QString shown;
        DialogScript script;
        script.then("Open File", [&shown](QWidget* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                shown = files->directory().absolutePath();
                files->reject();
            }
        });
        openAct()->trigger();
        completed(script);
        return shown;
    }
    // Whether a search runs on the open project.
    bool searchRunning() const
    {
        if (V3aGUIBridge* bridge = v3aBridge())
            return bridge->searchRunning();
        if (ITmGUIBridge* bridge = itmBridge())
            return bridge->searchRunning();
        return false;
    }
    SearchProgress* searchProgress() const
    {
        return v3aBridge()   ? v3aBridge()->searchProgress()
               : itmBridge() ? itmBridge()->searchProgress()
                             : nullptr;
    }

    // The end of a search as the window sees it: the annotation window makes way for a results
    // panel of n captures.
    void searchEnded(int n) { w.slotSearchV3aFinished(n); }
    // The end of the spot-pattern bridge's thread.
    void searchThreadEnded() { w.slotFinished(); }

    // Triggers action (which must be enabled, as for a user) while script answers its dialogs.
    bool run(QAction* action, DialogScript& script)
    {
        if (!action->isEnabled()) {
            qWarning("action %s is disabled", qPrintable(action->text()));
            return false;
        }
        action->trigger();
        return completed(script);
    }

    // Triggers a search action as run does, then waits for the search to end (the results panel
    // up, or the window back as it was).
    bool runSearch(QAction* action, DialogScript& script, int timeoutMs = 60000)
    {
        if (!action->isEnabled()) {
            qWarning("action %s is disabled", qPrintable(action->text()));
            return false;
        }
        action->trigger();
        QDeadlineTimer deadline(timeoutMs);
        while (searchRunning() && !deadline.hasExpired())
            QTest::qWait(10);
        if (searchRunning()) {
            qWarning("the search did not end within %d ms", timeoutMs);
            return false;
        }
        return completed(script);
    }

    // Starts Search Batch over captures captures, holds the search as capture `at` begins, checks
    // that the window keeps working meanwhile, and clicks the progress panel's Cancel. Empty when
    // all went as a user would see it, otherwise what did not.
    QString cancelBatchSearchAt(int at, int captures)
    {
        if (!w.methodSession() || !searchBatchAct()->isEnabled())
            return "Search Batch is not available";
        SearchProgress* progress = searchProgress();
        auto reached = std::make_shared<std::atomic<bool>>(false);
        progress->setCaptureObserver([progress, reached, at](int capture, int) {
            if (capture != at)
                return;
            *reached = true;
            QElapsedTimer waited;
            waited.start();
            while (!progress->stopRequested() && waited.elapsed() < 10000)
                QThread::msleep(5);
        });
        struct Forget
        {
            SearchProgress* progress;
            ~Forget() { progress->setCaptureObserver(nullptr); }
        } forget{progress};

        searchBatchAct()->trigger();
        if (!waitUntil([&] { return reached->load(); }, 30000))
            return QString("the search never began capture %1").arg(at);
        ProgressDialog* dialog = progressDialog();
        if (!dialog || !dialog->cancelButton())
            return "no progress panel with a Cancel button";
        // The panel is refreshed by a timer of the GUI thread while the search thread is held:
        // the window is not blocked by the search.
        const QString expected =
            QString("Capture %1 of %2: 0 % of the repository").arg(at).arg(captures);
        if (!waitUntil([&] { return dialog->statusLabel()->text() == expected; }, 5000))
            return "the panel says \"" + dialog->statusLabel()->text() + "\"";
        if (annotationView() && annotationView()->isEnabled())
            return "the photograph takes clicks during the search";
        if (searchBatchAct()->isEnabled() || openAct()->isEnabled() || openBatchAct()->isEnabled())
            return "project actions are enabled during the search";
        dialog->cancelButton()->click();
        if (!waitUntil([&] { return !searchRunning() && !progressDialog(); }, 10000))
            return "the search did not end after Cancel";
        return {};
    }

    template <typename Condition> static bool waitUntil(Condition done, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QTest::qWait(10);
        return done();
    }

    // The photograph being annotated.
    SubQGraphicsView* annotationView() const
    {
        const auto views = centralWidget()->findChildren<SubQGraphicsView*>();
        return views.size() == 1 ? views.front() : nullptr;
    }

    // A left click on pixel p of the photograph, scrolled into sight first.
    static void clickAt(SubQGraphicsView* view, const QPoint& p)
    {
        const QPointF centre(p.x() + 0.5, p.y() + 0.5);
        view->centerOn(centre);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(centre));
    }

    bool clickAll(const std::vector<QPoint>& points) const
    {
        SubQGraphicsView* view = annotationView();
        if (!view)
            return false;
        for (const QPoint& p : points)
            clickAt(view, p);
        return true;
    }

    // The results panel's candidates, one line "<rank> - <score>\t<individual>" per row of its
    // table (an individual's other samples after it), and its buttons.
    QStringList candidateLines() const
    {
        QStringList lines;
        const auto tables = centralWidget()->findChildren<QTreeWidget*>("candidates");
        if (tables.size() == 1)
            for (QTreeWidgetItemIterator it(tables.front()); *it; ++it)
                lines << (*it)->text(0) + " - " + (*it)->text(1) + "\t" + (*it)->text(2);
        return lines;
    }
    QPushButton* panelButton(const QString& text) const
    {
        for (auto* button : centralWidget()->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

private:
    MainWindow& w;
};

// The command line run in process, as a user would type it; its exit code (errors are warned).
inline int runCli(const std::vector<std::string>& arguments)
{
    QStringList list{"morvane-cli"};
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    std::ostringstream out;
    std::ostringstream err;
    const int exit = CommandLine::run(list, out, err);
    if (exit != 0)
        qWarning("morvane-cli %s: %s", qPrintable(list.join(' ')), err.str().c_str());
    return exit;
}

// morvane-cli as a program of its own beside the window, as another user's would be; its exit
// code (errors are warned).
inline int runCliProcess(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess cli;
    cli.start(QStringLiteral(MORVANE_CLI), list);
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        return -1;
    }
    if (cli.exitCode() != 0)
        qWarning("morvane-cli %s: %s", qPrintable(list.join(' ')),
                 cli.readAllStandardError().constData());
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

// The points of the cheetah photograph of the test data: its three references (the template
// method takes the first two), then twelve spots.
inline const std::vector<QPoint>& cheetahPoints()
{
    static const std::vector<QPoint> points = {{330, 300}, {720, 300}, {520, 420}, {380, 320},
                                               {420, 280}, {460, 330}, {500, 270}, {540, 310},
                                               {580, 260}, {620, 300}, {660, 250}, {700, 330},
                                               {450, 380}, {560, 360}, {640, 400}};
    return points;
}

// morvane-cli annotate of photo in the project at root with points (left, right and, for the
// spot-pattern method, bottom, then the spots), under name when one is given.
inline bool annotateWithCli(const std::string& root, int method, const std::string& photo,
                            const std::vector<QPoint>& points, const std::string& name = {})
{
    static const char* const references[] = {"left", "right", "bottom"};
    const std::size_t referenceCount = method == 0 ? 3 : 2;
    std::string csv;
    for (std::size_t k = 0; k < points.size() && (method == 0 || k < referenceCount); ++k)
        csv += std::string(k < referenceCount ? references[k] : "spot") + "," +
               std::to_string(points[k].x()) + "," + std::to_string(points[k].y()) + "\n";
    const std::string file = root + ".points.csv";
    // The tests' photographs are copies of a few photographs, already in the project as often
    // as not.
    std::vector<std::string> arguments{"annotate", root, photo,
                                       "--points", file, "--allow-duplicate"};
    if (!name.empty())
        arguments.insert(arguments.end(), {"--name", name});
    return testutils::writeFile(file, csv) && runCli(arguments) == 0;
}

// Copies the results list of capture from whichever search folder under resultsFolder holds it
// to copy: filing the capture takes the list away.
inline bool keepResultsList(const std::string& resultsFolder, const std::string& capture,
                            const std::string& copy)
{
    for (const auto& entry : std::filesystem::directory_iterator(resultsFolder)) {
        const std::string list = entry.path().string() + "/logs/" + capture + ".scl";
        if (std::filesystem::is_regular_file(list))
            return std::filesystem::copy_file(list, copy);
    }
    return false;
}

// A results list as lines to compare between projects: its announced count, then each entry
// with its score to the last bit, the project's own folder written ROOT/.
inline QStringList resultsListLines(const std::string& path, const std::string& root)
{
    QStringList lines;
    const std::optional<ResultsListFile::Contents> list = ResultsListFile::read(path);
    if (!list)
        return lines;
    lines << QString::number(list->announced);
    for (const ResultsListFile::Entry& entry : list->entries)
        lines << QString::fromStdString(entry.name).replace(QString::fromStdString(root), "ROOT/") +
                     " " + QString::number(entry.score, 'g', 17);
    return lines;
}

} // namespace workflow
