/*
 * Drives a TreeViewer through loading a schema, ticking values, saving them and reading them back,
 * and compares the resulting tree, files and console output with exact expectations. Qt Test calls
 * init before and cleanup after every test function and data row, so one temporary folder lives
 * for just that run. A test normally loads a schema with open, changes ticks through the items
 * that value finds, and judges the state by the list from ticked. Saving goes through
 * FeaturesFile, reading through the viewer's readXML. When a read is expected to raise a warning
 * box, answerWarning has to be called first, because the box blocks until it is answered.
 */
#include <memory>
#include <string>

#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "storage/FeaturesFile.h"
#include "storage/MetadataTemplate.h"
#include "viewers/SubQStandardItem.h"
#include "viewers/TreeViewer.h"

using testutils::answerNextModal;
using testutils::ModalAnswer;

namespace {

// Sex and Age offer "Unknown" while Coat does not, which lets the tests contrast features that
// fall back to a default with one that stays empty.
const std::string twoFeatureSchema = "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<data>\n"
                                     "\t<feature>\n"
                                     "\t\t<name>Sex</name>\n"
                                     "\t\t<value>Male</value>\n"
                                     "\t\t<value>Female</value>\n"
                                     "\t\t<value>Unknown</value>\n"
                                     "\t</feature>\n"
                                     "\t<feature>\n"
                                     "\t\t<name>Age</name>\n"
                                     "\t\t<value>Adult</value>\n"
                                     "\t\t<value>Young</value>\n"
                                     "\t\t<value>Unknown</value>\n"
                                     "\t</feature>\n"
                                     "\t<feature>\n"
                                     "\t\t<name>Coat</name>\n"
                                     "\t\t<value>Spotted</value>\n"
                                     "\t\t<value>Plain</value>\n"
                                     "\t</feature>\n"
                                     "</data>\n";

// Expected byte for byte at the start of saved files, newline included, and reused as the head of
// some input files.
const std::string declaration = "<?xml version='1.0' encoding='utf-8'?>\n";

// What a warning box showed, read from inside its event loop before it was answered.
struct BoxSeen
{
    QString title, text, details;
    // An entry is the button's text, a colon and the number of its role, so an OK button with the
    // action role is stored as "OK:3".
    QStringList buttons;
    // The defaults differ from what a real warning shows, so the comparisons fail if no box was
    // recorded.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

// Registers the handler for a box that does not exist yet, so call it before the read that opens
// the box. The handler fills seen by reference, which means seen has to stay in scope until that
// read returns. Callers check outcome->seen first, to tell a box that never appeared from one with
// wrong content.
void answerWarning(BoxSeen& seen, std::shared_ptr<ModalAnswer> outcome)
{
    answerNextModal(
        [&seen](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.details = box->detailedText();
            seen.icon = box->icon();
            seen.parent = box->parentWidget();
            // Qt adds its own "Show Details..." button for the detailed text.
            for (QAbstractButton* button : box->buttons())
                if (!button->text().startsWith("Show Details"))
                    seen.buttons << button->text() + ":" +
                                        QString::number(int(box->buttonRole(button)));
            // The click comes last: it closes the box and lets the blocked read go on, so
            // everything wanted from the box has to be copied before it.
            QTest::mouseClick(testutils::buttonWithText(box, "OK"), Qt::LeftButton);
        },
        outcome);
}

} // namespace

// Qt Test finds the tests as private slots, in declaration order, and pairs a slot with the one of
// the same name ending in _data, which supplies its rows. Helpers stay outside the slots section
// so that they are not run as tests.
class TestTreeViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultSchema();
    void oneTickPerFeature();
    void tickThroughTheView();
    void unknownFallBack();
    void schemaStructure();
    void openFailuresKeepTree_data();
    void openFailuresKeepTree();
    void saveExamples();
    void saveSeveralFeaturesAndEscaping();
    void saveChecksElementNames_data();
    void saveChecksElementNames();
    void saveFailsOnMissingFolder();
    void readWritten();
    void readMismatches();
    void readFailures_data();
    void readFailures();
    void readWithoutSchema();
    void hostileFiles();

private:
    // Checked values of the tree, as "Feature=Value" in tree order.
    static QStringList ticked(const TreeViewer& tree)
    {
        // A feature with two ticked values would give two entries, so comparing this list also
        // proves that the previous tick was removed. A viewer without a schema gives an empty
        // list.
        QStringList result;
        const QStandardItemModel* model = tree.getModel();
        if (!model)
            return result;
        for (int f = 0; f < model->rowCount(); ++f) {
            const QStandardItem* feature = model->item(f);
            for (int v = 0; v < feature->rowCount(); ++v)
                if (feature->child(v)->checkState() == Qt::Checked)
                    result << feature->text() + "=" + feature->child(v)->text();
        }
        return result;
    }
    // Finds a value by exact text under the feature of that name and returns the first match, or
    // null if there is none. A schema must be loaded, since the model is used unchecked. Texts are
    // compared as displayed, so a value written as a&lt;b in the XML is looked up as a<b.
    static QStandardItem* value(const TreeViewer& tree, const QString& feature, const QString& text)
    {
        const QStandardItemModel* model = tree.getModel();
        for (int f = 0; f < model->rowCount(); ++f)
            if (model->item(f)->text() == feature)
                for (int v = 0; v < model->item(f)->rowCount(); ++v)
                    if (model->item(f)->child(v)->text() == text)
                        return model->item(f)->child(v);
        return nullptr;
    }
    // Gives the full path of the written file, or an empty string when writing failed.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder->file(name);
        if (!testutils::writeFile(path, bytes))
            return {};
        return path;
    }
    // Writes the schema to metadata.xml in the test's folder on every call, so a second open
    // replaces the file of the first. readMismatches relies on that name when it checks the path
    // shown in the warning. The capture keeps the viewer's messages out of the test log.
    bool open(TreeViewer& tree, const std::string& schema)
    {
        testutils::StreamCapture out;
        return tree.openXML(QString::fromStdString(write("metadata.xml", schema)));
    }
    // Returns the viewer's result unchanged. The tests pin four: 1 for a file read without
    // mismatches, 0 for one that cannot be opened, -1 for one that is refused or not valid XML,
    // and -2 when some entries matched nothing and a warning box was shown. The captured text has
    // to be fetched here because the capture ends with this function.
    int read(TreeViewer& tree, const std::string& path, std::string* output = nullptr)
    {
        testutils::StreamCapture out;
        const int result = tree.readXML(path);
        if (output)
            *output = out.text();
        return result;
    }
    // The trailing slash is needed because save joins folder and name without adding a separator.
    QString dir() const { return QString::fromStdString(folder->path()) + "/"; }
    // The tree's ticked values written as the sample's features file, as the bridge writes them
    // when the annotation window hands them on.
    static bool save(const TreeViewer& tree, const QString& folder, const QString& name)
    {
        // The name is used twice: unchanged for the file, and passed on for the root element,
        // where it may be altered. Sample "cap 7" gives the file "cap 7.xml" with the root
        // Features_cap_7.
        return FeaturesFile::write(QFile::encodeName(folder + name + ".xml").toStdString(), name,
                                   tree.checkedValues());
    }

    std::unique_ptr<testutils::TempFolder> folder;
};

