#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDomDocument>
#include <QString>

#include "common/StringList.h"
#include "kb/ToolCommand.h"
#include "storage/FeaturesFile.h"
#include "storage/FilesManager.h"

class QDomNode;
class QStandardItem;
class QStandardItemModel;

// The knowledge base of a spot-pattern project: checks and repairs the samples' features files
// against the project's feature schema, hands the samples' features to the add tool, builds the
// query of a feature-filtered search and turns its answer into repository sample paths.
class Multichar
{
public:
    // readXML besides 1, 0, -1, -2 and -3: the file was read into doc, but there is no schema
    // (metadata.xml missing or not XML) to check it against.
    static constexpr int NO_SCHEMA = -4;

    // The wait for the ask tool's answer: polled every POLL_MS; given up ANSWER_AFTER_END_MS
    // after the tool has ended without one, or after ANSWER_TOTAL_MS in all (the tool itself
    // gives up on a busy store after 30 s).
    static constexpr int POLL_MS = 100;
    static constexpr int ANSWER_AFTER_END_MS = 2000;
    static constexpr int ANSWER_TOTAL_MS = 60000;
    // One add run of the rebuild carries the triples of many samples, up to about this many
    // argument bytes (well within the system's limit), and is waited for at most ADD_RUN_MS.
    static constexpr std::size_t ADD_RUN_BYTES = 512 * 1024;
    static constexpr int ADD_RUN_MS = 300000;
    // The rebuild's wait for the store's lock before it empties the store (an add run waits as
    // long for its turn).
    static constexpr int STORE_LOCK_MS = 120000;

    // The host of ontologyNamespace comes from the user setting "KnowledgeBase/ontologyHost"
    // (QSettings, organisation and application "Morvane"); DEFAULT_ONTOLOGY_HOST when it is not
    // set or is not a plain host name (letters, digits, "-" and ".", an optional ":port").
    static constexpr const char* DEFAULT_ONTOLOGY_HOST = "localhost";
    static std::string ontologyNamespaceSetting();

    // The folder that holds the projects folder: root cut before its last "/", then after the
    // now-last "/" (D:/w/ProyectosV3a/seals gives D:/w/).
    static std::string kbBaseOf(const std::string& root);

    // kbBase: where the tools' jars are; root: the project folder, without a final "/". No file
    // is touched.
    Multichar(const std::string& kbBase, const std::string& root);
    virtual ~Multichar();
    Multichar(const Multichar&) = delete;
    Multichar& operator=(const Multichar&) = delete;

    // schemaModel from the schema; 1 done, 0 not read.
    int openXML(const std::string& path);
    // Loads a features file into doc and checks it against the schema: 1 fits, 0 not opened,
    // -1 not XML, -2 values the schema does not know, -3 features missing, NO_SCHEMA.
    int readXML(const std::string& path);
    // query rebuilt from doc (the command-line form: inner quotes as backslash and quote).
    std::string buildQuery();
    // The answer file into doc; false while it cannot be opened or is not XML.
    bool loadResults(const std::string& path);
    // Names the sample in doc after its files: a capture renamed as it was filed keeps its old
    // name inside its features file, but the store must know it by its name in the repository.
    void nameSample(const std::string& sample);
    // Repository sample paths (".fgp") named by the answer in doc, in answer order.
    StringList resultsList(const std::string& repositoryFolder);
    // Starts the add tool, not waited for, with the sample in doc under the individual. 1
    // started; 0 when doc holds no features file or Java could not be started.
    int addToKB(const std::string& root, const std::string& individual);
    // Samples that changed place in the repository (a correction of the catalogue): every
    // triple of their earlier places (gone: "individual/sample") is forgotten and the samples
    // at their places now (arrived: each one's features file with its individual) are added,
    // in one run of the add tool, waited for, so that the store never names a place a sample
    // has left. An arrived sample whose features file does not fit the schema is left for the
    // next rebuild, as a filing leaves it. 1 when the store took it all, 0 otherwise.
    int relocateInKB(const std::string& projectRoot, const std::vector<std::string>& gone,
                     const std::vector<std::pair<std::string, std::string>>& arrived);
    // Rebuilds the store from every sample of the repository, repairing the features files;
    // 1 when every sample is in the store, 0 when some could not be added.
    int updateDDBB(const std::string& repositoryFolder);
    // folder + name + ".xml" from schemaModel; false when it cannot be written.
    bool writeSchemaFeatures(const QString& folder, const QString& name);
    // The features file at path from matchedModel; false when it cannot be written.
    bool rewriteFeatures(const std::string& path);
    // Adds to matchedModel the ticked values of schemaModel (below parent) whose features it
    // lacks.
    void completeMissing(QStandardItem* parent);

    // The add tool's command for the sample in doc under the individual, as addToKB starts it
    // (command is its line); false when doc holds no features file.
    bool buildAddCommand(const std::string& root, const std::string& individual, ToolCommand& add);
    // The ask tool's command for query: store root/KnowledgeBase, answer root/results.xml.
    ToolCommand askCommand(const std::string& query) const;
    // The feature filter of a search: reads the capture's features file (beside its ".fgp"),
    // asks the store and, when the answer came, sets samples to the repository samples it
    // names and returns true. False (samples untouched) when no answer came within the bounds.
    bool filterRepository(const std::string& capturePath, const std::string& repositoryFolder,
                          StringList& samples);

    QDomDocument doc;
    std::string query;
    StringList resultSamples;
    std::string metadataPath;
    std::string ontologyNamespace;
    std::string addCommand;
    std::string kbName;
    std::string currentCapture;
    std::string command;
    QString mismatches;
    FilesManager files;
    std::unique_ptr<QStandardItemModel> schemaModel;
    std::unique_ptr<QStandardItemModel> matchedModel;
    std::int32_t featureRowCount;
    std::int32_t matchedRowCount;
    std::int32_t featureCount;
    std::int32_t writtenCount;
    std::string nameTag;
    std::string valueTag;
    QStandardItem* currentFeature;
    // Process id of the last add run addToKB started (0 when none started).
    std::int64_t addPid;

private:
    // The add command for the store of root, without triples yet.
    ToolCommand newAddCommand(const std::string& root) const;
    // Appends the class triple and the feature triples of the sample in doc; false when doc
    // holds no features file.
    bool appendSampleTriples(ToolCommand& add, const std::string& individual);
    bool runAdd(const ToolCommand& add);
    void buildTree(const QDomNode& first);
    void matchValues(const QDomDocument& features);
    bool selectValue(QStandardItem* parent, const QString& feature, const QString& value);
    // The ticked values below parent, depth-first in row order.
    static FeaturesFile::Values checkedValues(QStandardItem* parent);
    bool writeFeatures(const QString& sample, QStandardItemModel* model, const QString& path);
    // The repair of one repository sample for the rebuild; true when its features file is
    // ready to be added.
    bool prepareSample(const std::string& features, bool haveSchema);

    std::string kbBase;
    std::string root;
};
