#include "project/CaptureDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QUndoCommand>

// One edit of a capture's state: both kept whole, so that undo never has to work out what an
// edit did. An edit made elsewhere first skips its first redo, which QUndoStack::push runs.
class PointsEdit : public QUndoCommand
{
public:
    PointsEdit(CaptureDocument& document, CaptureDocument::State before,
               CaptureDocument::State after, const QString& what, bool alreadyDone)
        : QUndoCommand(what), doc(document), was(std::move(before)), becomes(std::move(after)),
          skipRedo(alreadyDone)
    {
    }
    void undo() override { doc.arrive(was); }
    void redo() override
    {
        if (skipRedo) {
            skipRedo = false;
            doc.current = becomes;
            return;
        }
        doc.arrive(becomes);
    }

private:
    CaptureDocument& doc;
    CaptureDocument::State was;
    CaptureDocument::State becomes;
    bool skipRedo;
};

CaptureDocument::CaptureDocument(std::string photograph, int referencesTaken)
    : photo(std::move(photograph)), references(referencesTaken)
{
}

ProjectEngine::Point CaptureDocument::unplaced()
{
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
}

bool CaptureDocument::isPlaced(ProjectEngine::Point point)
{
    return !std::isnan(point.x) && !std::isnan(point.y);
}

void CaptureDocument::arrive(const State& state)
{
    current = state;
    if (applier)
        applier(current);
}

void CaptureDocument::edit(const ProjectEngine::Annotation& after, const QString& what)
{
    apply(State{after, current.proposals}, what);
}

void CaptureDocument::apply(const State& after, const QString& what)
{
    stack.push(new PointsEdit(*this, current, after, what, false));
}

void CaptureDocument::recordDone(const State& after, const QString& what)
{
    stack.push(new PointsEdit(*this, current, after, what, true));
}

void CaptureDocument::follow(const State& now)
{
    stack.clear();
    current = now;
}

void CaptureDocument::reset(std::string photograph)
{
    stack.clear();
    photo = std::move(photograph);
    current = State{};
}

void CaptureDocument::setApplier(std::function<void(const State&)> told)
{
    applier = std::move(told);
}

bool CaptureDocument::addPoint(ProjectEngine::Point at)
{
    ProjectEngine::Annotation after = current.points;
    const auto gap = std::find_if(after.references.begin(), after.references.end(),
                                  [](ProjectEngine::Point p) { return !isPlaced(p); });
    if (gap != after.references.end())
        *gap = at;
    else if (static_cast<int>(after.references.size()) < references)
        after.references.push_back(at);
    else if (references >= 3)
        after.spots.push_back(at);
    else
        return false;
    edit(after, QStringLiteral("Add point"));
    return true;
}

bool CaptureDocument::removeNear(ProjectEngine::Point at, double within)
{
    double best = std::numeric_limits<double>::infinity();
    std::vector<ProjectEngine::Point>* from = nullptr;
    std::size_t index = 0;
    for (std::vector<ProjectEngine::Point>* list :
         {&current.points.references, &current.points.spots}) {
        for (std::size_t k = 0; k < list->size(); ++k) {
            const double d = std::hypot((*list)[k].x - at.x, (*list)[k].y - at.y);
            if (d <= within && d < best) {
                best = d;
                from = list;
                index = k;
            }
        }
    }
    if (!from)
        return false;
    ProjectEngine::Annotation after = current.points;
    std::vector<ProjectEngine::Point>& list =
        from == &current.points.references ? after.references : after.spots;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    edit(after, QStringLiteral("Delete point"));
    return true;
}

void CaptureDocument::replacePoints(const ProjectEngine::Annotation& points, const QString& what)
{
    edit(points, what);
}
