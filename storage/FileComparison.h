#pragma once

#include <string>

// Whether two files hold the same bytes: two photographs of one name are the same photograph
// only then, whatever their dates or folders say.
class FileComparison
{
public:
    FileComparison() = delete;

    // False when either file cannot be read.
    static bool sameBytes(const std::string& a, const std::string& b);
};
