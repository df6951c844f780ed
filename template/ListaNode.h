#pragma once

#include <string>

// One candidate of a ranked candidate list: a repository pattern image and its score.
struct ListaNode
{
    std::string name;
    float probability = 0.0f;
    ListaNode* next = nullptr;
};
