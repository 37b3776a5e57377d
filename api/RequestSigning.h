#pragma once

#include "api/ApiMethod.h"

// The marketplace's MD5 request signature. Pure computation, no network.
namespace RequestSigning {

// Ascending by name in byte order, so "num" comes before "num_iid". Stable for equal names.
void sortByName(ApiParameters &parameters);

// secret + name1 + value1 + name2 + value2 ... + secret, over the parameters as given
// (sorted by the caller) with their raw, unencoded values.
QString signingText(const ApiParameters &sortedParameters, const QString &secret);

// MD5 of the signing text in UTF-8, as 32 upper-case hexadecimal digits.
QString sign(const ApiParameters &sortedParameters, const QString &secret);

} // namespace RequestSigning