void TestTreeViewer::init()
{
    // A new folder for every run keeps files of one data row from being found by the next, which
    // matters for rows that expect a file to be missing.
    folder = std::make_unique<testutils::TempFolder>();
    QVERIFY(folder->isValid());
}

void TestTreeViewer::cleanup()
{
    folder.reset();
}

void TestTreeViewer::defaultSchema()
{
    TreeViewer tree;
    // Model and view do not exist until a schema has been opened, so callers of these getters must
    // expect null before that.
    QVERIFY(!tree.getModel());
    QVERIFY(!tree.getTreeView());

    // Uses write and openXML directly instead of the open helper, because open discards the output
    // that is compared below.
    const std::string path = write("metadata.xml", metadataTemplate);
    testutils::StreamCapture out;
    QVERIFY(tree.openXML(QString::fromStdString(path)));
    QCOMPARE(QString::fromStdString(out.text()),
             QString::fromStdString("TreeViewer::openXML(" + path + ")\n"));

    const QStandardItemModel* model = tree.getModel();
    QVERIFY(model);
    QCOMPARE(model->columnCount(), 1);
    QCOMPARE(model->rowCount(), 1);
    const QStandardItem* sex = model->item(0);
    QCOMPARE(sex->text(), QString("Sex"));
    QVERIFY(!sex->isEditable());
    QVERIFY(!sex->isCheckable());
    // A plain QStandardItem would pass the text and flag checks, so the cast makes sure that the
    // feature row, and below its value rows, are of the special item type.
    QVERIFY(dynamic_cast<const SubQStandardItem*>(sex));
    QStringList values;
    for (int v = 0; v < sex->rowCount(); ++v) {
        const QStandardItem* item = sex->child(v);
        values << item->text();
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isEditable());
        QVERIFY(dynamic_cast<const SubQStandardItem*>(item));
    }
    QCOMPARE(values, QStringList({"Male", "Female", "Unknown"}));
    // Nothing has been ticked yet, so this tick is the default set while loading.
    QCOMPARE(ticked(tree), QStringList{"Sex=Unknown"});

    const QTreeView* view = tree.getTreeView();
    QVERIFY(view);
    // Being a child of the viewer, the view is deleted along with it by Qt. The casts here and
    // below give QCOMPARE two operands of the same type.
    QCOMPARE(view->parentWidget(), static_cast<QWidget*>(&tree));
    QCOMPARE(view->model(), static_cast<const QAbstractItemModel*>(model));
    QCOMPARE(view->minimumHeight(), 400);
    // Equal minimum and maximum fix the width at 200, whereas for the height a lower bound is
    // checked.
    QCOMPARE(view->minimumWidth(), 200);
    QCOMPARE(view->maximumWidth(), 200);
    QVERIFY(view->isExpanded(model->index(0, 0)));
    QVERIFY(view->isHeaderHidden());
    // The viewer itself is never shown here, so isVisible would be false; isHidden tells whether
    // the view was explicitly hidden.
    QVERIFY(!view->isHidden());
}

