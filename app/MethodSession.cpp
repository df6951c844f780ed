#include "app/MethodSession.h"

#include <QMessageBox>
#include <QObject>

#include "app/MainWindow.h"
#include "app/SpotSession.h"
#include "app/TemplateSession.h"
#include "common/ByteString.h"
#include "storage/DuplicatePhotos.h"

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

bool MethodSession::photographMayGoOn(const std::string& photo, bool filing,
                                      const std::string& name)
{
    // Filing compares with the repository only: the capture filed waits among the captures.
    DuplicatePhotos photos(files());
    const std::optional<DuplicatePhotos::Found> found = photos.find(photo, !filing, name);
    if (!found)
        return true;
    if (allowedDuplicate == std::make_pair(name, found->path))
        return true;
    const QString question =
        filing ? QObject::tr("File it all the same?") : QObject::tr("Save it all the same?");
    const QMessageBox::StandardButton answer = QMessageBox::question(
        hooks.window, QObject::tr("Duplicate photograph"),
        bytestring::fromBytes(DuplicatePhotos::sentence(*found)) + QStringLiteral("\n") + question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    allowedDuplicate = {name, found->path};
    return true;
}
