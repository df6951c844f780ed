#pragma once

#include <iosfwd>

// The engines write their progress lines to std::cout; for the length of a run they go to err,
// and out keeps stdout for the results.
class EngineLinesTo
{
public:
    explicit EngineLinesTo(std::ostream& err);
    ~EngineLinesTo();
    EngineLinesTo(const EngineLinesTo&) = delete;
    EngineLinesTo& operator=(const EngineLinesTo&) = delete;

private:
    std::streambuf* kept;
};
