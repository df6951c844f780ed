#include "template/Lista.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include <QtEndian>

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
        std::cout << "nodo no encontrado en GetProbNodo!!!" << std::endl;
        return 0.0f;
    }
    const ListaNode* node = nodeAt(index);
    if (node == nullptr) {
        std::cout << "nodo no encontrado" << std::endl;
        return 0.0f;
    }
    return node->probability;
}

bool Lista::WriteScl(const std::string& folder, int maximum) const
{
    if (name.size() < 4) {
        std::cout << "Error Lista::WriteScl: nombre de lista no valido " << name << std::endl;
        return false;
    }
    std::ofstream out(folder + name.substr(0, name.size() - 4) + ".scl",
                      std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::int32_t n = std::max(0, std::min(count, maximum));
    char word[8];
    qToLittleEndian(n, word);
    out.write(word, 4);
    const ListaNode* node = head;
    for (std::int32_t i = 0; i < n && node != nullptr; ++i, node = node->next) {
        qToLittleEndian(static_cast<std::int32_t>(node->name.size()), word);
        out.write(word, 4);
        out.write(node->name.data(), static_cast<std::streamsize>(node->name.size()));
        qToLittleEndian(static_cast<double>(node->probability), word);
        out.write(word, 8);
    }
    out.close();
    return bool(out);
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
