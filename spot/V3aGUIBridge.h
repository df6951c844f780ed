#pragma once

#include <QThread>

// Placeholder for the spot-pattern bridge, answering as an empty project; the real bridge
// replaces it.
class V3aGUIBridge : public QThread
{
    Q_OBJECT

public:
    bool isRepositoryEmpty() { return true; }
    bool isCapturesEmpty() { return true; }
    void setMulticharActivated(bool) {}
};
