#pragma once

#include <QString>
#include <QtGlobal>

// Files that hold the user's data or secrets are readable by their owner only. The one place
// that sets file modes.
namespace PrivateFile {

// Files created while it lives are owner-only, whatever the process's mask says.
class OwnerOnlyFiles final
{
public:
    OwnerOnlyFiles();
    ~OwnerOnlyFiles();
    Q_DISABLE_COPY_MOVE(OwnerOnlyFiles)

private:
    unsigned m_previousMask;
};

// Creates the file empty with owner-only permissions when it is missing, or restricts an
// existing one to its owner. False with a reason when neither works.
bool ensure(const QString &path, QString *error);

// Restricts the file to its owner when it exists; a missing file is fine.
bool restrictIfExists(const QString &path, QString *error);

} // namespace PrivateFile
