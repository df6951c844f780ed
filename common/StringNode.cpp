#include "common/StringNode.h"

StringNode::StringNode(StringNode* prev, const std::string& item, StringNode* next)
    : prev(prev), next(next), item(item)
{
}

StringNode::~StringNode()
{
    if (prev)
        prev->next = next;
    if (next)
        next->prev = prev;
}
