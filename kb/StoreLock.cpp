#include "kb/StoreLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

StoreLock::StoreLock(const std::string& storeFolder, int boundMs)
{
    if (!QDir().mkpath(QString::fromStdString(storeFolder)))
        return;
    const std::string path = storeFolder + "/" + FILE_NAME;
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0; // to the end of the file, however long it grows
    QElapsedTimer waited;
    waited.start();
    while (::fcntl(file, F_SETLK, &whole) != 0) {
        if (waited.elapsed() >= boundMs) {
            ::close(file);
            return;
        }
        QThread::msleep(200);
    }
    fd = file;
}

StoreLock::~StoreLock()
{
    // Closing the file releases the lock.
    if (fd >= 0)
        ::close(fd);
}
