#pragma once

#include <cstdint>
#include <string>

#include "template/ListaNode.h"

// The ranked candidate list of one capture, best first; it owns its nodes. Written as the
// capture's results list and its text list, read back for the review and shown by the results
// panel.
class Lista
{
public:
    Lista();
    virtual ~Lista();
    Lista(const Lista&) = delete;
    Lista& operator=(const Lista&) = delete;

    // Count 0, no nodes, name "0".
    void Init();
    // Keeps the order of non-increasing probability; an equal probability goes after the equal
    // ones.
    void InsertOrdered(const std::string& name, float probability);
    // "Nodo no encontrado" when there is no node at the index.
    std::string GetNameNodo(int index) const;
    // 0 (with a diagnostic) when there is no node at the index.
    float GetProbNodo(int index) const;
    // True when a node exists at the index.
    bool HasNodo(int index) const;
    // folder + name without its last four characters + ".scl": at most maximum entries (no more
    // than ResultsListFile::MaxEntries).
    bool WriteScl(const std::string& folder, int maximum) const;
    // Appends one line per node to folder + "ListaPrincipal" + name + ".txt".
    bool WriteListaPrincipal(const std::string& folder) const;

    std::int32_t count;
    std::string name;
    ListaNode* head;
    ListaNode* current;

private:
    const ListaNode* nodeAt(int index) const;
};
