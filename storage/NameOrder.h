#pragma once

#include <string>

#include "common/StringList.h"

// Orders lists of file names and paths as the file system the program was first made for lists
// a folder: by name, ignoring ASCII case. Listings on other file systems come in no useful order.
class NameOrder
{
public:
    NameOrder() = delete;

    // Byte-wise after folding ASCII case; names equal but for case keep a fixed byte-wise order.
    static bool less(const std::string& a, const std::string& b);
    // Stable sort of the items by name.
    static void sort(StringList& list);
    // Paths below one folder (folder + "sub/.../name"), ordered component by component, as a
    // recursive listing of sorted folders gives them.
    static void sortBelow(StringList& list, const std::string& folder);
};
