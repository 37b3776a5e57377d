#include "app/SandboxPort.h"

#include <QSettings>

namespace SandboxPort {

QString settingsKey()
{
    return QStringLiteral("sandbox/port");
}

quint16 listenOnRememberedPort(const QString &iniPath,
                               const std::function<quint16(quint16 port)> &listen)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    bool ok = false;
    const uint remembered = settings.value(settingsKey()).toUInt(&ok);
    quint16 port = 0;
    if (ok && remembered > 0 && remembered <= 65535)
        port = listen(quint16(remembered));
    // Taken by another program (or a second copy of this one): any free port will do.
    if (port == 0)
        port = listen(0);
    if (port != 0 && port != remembered) {
        settings.setValue(settingsKey(), port);
        settings.sync();
    }
    return port;
}

} // namespace SandboxPort