void TestTreeViewer::oneTickPerFeature()
{
    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    // The default tick on "Unknown" has to vanish by itself when "Male" is ticked, since nothing
    // here clears it.
    value(tree, "Sex", "Male")->setCheckState(Qt::Checked);
    QCOMPARE(ticked(tree), QStringList{"Sex=Male"});
    // As the view does it: through the model.
    QStandardItemModel* model = tree.getModel();
    QVERIFY(model->setData(value(tree, "Sex", "Female")->index(), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(ticked(tree), QStringList{"Sex=Female"});
    // Unticking normalizes nothing: the feature may stay without a value.
    value(tree, "Sex", "Female")->setCheckState(Qt::Unchecked);
    QVERIFY(ticked(tree).isEmpty());
}

void TestTreeViewer::tickThroughTheView()
{
    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    // Leaves some room around the view, which is 200 wide and at least 400 high.
    tree.resize(220, 420);
    tree.show();
    // Key events are sent only once the window is really on screen; otherwise the outcome could
    // depend on the window system's timing.
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTreeView* view = tree.getTreeView();
    view->setFocus();
    // Space toggles the check box of the current index, so the value has to be made current before
    // the key is sent.
    view->setCurrentIndex(value(tree, "Sex", "Male")->index());
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(ticked(tree), QStringList{"Sex=Male"});
}

void TestTreeViewer::unknownFallBack()
{
    TreeViewer tree;
    QVERIFY(open(tree, twoFeatureSchema));
    // Every feature that offers "Unknown" starts with it; the others start empty.
    QCOMPARE(ticked(tree), QStringList({"Sex=Unknown", "Age=Unknown"}));

    // The tick clears "Unknown" within Sex and leaves the other features as they are.
    value(tree, "Sex", "Male")->setCheckState(Qt::Checked);
    QCOMPARE(ticked(tree), QStringList({"Sex=Male", "Age=Unknown"}));

    // Age left without a value falls back to "Unknown" the next time anything is ticked.
    value(tree, "Age", "Unknown")->setCheckState(Qt::Unchecked);
    // Age is missing from the list because the fallback runs on a tick, not on the untick that
    // emptied the feature.
    QCOMPARE(ticked(tree), QStringList({"Sex=Male"}));
    value(tree, "Coat", "Plain")->setCheckState(Qt::Checked);
    QCOMPARE(ticked(tree), QStringList({"Sex=Male", "Age=Unknown", "Coat=Plain"}));

    // A feature without "Unknown" can be left empty for good.
    value(tree, "Coat", "Plain")->setCheckState(Qt::Unchecked);
    // This tick starts the fallback again, yet Coat stays out of the list because it has no
    // "Unknown" to return to.
    value(tree, "Sex", "Female")->setCheckState(Qt::Checked);
    QCOMPARE(ticked(tree), QStringList({"Sex=Female", "Age=Unknown"}));
}

void TestTreeViewer::schemaStructure()
{
    // Only the text of "name" and "value" elements counts, wherever they sit; a value before
    // the first name has no feature to join.
    TreeViewer tree;
    // A value joins the latest name before it in document order, whatever the nesting. "Orphan"
    // comes before any name and is dropped, "Male" and the later "Unknown" both go to Sex although
    // they sit at different depths, and Age ends up with no values.
    QVERIFY(open(tree, "<?xml version='1.0'?>\n"
                       "<!-- a comment -->\n"
                       "<anything>\n"
                       "  <value>Orphan</value>\n"
                       "  <group><item><name>Sex</name></item>\n"
                       "    <other>Ignored</other>\n"
                       "    <deep><value>Male</value></deep>\n"
                       "  </group>\n"
                       "  <value>Unknown</value>\n"
                       "  <name>Age</name>\n"
                       "</anything>\n"));
    const QStandardItemModel* model = tree.getModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->item(0)->text(), QString("Sex"));
    QCOMPARE(model->item(0)->rowCount(), 2);
    QCOMPARE(model->item(0)->child(0)->text(), QString("Male"));
    QCOMPARE(model->item(0)->child(1)->text(), QString("Unknown"));
    QCOMPARE(model->item(1)->text(), QString("Age"));
    // A feature without values remains in the tree as an empty row and gets no default tick.
    QCOMPARE(model->item(1)->rowCount(), 0);
    QCOMPARE(ticked(tree), QStringList{"Sex=Unknown"});
}

void TestTreeViewer::openFailuresKeepTree_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("diagnostic");

    // The %1 is replaced by the file's path in the test. The content of this row is unused, since
    // no file is written for it.
    QTest::newRow("missing") << "missing.xml" << QByteArray() << "ERROR: Can't open the file %1";
    QTest::newRow("not XML") << "broken.xml" << QByteArray("<data><name>Sex</data>")
                             << "ERROR: The file %1 is not a valid xml.";
    QTest::newRow("empty") << "empty.xml" << QByteArray("")
                           << "ERROR: The file %1 is not a valid xml.";
}

