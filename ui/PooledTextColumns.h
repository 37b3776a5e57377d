#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// The text columns of a list built for 100,000 rows and more: every cell is an offset and a
// length into one character pool, and a cell equal to the one above it shares its characters
// (the SKUs of one item follow each other and repeat its title, codes and account).
template <int Columns> class PooledTextColumns
{
public:
    void reserve(int rows)
    {
        for (auto &column : m_spans)
            column.reserve(rows);
    }

    void append(int column, const QString &text)
    {
        std::vector<Span> &cells = m_spans[column];
        if (!cells.empty() && view(cells.back()) == text) {
            cells.push_back(cells.back());
            return;
        }
        cells.push_back({quint32(m_pool.size()), quint32(text.size())});
        m_pool.append(text);
    }

    QStringView view(int column, int slot) const { return view(m_spans[column][slot]); }

    void squeeze()
    {
        m_pool.squeeze();
        for (auto &column : m_spans)
            column.shrink_to_fit();
    }

    qsizetype bytes() const
    {
        qsizetype total = m_pool.capacity() * qsizetype(sizeof(QChar));
        for (const auto &column : m_spans)
            total += qsizetype(column.capacity() * sizeof(Span));
        return total;
    }

private:
    struct Span
    {
        quint32 offset;
        quint32 length;
    };

    QStringView view(const Span &span) const
    {
        return QStringView(m_pool).mid(span.offset, span.length);
    }

    QString m_pool;
    std::array<std::vector<Span>, Columns> m_spans;
};
