#pragma once

#include <string>

#include <QUndoStack>

#include "project/ProjectEngine.h"

// A capture being annotated: its photograph, its points (the references first, then the spots),
// whether they changed since they were opened or saved, and the undo history of every edit.
// Each edit is one entry on the stack holding the points before and after it, so undo and redo
// give back exactly what was there.
class CaptureDocument
{
public:
    // references: how many the method takes (three for spot patterns, two for templates); a
    // method with two takes no spots.
    CaptureDocument(std::string photograph, int references);
    CaptureDocument(const CaptureDocument&) = delete;
    CaptureDocument& operator=(const CaptureDocument&) = delete;

    const std::string& photograph() const { return photo; }
    const ProjectEngine::Annotation& points() const { return current; }
    int referencesNeeded() const { return references; }

    // A click on the photograph: the next reference while some are missing, then a spot. False
    // when the method takes no more points.
    bool addPoint(ProjectEngine::Point at);
    // Removes the point nearest at, within pixels of it; false when none is that close.
    bool removeNear(ProjectEngine::Point at, double within);
    // All the points at once (a points file, proposals accepted): one edit.
    void replacePoints(const ProjectEngine::Annotation& points, const QString& what);

    QUndoStack& history() { return stack; }
    // Points changed since the capture was opened or last saved.
    bool isModified() const { return !stack.isClean(); }
    void markSaved() { stack.setClean(); }

private:
    friend class PointsEdit;
    void edit(const ProjectEngine::Annotation& after, const QString& what);

    std::string photo;
    int references;
    ProjectEngine::Annotation current;
    QUndoStack stack;
};