void TestTreeViewer::openFailuresKeepTree()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, diagnostic);

    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    value(tree, "Sex", "Male")->setCheckState(Qt::Checked);
    // Both pointers are taken before the failing call. Comparing them afterwards shows that the
    // very same model and view survive, not equal copies built anew.
    const QStandardItemModel* model = tree.getModel();
    const QTreeView* view = tree.getTreeView();

    const QString path = dir() + file;
    if (file != "missing.xml")
        QVERIFY(testutils::writeFile(path.toStdString(), content.toStdString()));
    testutils::StreamCapture out;
    QVERIFY(!tree.openXML(path));
    // The call is logged before the file is examined, so the trace line precedes the diagnostic
    // even for a missing file.
    QCOMPARE(QString::fromStdString(out.text()),
             "TreeViewer::openXML(" + path + ")\n" + diagnostic.arg(path) + "\n");
    QCOMPARE(tree.getModel(), model);
    QCOMPARE(tree.getTreeView(), view);
    QCOMPARE(ticked(tree), QStringList{"Sex=Male"});
}

void TestTreeViewer::saveExamples()
{
    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    value(tree, "Sex", "Male")->setCheckState(Qt::Checked);
    QVERIFY(save(tree, dir(), "cap7"));
    // Comparing whole files pins the layout too: one blank of indentation, the ticked value as
    // text of the feature's element, and a newline at the end.
    QCOMPARE(testutils::readFile(folder->file("cap7.xml")),
             declaration + "<Features_cap7>\n <Sex>Male</Sex>\n</Features_cap7>\n");

    // Nothing ticked: the root alone, as an empty-element tag; the old file is replaced.
    value(tree, "Sex", "Male")->setCheckState(Qt::Unchecked);
    QVERIFY(save(tree, dir(), "cap7"));
    QCOMPARE(testutils::readFile(folder->file("cap7.xml")), declaration + "<Features_cap7/>\n");

    // A tree without schema writes the empty form as well.
    TreeViewer empty;
    QVERIFY(save(empty, dir(), "cap8"));
    QCOMPARE(testutils::readFile(folder->file("cap8.xml")), declaration + "<Features_cap8/>\n");
}

