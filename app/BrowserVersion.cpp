/*
 * Returns the version string Qt WebEngine reports, as a QString.
 */
#include "app/BrowserVersion.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

QString browserVersion()
{
    return QString::fromLatin1(qWebEngineChromiumVersion());
}
