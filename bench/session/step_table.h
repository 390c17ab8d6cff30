#pragma once

// The session benchmark's table: for each step, in the order first measured, the values of every
// run; printed as medians with the range of the runs.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zq::bench {

class StepTable {
public:
    // One run's value of `column` at `step`.
    void add(const QString &step, const QString &column, double value);
    // The table as text: one row a step, "median (min–max)" in each column it has.
    QString text() const;

private:
    QStringList _steps;
    QStringList _columns;
    QMap<QString, QMap<QString, QList<double>>> _values;
};

} // namespace zq::bench
