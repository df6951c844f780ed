#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QUndoStack>

#include "project/ProjectEngine.h"

// A capture being annotated: its photograph, its points (the references first, then the spots),
// the spots proposed and not yet accepted, whether the points changed since they were opened or
// saved, and the undo history of every edit. Each edit is one entry on the stack holding the
// whole state before and after it, so undo and redo give back exactly what was there.
//
// Where the points also live elsewhere (the window's engine, reached through its bridge), an
// applier is told every state that undo, redo or an edit made here brings, and edits made there
// first are recorded as done.
class CaptureDocument
{
public:
    struct State
    {
        ProjectEngine::Annotation points;
        std::vector<ProjectEngine::Point> proposals;
    };

    // references: how many the method takes (three for spot patterns, two for templates); a
    // method with two takes no spots.
    CaptureDocument(std::string photograph, int references);
    CaptureDocument(const CaptureDocument&) = delete;
    CaptureDocument& operator=(const CaptureDocument&) = delete;

    // A reference keeps its place in the list while one before it is missing (taken away by a
    // click): such a place holds this point, which isPlaced tells apart.
    static ProjectEngine::Point unplaced();
    static bool isPlaced(ProjectEngine::Point point);

    const std::string& photograph() const { return photo; }
    const ProjectEngine::Annotation& points() const { return current.points; }
    const std::vector<ProjectEngine::Point>& proposals() const { return current.proposals; }
    const State& state() const { return current; }
    int referencesNeeded() const { return references; }

    // A click on the photograph: the next reference while some are missing, then a spot. False
    // when the method takes no more points.
    bool addPoint(ProjectEngine::Point at);
    // Removes the point nearest at, within pixels of it; false when none is that close.
    bool removeNear(ProjectEngine::Point at, double within);
    // All the points at once (a points file, proposals accepted): one edit.
    void replacePoints(const ProjectEngine::Annotation& points, const QString& what);

    // An edit to make now: one entry, and the applier is told the state after it.
    void apply(const State& after, const QString& what);
    // An edit already made where the points also live: one entry, the applier is not told.
    void recordDone(const State& after, const QString& what);
    // A state that came from elsewhere and is not an edit (an annotation loaded with the
    // photograph, a save that renumbered): taken as it is, with nothing to undo before it.
    void follow(const State& now);
    // Another photograph: no points, no history, nothing modified.
    void reset(std::string photograph);
    // Told each state that undo, redo or apply brings; empty: nobody is.
    void setApplier(std::function<void(const State&)> applier);

    QUndoStack& history() { return stack; }
    // Points changed since the capture was opened or last saved.
    bool isModified() const { return !stack.isClean(); }
    void markSaved() { stack.setClean(); }

private:
    friend class PointsEdit;
    void edit(const ProjectEngine::Annotation& after, const QString& what);
    void arrive(const State& state);

    std::string photo;
    int references;
    State current;
    std::function<void(const State&)> applier;
    QUndoStack stack;
};
