/*
 * Sorts a StringList by copying its items into a vector, ordering them there with less and filling
 * the list again. sort compares whole names, while sortBelow compares paths folder by folder.
 */
#include "storage/NameOrder.h"

#include <algorithm>
#include <vector>

namespace {

// Folds to upper case, so '_' (95) sorts after the letters (65 to 90). Working on unsigned values
// puts bytes above 127 after ASCII.
unsigned char fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

std::vector<std::string> items(const StringList& list)
{
    std::vector<std::string> out;
    for (const StringNode* node = list.first; node != nullptr; node = node->next)
        out.push_back(node->item);
    return out;
}

void refill(StringList& list, const std::vector<std::string>& sorted)
{
    list.clear();
    for (const std::string& item : sorted)
        list.append(item);
}

// "a/b.txt" gives "a" and "b.txt"; a path without a slash gives one part.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', start)) {
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.push_back(path.substr(start));
    return parts;
}

} // namespace

// "IMG1" and "img1" tie when folded, so the plain comparison puts "IMG1" first.
bool NameOrder::less(const std::string& a, const std::string& b)
{
    const bool folded = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return fold(x) < fold(y); });
    if (folded)
        return true;
    const bool foldedOther = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return fold(x) < fold(y); });
    return !foldedOther && a < b;
}

void NameOrder::sort(StringList& list)
{
    std::vector<std::string> sorted = items(list);
    std::stable_sort(sorted.begin(), sorted.end(), less);
    refill(list, sorted);
}

// Comparing whole strings would put "a-b/x" before "a/x", as '-' is below '/'; by components "a"
// comes before "a-b".
void NameOrder::sortBelow(StringList& list, const std::string& folder)
{
    std::vector<std::string> sorted = items(list);
    const auto relative = [&](const std::string& path) {
        // A path that does not start with folder is compared whole.
        return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        const std::vector<std::string> pa = components(relative(a));
        const std::vector<std::string> pb = components(relative(b));
        return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end(), less);
    });
    refill(list, sorted);
}
