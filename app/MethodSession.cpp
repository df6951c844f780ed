#include "app/MethodSession.h"

#include <QObject>

#include "app/MainWindow.h"
#include "app/SpotSession.h"
#include "app/TemplateSession.h"

std::unique_ptr<MethodSession> MethodSession::create(int methodIndex, MainWindow& window,
                                                     const std::string& parent,
                                                     const std::string& projectName,
                                                     bool parentIsFinal)
{
    if (methodIndex == 0)
        return std::make_unique<SpotSession>(window, parent, projectName, parentIsFinal);
    if (methodIndex == 1)
        return std::make_unique<TemplateSession>(window, parent, projectName, parentIsFinal);
    return nullptr;
}

void MethodSession::disconnectBridge(QObject* bridge)
{
    QObject::disconnect(bridge, nullptr, nullptr, nullptr);
    QObject::disconnect(&w, nullptr, bridge, nullptr);
}
