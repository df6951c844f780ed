#include "app/ActionStates.h"

ActionStates ActionStates::of(const Situation& s)
{
    const bool imageShown = s.captureOpen || s.batchOpen;
    // A read-only project is viewed only: nothing that writes into it is offered.
    const bool writable = !s.readOnly;

    ActionStates a;
    a.newProject = s.idle;
    a.openProject = s.idle;
    a.updateDatabase = s.canOpen && s.spotProject && !s.resultsShown;
    a.open = s.canOpen && !s.repositoryEmpty;
    a.openBatch = s.canOpen;
    // The results panel zooms its two photographs together.
    a.zoom = imageShown || s.resultsShown;
    a.individuals = s.canOpen && !s.repositoryEmpty;
    a.statistics = s.canOpen && !s.repositoryEmpty;
    a.exportHistories = s.canOpen && !s.repositoryEmpty;
    a.match = s.resultsShown && writable;
    a.newIndividual = s.resultsShown && writable;
    a.reviewDiscard = s.resultsShown && writable;
    a.save = imageShown && !s.batchOnEmptyRepository && writable;
    a.saveNext = s.batchOpen && writable;
    a.searchBatch = s.idle && !s.capturesEmpty && !s.resultsShown && writable;
    a.search = s.captureOpen && !s.batchOnEmptyRepository && writable;
    a.discard = s.batchOpen && writable;
    a.multichar = s.canOpen && s.spotProject;
    a.searchFilter = s.canOpen;
    return a;
}