void TestTreeViewer::saveSeveralFeaturesAndEscaping()
{
    TreeViewer tree;
    QVERIFY(open(tree, "<data><feature><name>Sex</name><value>Male</value>"
                       "<value>Unknown</value></feature>"
                       "<feature><name>Mark</name><value>a&lt;b&amp;c&gt;\"d\"</value>"
                       "<value>Unknown</value></feature></data>"));
    // The schema carries entities, but the tree holds the decoded text, so that is what the lookup
    // needs.
    value(tree, "Mark", "a<b&c>\"d\"")->setCheckState(Qt::Checked);
    QVERIFY(save(tree, dir(), "K-7.b"));
    const std::string written = testutils::readFile(folder->file("K-7.b.xml"));
    // Only < and & are escaped on writing; > and the quotes may stand as they are in element text.
    // Hyphen and dot are valid within an element name, so the sample name reaches the root
    // unchanged.
    QCOMPARE(written,
             declaration +
                 "<Features_K-7.b>\n <Sex>Unknown</Sex>\n <Mark>a&lt;b&amp;c>\"d\"</Mark>\n"
                 "</Features_K-7.b>\n");

    // What was written reads back to the same ticks.
    TreeViewer again;
    QVERIFY(open(again, "<data><feature><name>Sex</name><value>Male</value>"
                        "<value>Unknown</value></feature>"
                        "<feature><name>Mark</name><value>a&lt;b&amp;c&gt;\"d\"</value>"
                        "<value>Unknown</value></feature></data>"));
    // The second viewer starts with Mark at "Unknown", so its special value can only come from the
    // file.
    QCOMPARE(read(again, folder->file("K-7.b.xml")), 1);
    QCOMPARE(ticked(again), QStringList({"Sex=Unknown", "Mark=a<b&c>\"d\""}));
}

