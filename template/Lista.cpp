#include "template/Lista.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/Diagnostics.h"
#include "storage/ResultsListFile.h"

Lista::Lista() : count(0), name("0"), head(nullptr), current(nullptr) {}

Lista::~Lista()
{
    Init();
}

void Lista::Init()
{
    while (head != nullptr) {
        ListaNode* next = head->next;
        delete head;
        head = next;
    }
    current = nullptr;
    count = 0;
    name = "0";
}

void Lista::InsertOrdered(const std::string& nodeName, float probability)
{
    ListaNode* node = new ListaNode{nodeName, probability, nullptr};
    if (head == nullptr || head->probability < probability) {
        node->next = head;
        head = node;
    } else {
        ListaNode* at = head;
        while (at->next != nullptr && at->next->probability >= probability)
            at = at->next;
        node->next = at->next;
        at->next = node;
    }
    ++count;
}

const ListaNode* Lista::nodeAt(int index) const
{
    if (index < 0)
        return nullptr;
    const ListaNode* node = head;
    for (int i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return node;
}

bool Lista::HasNodo(int index) const
{
    return nodeAt(index) != nullptr;
}

std::string Lista::GetNameNodo(int index) const
{
    const ListaNode* node = nodeAt(index);
    return node ? node->name : "Nodo no encontrado";
}

float Lista::GetProbNodo(int index) const
{
    if (index >= count) {
        Diagnostics::out() << "nodo no encontrado en GetProbNodo!!!" << std::endl;
        return 0.0f;
    }
    const ListaNode* node = nodeAt(index);
    if (node == nullptr) {
        Diagnostics::out() << "nodo no encontrado" << std::endl;
        return 0.0f;
    }
    return node->probability;
}

bool Lista::WriteScl(const std::string& folder, int maximum) const
{
    if (name.size() < 4) {
        Diagnostics::out() << "Error Lista::WriteScl: nombre de lista no valido " << name
                           << std::endl;
        return false;
    }
    const std::size_t most = static_cast<std::size_t>(std::max(0, std::min(count, maximum)));
    std::vector<ResultsListFile::Entry> entries;
    for (const ListaNode* node = head; node != nullptr && entries.size() < most; node = node->next)
        entries.push_back({node->name, static_cast<double>(node->probability)});
    return ResultsListFile::write(folder + name.substr(0, name.size() - 4) + ".scl", entries);
}

bool Lista::WriteListaPrincipal(const std::string& folder) const
{
    std::ofstream out(folder + "ListaPrincipal" + name + ".txt", std::ios::app);
    if (!out)
        return false;
    for (const ListaNode* node = head; node != nullptr; node = node->next)
        out << node->name << "-> " << node->probability << "\n";
    out.close();
    return bool(out);
}
