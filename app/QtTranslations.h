#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of message boxes, the file dialogs) in Chinese, like the rest
// of the program. Returns false when Qt's Chinese translation file is not installed (the
// texts then stay in English).
bool installQtTranslations(QCoreApplication &app);
