#pragma once

#include <QString>

// The title and the article number ("货号") of a marketplace item page. The title is the
// text of the element whose class is "tb-main-title" (its data-title attribute when it has
// one), else the page's <title> when the page has an article number (an error or login page
// has a <title> too); the article number is the first entry "货号: X" of the
// page's list items (colon half- or full-width). Character references are decoded and both
// texts trimmed; a part the page lacks is empty.
struct ItemPageDetails
{
    QString title;
    QString code;

    static ItemPageDetails parse(const QString &html);
};
