#pragma once
// The document walk shared by the feature tree and the knowledge base, so that both read a
// schema or a features file in the same order and stop at the same place.

#include <vector>

#include <QDomNode>

namespace xmlwalk {

// Walks a document depth-first in document order, without recursion so that a deep document
// cannot exhaust the stack, and hands every text node to visit. The schema walk stops at a text
// node, leaving the siblings that follow it unvisited.
template <typename Visit> void walkText(const QDomNode& first, bool textEndsSiblings, Visit visit)
{
    std::vector<QDomNode> pending{first};
    while (!pending.empty()) {
        const QDomNode node = pending.back();
        pending.pop_back();
        if (node.isNull())
            continue;
        if (node.isText()) {
            visit(node);
            if (!textEndsSiblings)
                pending.push_back(node.nextSibling());
            continue;
        }
        pending.push_back(node.nextSibling());
        pending.push_back(node.firstChild());
    }
}

} // namespace xmlwalk
