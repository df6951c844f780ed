#pragma once

#include <cstdint>
#include <string>

#include "common/StringNode.h"

// Ordered, doubly linked list of byte strings (paths and names) with value semantics.
class StringList
{
public:
    StringList();
    StringList(const StringList& other);
    StringList(StringList&& other) noexcept;
    StringList& operator=(const StringList& other);
    StringList& operator=(StringList&& other) noexcept;
    ~StringList();

    void clear();
    void append(const std::string& item);
    // Refuses the list itself as argument.
    StringList& operator+=(const StringList& other);

    // Out of range: diagnostic on standard output and " ".
    std::string getNode(int index) const;
    void removeNode(int index);
    void removeNode(StringNode* node);
    // Removes every item containing text; false (with a diagnostic) when none did.
    bool remove_name(const std::string& text);
    bool extract_first(std::string& out);
    bool get_first(std::string& out) const;
    // result = the items of this list equal to no item of other, in this list's order.
    void difference(const StringList& other, StringList& result) const;
    // Blanks every item containing text except the one at keep; always true.
    bool blank_name_except(const std::string& text, int keep);

    StringNode* first;
    StringNode* last;
    std::int32_t cnt;
};
