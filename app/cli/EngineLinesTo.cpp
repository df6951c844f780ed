#include "app/cli/EngineLinesTo.h"

#include <iostream>

EngineLinesTo::EngineLinesTo(std::ostream& err) : kept(std::cout.rdbuf(err.rdbuf())) {}

EngineLinesTo::~EngineLinesTo()
{
    std::cout.rdbuf(kept);
}