void TestTreeViewer::saveChecksElementNames_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("root"); // the root element, when written

    QTest::newRow("valid") << "Coat_colour"
                           << "cap7" << true << "Features_cap7";
    // Bad feature names are refused rather than altered, unlike sample names: reading matches
    // features by name, so an altered one would no longer find its place in the schema.
    QTest::newRow("feature with a blank") << "Coat colour"
                                          << "cap7" << false << "";
    QTest::newRow("feature starting with a digit") << "2nd"
                                                   << "cap7" << false << "";
    QTest::newRow("feature hiding an attribute") << "Coat a='1'"
                                                 << "cap7" << false << "";
    // Written as it stands, this name would end its own tag and open another element.
    QTest::newRow("feature closing the tag") << "a/><b"
                                             << "cap7" << false << "";
    // The sample's name comes from a photograph: what cannot stand in an element name becomes
    // "_" in the root element, which no reader takes the name from.
    QTest::newRow("sample name with a blank") << "Coat"
                                              << "cap 7" << true << "Features_cap_7";
    // The ampersand, the blank and both brackets each become one underscore, so "cap&7 (2)" turns
    // into cap_7__2_.
    QTest::newRow("sample name with symbols") << "Coat"
                                              << "cap&7 (2)" << true << "Features_cap_7__2_";
    // A leading digit is fine here because the "Features_" prefix comes first in the element name.
    QTest::newRow("sample name with digits and dots") << "Coat"
                                                      << "7.2-a" << true << "Features_7.2-a";
}

void TestTreeViewer::saveChecksElementNames()
{
    QFETCH(QString, feature);
    QFETCH(QString, sample);
    QFETCH(bool, written);
    QFETCH(QString, root);

    // Escaping keeps the schema well-formed for any name in the rows: a/><b is stored as
    // a/&gt;&lt;b and decoded again on loading.
    QString escaped = feature.toHtmlEscaped();
    TreeViewer tree;
    QVERIFY(open(tree, "<data><feature><name>" + escaped.toStdString() +
                           "</name><value>Spotted</value><value>Unknown</value></feature></data>"));
    const std::string file = folder->file(sample.toStdString() + ".xml");
    testutils::StreamCapture out;
    QCOMPARE(save(tree, dir(), sample), written);
    const std::string diagnostics = out.text();
    // A refused save must leave no file behind, not even a partial one.
    QCOMPARE(QFile::exists(QString::fromStdString(file)), written);
    if (written) {
        QCOMPARE(testutils::readFile(file),
                 declaration + "<" + root.toStdString() + ">\n <" + feature.toStdString() +
                     ">Unknown</" + feature.toStdString() + ">\n</" + root.toStdString() + ">\n");
        // It reads back.
        TreeViewer again;
        QVERIFY(open(again, "<data><feature><name>" + escaped.toStdString() +
                                "</name><value>Spotted</value><value>Unknown</value></feature>"
                                "</data>"));
        // A result of 1 means that the feature was found again, even where the root no longer
        // holds the exact sample name.
        QCOMPARE(read(again, file), 1);
    } else
        QVERIFY(diagnostics.find("not a valid XML name") != std::string::npos);

    // A feature without a ticked value is not written, so its name does not matter.
    value(tree, feature, "Unknown")->setCheckState(Qt::Unchecked);
    // The rows with this sample name include the bad feature names, whose save failed above and
    // now has to succeed with the root alone.
    if (sample == "cap7")
        QVERIFY(save(tree, dir(), sample));
}

void TestTreeViewer::saveFailsOnMissingFolder()
{
    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    // Missing folders are not created; the failure is reported through the return value.
    QVERIFY(!save(tree, dir() + "no/such/folder/", "cap7"));
}

