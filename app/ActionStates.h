#pragma once

// Which of the main window's commands are offered, from what the window shows and what the open
// project answers. Kept apart from the window so that every combination can be weighed without a
// project on disk; the window sets its actions from it and leaves the others (Exit, About, a
// review's Previous and Next, the edit commands) to their own rules.
struct ActionStates
{
    // Where the window stands. The project's answers keep their values without a project: no
    // knowledge base, writable, both lists empty, no results panel.
    struct Situation
    {
        bool idle = false;
        bool canOpen = false;
        bool captureOpen = false;
        bool batchOpen = false;
        // The batch open files each photograph as a new individual: nothing to search for.
        bool batchOnEmptyRepository = false;
        bool spotProject = false;
        bool readOnly = false;
        bool repositoryEmpty = true;
        bool capturesEmpty = true;
        bool resultsShown = false;
    };

    static ActionStates of(const Situation& s);

    bool newProject = false;
    bool openProject = false;
    bool updateDatabase = false;
    bool open = false;
    bool openBatch = false;
    // Zoom In, Zoom Out, Normal Size, Fit to Window and the zoom box.
    bool zoom = false;
    bool individuals = false;
    bool statistics = false;
    bool exportHistories = false;
    bool match = false;
    bool newIndividual = false;
    bool reviewDiscard = false;
    bool save = false;
    bool saveNext = false;
    bool searchBatch = false;
    bool search = false;
    bool discard = false;
    // Both multichar actions, the tool bar's and the menu's.
    bool multichar = false;
    bool searchFilter = false;
};
