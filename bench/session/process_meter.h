#pragma once

// What a running process costs, read from /proc: resident memory as the kernel counts it
// (status and smaps_rollup) and the processor time it used so far.

#include <QByteArray>
#include <QtGlobal>

namespace zq::bench {

struct MemoryReading {
    double residentMb = 0;  // VmRSS
    double anonymousMb = 0; // smaps_rollup Anonymous: the heap, stacks and private buffers
    double fileMb = 0;      // resident pages backed by files: libraries, fonts, shared memory
    double proportionalMb = 0; // smaps_rollup Pss: shared pages split among their users
};

class ProcessMeter {
public:
    explicit ProcessMeter(qint64 pid) : _pid(pid) {}

    MemoryReading memory() const;
    // User and system time together, in seconds.
    double cpuSeconds() const;
    // Starts VmHWM afresh from the current resident size.
    void resetPeak() const;
    double peakMb() const;

private:
    QByteArray read(const char *file) const;

    qint64 _pid;
};

} // namespace zq::bench
