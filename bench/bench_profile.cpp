// Reader cost against the bare parser: for generated profiles of 100, 1,000 and 10,000 commands
// (5 parameters each) prints the best time of TrackerConfigReader divided by the best time of a bare
// QXmlStreamReader pass over the same file (target: at most 2.0), the heap the tree keeps and the
// peak resident growth per 1,000 parameters, and the load time of the sample profile.
#include "profile/trackerconfigreader.h"
#include "tools/profilegen/profilegen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace
{

constexpr int parametersPerCommand = 5;

qint64 bareParse(const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QElapsedTimer t;
    t.start();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    return t.nsecsElapsed();
}

qint64 readerParse(const QString& fileName)
{
    QElapsedTimer t;
    t.start();
    TrackerConfigReader reader(fileName);
    const qint64 ns = t.nsecsElapsed();
    if (reader.hasError || !reader.config)
        std::fprintf(stderr, "reading %s failed: %s\n", qPrintable(fileName), qPrintable(reader.errorText));
    delete reader.config;
    return ns;
}

// kB from /proc/self/status ("VmRSS" or "VmHWM").
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
    }
    return 0;
}

template <typename F> qint64 best(int runs, F f)
{
    qint64 b = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i)
        b = std::min(b, f());
    return b;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-9s %10s %12s %12s %7s %16s %16s\n", "commands", "bytes", "bare ms", "reader ms", "ratio",
                "heap kB/1000p", "peak kB/1000p");
    for (int commands : {100, 1000, 10000}) {
        const QString file = dir.filePath(QStringLiteral("gen%1.xml").arg(commands));
        velmora::writeGeneratedProfile(file, commands, parametersPerCommand);
        // Memory first, so the high-water mark of this size is not hidden by the timing runs.
        const double params = double(commands) * parametersPerCommand;
        const long rssBefore = statusKb("VmRSS");
        const size_t heapBefore = mallinfo2().uordblks;
        TrackerConfigReader kept(file);
        const size_t heapAfter = mallinfo2().uordblks;
        const long hwm = statusKb("VmHWM");
        delete kept.config;

        const int runs = commands == 10000 ? 5 : commands == 1000 ? 20 : 200;
        bareParse(file); // warm the page cache
        const qint64 bare = best(runs, [&] { return bareParse(file); });
        const qint64 reader = best(runs, [&] { return readerParse(file); });

        std::printf("%-9d %10lld %12.3f %12.3f %7.2f %16.1f %16.1f\n", commands, QFile(file).size() * 1LL, bare / 1e6,
                    reader / 1e6, double(reader) / double(bare),
                    (double(heapAfter) - double(heapBefore)) / 1024.0 / params * 1000.0,
                    std::max(0L, hwm - rssBefore) / params * 1000.0);
    }
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELMORA_SAMPLE_PROFILE);
    std::printf("sample profile %s: %.3f ms\n", qPrintable(sample),
                best(10, [&] { return readerParse(sample); }) / 1e6);
    return 0;
}
