#include "bench/session/process_meter.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace zq::bench {

namespace {

// A "Name:   1234 kB" line's value in megabytes (of 2^20 bytes); 0 when absent.
double kilobytesField(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

QByteArray ProcessMeter::read(const char *file) const
{
    QFile in(QStringLiteral("/proc/%1/%2").arg(_pid).arg(QLatin1String(file)));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

MemoryReading ProcessMeter::memory() const
{
    const QByteArray rollup = read("smaps_rollup");
    MemoryReading reading;
    reading.residentMb = kilobytesField(read("status"), "VmRSS");
    reading.anonymousMb = kilobytesField(rollup, "Anonymous");
    reading.fileMb = kilobytesField(rollup, "Rss") - reading.anonymousMb;
    reading.proportionalMb = kilobytesField(rollup, "Pss");
    return reading;
}

double ProcessMeter::cpuSeconds() const
{
    // The command's name is in parentheses and may hold blanks: fields are counted after it.
    const QByteArray stat = read("stat");
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void ProcessMeter::resetPeak() const
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(_pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double ProcessMeter::peakMb() const
{
    return kilobytesField(read("status"), "VmHWM");
}

} // namespace zq::bench