void TestTreeViewer::readWritten()
{
    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    value(tree, "Sex", "Male")->setCheckState(Qt::Checked);
    QVERIFY(save(tree, dir(), "cap7"));

    // A separate viewer starts from the default, so the tick on "Male" below can only come from
    // the file.
    TreeViewer fresh;
    QVERIFY(open(fresh, metadataTemplate));
    std::string output;
    QCOMPARE(read(fresh, folder->file("cap7.xml"), &output), 1);
    QCOMPARE(ticked(fresh), QStringList{"Sex=Male"});
    // The whole output is compared, so changing these trace messages or their order breaks the
    // test.
    QCOMPARE(output, std::string("TreeViewer::readXML\nValor: Male\nNombre padre: Sex\n"));

    // The empty form applies nothing: the schema's defaults stay.
    value(fresh, "Sex", "Male")->setCheckState(Qt::Unchecked);
    QVERIFY(save(fresh, dir(), "cap8"));
    // Opening again rebuilds the tree and restores the default that the untick above removed.
    // Without it the list would be empty after reading the empty form.
    QVERIFY(open(fresh, metadataTemplate));
    QCOMPARE(read(fresh, folder->file("cap8.xml")), 1);
    QCOMPARE(ticked(fresh), QStringList{"Sex=Unknown"});
}

void TestTreeViewer::readMismatches()
{
    TreeViewer tree;
    QVERIFY(open(tree, twoFeatureSchema));
    // The root's name is not examined; Sex=Tall and Eyes=Blue are unknown, Age=Young is applied.
    const std::string path =
        write("cap9.xml", declaration + "<Whatever>\n <Sex>Tall</Sex>\n"
                                        " <Age>Young</Age>\n <Eyes>Blue</Eyes>\n"
                                        "</Whatever>\n");
    BoxSeen seen;
    auto outcome = std::make_shared<ModalAnswer>();
    answerWarning(seen, outcome);
    // One call both applies what fits and reports the rest, so -2 does not mean that the tree was
    // left unchanged.
    QCOMPARE(read(tree, path), -2);
    QVERIFY2(outcome->seen, "no warning box");
    QVERIFY(!outcome->leftOpen);
    QCOMPARE(seen.title, QString("Error reading XML"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.parent, static_cast<QWidget*>(&tree));
    // The text names the features file first and then the schema, so the viewer has to remember
    // the path it last opened.
    QCOMPARE(seen.text, "PROBLEM SOLVED:\nThere was an error reading the file:\n" +
                            QString::fromStdString(path) + "\nThere are no correspondence with:\n" +
                            dir() + "metadata.xml");
    // Entries come in document order, and every one starts with a newline, the first included.
    QCOMPARE(seen.details, QString("\nNot found: <Sex>Tall</Sex>\nNot found: <Eyes>Blue</Eyes>"));
    QCOMPARE(seen.buttons, QStringList{"OK:" + QString::number(int(QMessageBox::ActionRole))});
    QCOMPARE(tree.getMismatches(), seen.details);
    // "Tall" matched no value of Sex, so the feature keeps its default, while Age changes from
    // "Unknown" to "Young".
    QCOMPARE(ticked(tree), QStringList({"Sex=Unknown", "Age=Young"}));
}

void TestTreeViewer::readFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("diagnostic");

    // The result 0 also tells the test to write no file for this row.
    QTest::newRow("missing") << "never-saved.xml" << QByteArray() << 0
                             << "ERROR: Can't open the file \"%1\"";
    QTest::newRow("not XML") << "broken.xml" << QByteArray("<Features_a><Sex>Male</Features_a>")
                             << -1 << "ERROR: The XML \"%1\" is not valid";
    // This row has no content either, but its result of -1 makes the test create a file of zero
    // bytes.
    QTest::newRow("empty") << "empty.xml" << QByteArray() << -1
                           << "ERROR: The XML \"%1\" is not valid";
    // The explicit length is needed because the data begins with a zero byte, where a C string
    // would end at once.
    QTest::newRow("binary") << "noise.xml" << QByteArray("\x00\xff\xfe<\x01", 5) << -1
                            << "ERROR: The XML \"%1\" is not valid";
    // Refused before the document parser, whose time grows with the square of the depth, sees
    // the text.
    QTest::newRow("nested too deep")
        << "deep.xml" << QByteArray("<F>") + QByteArray("<d>").repeated(100000) << -1
        << "ERROR: The file %1 is nested deeper than 32 levels.";
    // The blanks alone reach the limit of 16 * 1024 * 1024 = 16777216 bytes, and the two tags add
    // 7 more. The text is otherwise well-formed, so size is the sole reason for refusal.
    QTest::newRow("too large") << "large.xml"
                               << QByteArray("<F>") + QByteArray(16 * 1024 * 1024, ' ') + "</F>"
                               << -1 << "ERROR: The file %1 is larger than 16777216 bytes.";
}

