#include "project/CaptureDocument.h"

#include <cmath>
#include <limits>
#include <utility>

#include <QUndoCommand>

// One edit of a capture's points: both states kept whole, so that undo never has to work out
// what an edit did.
class PointsEdit : public QUndoCommand
{
public:
    PointsEdit(CaptureDocument& document, ProjectEngine::Annotation before,
               ProjectEngine::Annotation after, const QString& what)
        : QUndoCommand(what), doc(document), was(std::move(before)), becomes(std::move(after))
    {
    }
    void undo() override { doc.current = was; }
    void redo() override { doc.current = becomes; }

private:
    CaptureDocument& doc;
    ProjectEngine::Annotation was;
    ProjectEngine::Annotation becomes;
};

CaptureDocument::CaptureDocument(std::string photograph, int referencesTaken)
    : photo(std::move(photograph)), references(referencesTaken)
{
}

void CaptureDocument::edit(const ProjectEngine::Annotation& after, const QString& what)
{
    stack.push(new PointsEdit(*this, current, after, what));
}

bool CaptureDocument::addPoint(ProjectEngine::Point at)
{
    ProjectEngine::Annotation after = current;
    if (static_cast<int>(after.references.size()) < references)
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
    for (std::vector<ProjectEngine::Point>* list : {&current.references, &current.spots}) {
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
    ProjectEngine::Annotation after = current;
    std::vector<ProjectEngine::Point>& list =
        from == &current.references ? after.references : after.spots;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    edit(after, QStringLiteral("Delete point"));
    return true;
}

void CaptureDocument::replacePoints(const ProjectEngine::Annotation& points, const QString& what)
{
    edit(points, what);
}
