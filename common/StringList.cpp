#include "common/StringList.h"

#include <unordered_set>
#include <utility>

#include "common/Diagnostics.h"

StringList::StringList() : first(nullptr), last(nullptr), cnt(0) {}

StringList::StringList(const StringList& other) : StringList()
{
    *this = other;
}

StringList::StringList(StringList&& other) noexcept
    : first(other.first), last(other.last), cnt(other.cnt)
{
    other.first = nullptr;
    other.last = nullptr;
    other.cnt = 0;
}

StringList& StringList::operator=(const StringList& other)
{
    if (this == &other)
        return *this;
    clear();
    for (const StringNode* node = other.first; node; node = node->next)
        append(node->item);
    return *this;
}

StringList& StringList::operator=(StringList&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    first = other.first;
    last = other.last;
    cnt = other.cnt;
    other.first = nullptr;
    other.last = nullptr;
    other.cnt = 0;
    return *this;
}

StringList::~StringList()
{
    clear();
}

void StringList::clear()
{
    while (first)
        removeNode(first);
}

void StringList::append(const std::string& item)
{
    StringNode* node = new StringNode(last, item, nullptr);
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
    ++cnt;
}

StringList& StringList::operator+=(const StringList& other)
{
    if (this == &other) {
        Diagnostics::err() << "Error in StringList::operator+=: cannot concatenate to myself!\n";
        return *this;
    }
    for (const StringNode* node = other.first; node; node = node->next)
        append(node->item);
    return *this;
}

std::string StringList::getNode(int index) const
{
    if (index < 0 || index >= cnt) {
        Diagnostics::out() << "Error StringList::getNode: Nodo fuera de rango." << std::endl;
        Diagnostics::out() << "cnt = " << cnt << " index = " << index << std::endl;
        return " ";
    }
    const StringNode* node = first;
    for (int i = 0; i < index; ++i)
        node = node->next;
    return node->item;
}

void StringList::removeNode(int index)
{
    if (index < 0 || index >= cnt) {
        Diagnostics::out() << "Error StringList::removeNode: Nodo fuera de rango." << std::endl;
        Diagnostics::out() << "cnt = " << cnt << " index = " << index << std::endl;
        return;
    }
    StringNode* node = first;
    for (int i = 0; i < index; ++i)
        node = node->next;
    removeNode(node);
}

void StringList::removeNode(StringNode* node)
{
    if (!node)
        return;
    if (node == first)
        first = node->next;
    if (node == last)
        last = node->prev;
    --cnt;
    delete node; // unlinks itself from its neighbours
}

bool StringList::remove_name(const std::string& text)
{
    bool removed = false;
    StringNode* node = first;
    while (node) {
        StringNode* next = node->next;
        if (node->item.find(text) != std::string::npos) {
            removeNode(node);
            removed = true;
        }
        node = next;
    }
    if (!removed)
        Diagnostics::out() << "Error:StringList::remove_name. " << text << " NO se ha borrado"
                           << std::endl;
    return removed;
}

bool StringList::extract_first(std::string& out)
{
    if (!first) {
        Diagnostics::err() << "Empty list error in StringList::extract_first\n";
        return false;
    }
    out = first->item;
    removeNode(first);
    return true;
}

bool StringList::get_first(std::string& out) const
{
    if (!first) {
        // Both readers of the front share this text.
        Diagnostics::err() << "Empty list error in StringList::extract_first\n";
        return false;
    }
    out = first->item;
    return true;
}

void StringList::difference(const StringList& other, StringList& result) const
{
    // result may be this list or other: build the answer aside before clearing it.
    std::unordered_set<std::string> excluded;
    for (const StringNode* node = other.first; node; node = node->next)
        excluded.insert(node->item);
    StringList kept;
    for (const StringNode* node = first; node; node = node->next) {
        if (excluded.count(node->item) == 0)
            kept.append(node->item);
    }
    result = std::move(kept);
}

bool StringList::blank_name_except(const std::string& text, int keep)
{
    int index = 0;
    for (StringNode* node = first; node; node = node->next, ++index) {
        if (index != keep && node->item.find(text) != std::string::npos)
            node->item.clear();
    }
    return true;
}
