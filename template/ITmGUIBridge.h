#pragma once

#include <QObject>

// Placeholder for the template-method bridge, answering as an empty project; the real bridge
// replaces it.
class ITmGUIBridge : public QObject
{
    Q_OBJECT

public:
    bool IsRepositoryEmpty() { return true; }
    bool IsCapturesEmpty() { return true; }
};
