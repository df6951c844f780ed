#pragma once

#include <string>

// One element of a StringList: owns its text and unlinks itself from its neighbours when it goes.
class StringNode
{
public:
    // Does not touch prev or next: linking is the list's job.
    StringNode(StringNode* prev, const std::string& item, StringNode* next);
    ~StringNode();

    StringNode(const StringNode&) = delete;
    StringNode& operator=(const StringNode&) = delete;

    StringNode* prev;
    StringNode* next;
    std::string item;
};
