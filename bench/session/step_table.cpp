/*
 * Gathers values by step and column and lays them out as a text table whose rows and columns keep
 * the order in which add() first met them.
 */
#include "bench/session/step_table.h"

#include <algorithm>

namespace zq::bench {

namespace {

// Sorts its own copy; the list must not be empty. 3, 1, 2 gives 2 and 4, 1, 3, 2 gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// 2, 4 and 9 give "4.0 (2.0–9.0)"; a single value is shown without a range.
QString cell(const QList<double> &values)
{
    // The step has no value in this column.
    if (values.isEmpty())
        return QStringLiteral("–");
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    QString text = QString::number(median(values), 'f', 1);
    if (values.size() > 1)
        text += QStringLiteral(" (%1–%2)").arg(*low, 0, 'f', 1).arg(*high, 0, 'f', 1);
    return text;
}

} // namespace

void StepTable::add(const QString &step, const QString &column, double value)
{
    // The map sorts its keys, so these lists hold the order of first use.
    if (!_steps.contains(step))
        _steps.append(step);
    if (!_columns.contains(column))
        _columns.append(column);
    _values[step][column].append(value);
}

QString StepTable::text() const
{
    QList<QStringList> rows{QStringList{QStringLiteral("step")} + _columns};
    for (const QString &step : _steps) {
        QStringList row{step};
        for (const QString &column : _columns)
            row.append(cell(_values.value(step).value(column)));
        rows.append(row);
    }
    // Each column is as wide as its longest cell, heading included.
    QList<qsizetype> widths(_columns.size() + 1, 0);
    for (const QStringList &row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    for (const QStringList &row : rows) {
        QStringList padded;
        for (qsizetype i = 0; i < row.size(); ++i)
            padded.append(i == 0 ? row[i].leftJustified(widths[i]) : row[i].rightJustified(widths[i]));
        text += QStringLiteral("| ") + padded.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    return text;
}

} // namespace zq::bench
