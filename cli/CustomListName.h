#pragma once

#include "target/CustomListImport.h"

#include <optional>

#include <QString>

// The custom list a command names: "price" or "stock"; nothing for any other word.
std::optional<CustomListImport::List> customListNamed(const QString &name);
