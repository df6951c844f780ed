#include "app/MethodSession.h"

#include <QObject>

#include "app/MainWindow.h"
#include "app/SpotSession.h"
#include "app/TemplateSession.h"

std::unique_ptr<MethodSession> MethodSession::create(int methodIndex, const SessionHooks& hooks,
                                                     const std::string& parent,
                                                     const std::string& projectName,
                                                     bool parentIsFinal)
{
    if (methodIndex == 0)
        return std::make_unique<SpotSession>(hooks, parent, projectName, parentIsFinal);
    if (methodIndex == 1)
        return std::make_unique<TemplateSession>(hooks, parent, projectName, parentIsFinal);
    return nullptr;
}

void MethodSession::disconnectBridge(QObject* bridge)
{
    QObject::disconnect(bridge, nullptr, nullptr, nullptr);
    QObject::disconnect(hooks.window, nullptr, bridge, nullptr);
}
