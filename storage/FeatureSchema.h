#pragma once

#include <string>

class QDomDocument;

// A spot-pattern project's feature schema, metadata.xml in the project folder: the features a
// sample can carry and the values each may take (see MetadataTemplate.h for the default one).
// The default is written here alone, and the schema read within the bounds of every XML file
// of a project (featurexml::MaxFileBytes, MaxDepth).
class FeatureSchema
{
public:
    static constexpr char FileName[] = "metadata.xml";

    FeatureSchema() = delete;

    // The schema of the project at root (the project folder, without its final "/").
    static std::string pathIn(const std::string& root);
    // Gives the project at root the default schema when it has none. Anything already there,
    // even an empty or unreadable schema, is the user's and stays as it is. False when the
    // default was due and could not be written.
    static bool writeDefault(const std::string& root);
    // The schema at path into doc: 1 read, 0 not opened, -1 not XML, too large or nested too
    // deep; why not is said on the standard output.
    static int read(const std::string& path, QDomDocument& doc);
};