void TestTreeViewer::readFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, diagnostic);

    TreeViewer tree;
    QVERIFY(open(tree, metadataTemplate));
    // A value other than the default is ticked, so a tree that had been reset to "Unknown" would
    // be noticed at the end.
    value(tree, "Sex", "Female")->setCheckState(Qt::Checked);
    const QString path = dir() + file;
    if (result != 0)
        QVERIFY(testutils::writeFile(path.toStdString(), content.toStdString()));
    // Set up before the read so that it can notice a box opened during it. These failures are
    // reported on the console alone, in contrast to mismatches.
    testutils::ModalGuard guard;
    std::string output;
    QCOMPARE(read(tree, path.toStdString(), &output), result);
    QCOMPARE(QString::fromStdString(output), "TreeViewer::readXML\n" + diagnostic.arg(path) + "\n");
    QVERIFY(guard.titles().isEmpty());
    QCOMPARE(ticked(tree), QStringList{"Sex=Female"});
}

void TestTreeViewer::readWithoutSchema()
{
    TreeViewer tree;
    const std::string path = write("cap7.xml", declaration + "<Features_cap7>\n <Sex>Male</Sex>\n"
                                                             "</Features_cap7>\n");
    BoxSeen seen;
    auto outcome = std::make_shared<ModalAnswer>();
    answerWarning(seen, outcome);
    // With no schema there is nothing to match, so the single entry is reported as not found, just
    // like an unknown feature in a loaded tree.
    QCOMPARE(read(tree, path), -2);
    QVERIFY(outcome->seen);
    QCOMPARE(seen.details, QString("\nNot found: <Sex>Male</Sex>"));
}

// Files far from what a person writes: many features, many unknown values, deep nesting.
void TestTreeViewer::hostileFiles()
{
    std::string schema = "<data>";
    // The names and values stand directly under the root without feature elements, which the
    // loader accepts. With "Unknown" offered everywhere, 300 features give 300 default ticks.
    for (int i = 0; i < 300; ++i)
        schema += "<name>F" + std::to_string(i) + "</name><value>A</value><value>Unknown</value>";
    schema += "</data>";
    TreeViewer tree;
    QVERIFY(open(tree, schema));
    QCOMPARE(tree.getModel()->rowCount(), 300);
    QCOMPARE(ticked(tree).size(), 300);

    std::string features = "<r>";
    for (int i = 0; i < 3000; ++i)
        features += "<G" + std::to_string(i) + ">x</G" + std::to_string(i) + ">";
    // The root, 25 wrappers and F1 make 27 nested elements, which stays below the limit of 32
    // levels that readFailures checks.
    for (int i = 0; i < 25; ++i)
        features += "<d>";
    features += "<F1>A</F1>";
    for (int i = 0; i < 25; ++i)
        features += "</d>";
    features += "</r>";
    BoxSeen seen;
    auto outcome = std::make_shared<ModalAnswer>();
    answerWarning(seen, outcome);
    QCOMPARE(read(tree, write("hostile.xml", features)), -2);
    QVERIFY(outcome->seen);
    // The 3000 G elements are the only ones reported: the wrappers hold no text of their own and
    // F1 finds its match.
    QCOMPARE(seen.details.count("Not found: "), 3000);
    // F1 sits behind all the unknown entries and deep inside the wrappers, so its tick shows that
    // reading went on to the end.
    QVERIFY(ticked(tree).contains("F1=A"));
}

// Creates the application object that widgets need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTreeViewer)
#include "tst_treeviewer.moc"
