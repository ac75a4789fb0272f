// Comparing two parameter files of 1,000 commands (5 fields each, every seventh field different) for a
// generated profile whose expert mode has those 1,000 commands: prints the best time of reading both
// files (the baseline), of the whole comparison (read both files, build the profile's field catalog,
// compare), their ratio, and the target: the comparison under 50 ms.
#include "engine/paramcompare.h"
#include "engine/paramfile.h"
#include "engine/profilefields.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"
#include "tools/profilegen/profilegen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{

// The number of commands each parameter file holds; the profile is generated with three times as
// many, so its expert mode has this many.
constexpr int fileCommands = 1000;
constexpr int parametersPerCommand = 5;
constexpr double targetMs = 50.0;

// An unreadable file yields an empty list. Reading goes through the same decoder the comparison
// uses, so the baseline includes decoding.
QStringList readLines(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return velmora::decodeParamFileLines(in.readAll());
}

// Returns the shortest of `runs` timings in nanoseconds. The maximum start value would come back
// only for zero runs, and main keeps runs at 1 or more.
template <typename F> qint64 best(int runs, F f)
{
    qint64 b = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, t.nsecsElapsed());
    }
    return b;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The generator spreads commands over three modes: three times as many give the expert mode 1,000.
    const QString profileFile = dir.filePath(QStringLiteral("gen.xml"));
    velmora::writeGeneratedProfile(profileFile, fileCommands * 3, parametersPerCommand);
    TrackerConfigReader reader(profileFile);
    std::unique_ptr<TrackerConfig> profile = reader.takeConfig();
    if (!profile || reader.hasError) {
        std::fprintf(stderr, "reading the generated profile failed: %s\n", qPrintable(reader.errorText));
        return 1;
    }
    profilefields::prepareProfile(*profile, 10);

    // Collects the distinct command names of the expert mode's parameters in their order. A
    // command with several parameters is listed once, and a parameter without a command is
    // skipped.
    QStringList names;
    for (const profilefields::ModeParameter& p : profilefields::modeParameters(profile->expert)) {
        if (p.command && !names.contains(p.command->command))
            names.append(p.command->command);
    }
    QString first;
    QString second;
    int field = 0;
    for (const QString& name : qAsConst(names)) {
        // Each line is "+RESP:" followed by the command name without its first character, then the
        // comma-separated values.
        QString a = QStringLiteral("+RESP:") + name.mid(1) + QLatin1Char(',');
        QString b = a;
        // `field` runs across all commands, so every seventh field of the whole file differs. For
        // example, field 7 is "21" in the first file and "211" in the second. With 1,000 commands
        // that gives 5,000 fields, of which the 715 whose index is divisible by 7 differ.
        for (int k = 0; k < parametersPerCommand; ++k, ++field) {
            const QString value = QString::number(field * 3 % 1000);
            a += value + QLatin1Char(',');
            b += (field % 7 == 0 ? value + QLatin1Char('1') : value) + QLatin1Char(',');
        }
        first += a + QStringLiteral("\r\n");
        second += b + QStringLiteral("\r\n");
    }
    const QString firstFile = dir.filePath(QStringLiteral("first.prms"));
    const QString secondFile = dir.filePath(QStringLiteral("second.prms"));
    // Both files are written in the encoded parameter-file form; a failed open or write ends the
    // program with status 1.
    for (const auto& [path, text] : {std::make_pair(firstFile, first), std::make_pair(secondFile, second)}) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(velmora::encodeParamFile(text)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // Runs come from the first argument, default 20. Text that is not a number reads as 0 and is
    // raised to 1.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    int differences = 0;
    // `differences` holds the line count here and is copied into `lines` before the comparison
    // overwrites it.
    const qint64 bare = best(runs, [&] {
        const QStringList a = readLines(firstFile);
        const QStringList b = readLines(secondFile);
        differences = a.size() + b.size();
    });
    const int lines = differences;
    // The catalog is built inside the timed body, so this figure includes its construction as well
    // as both reads.
    const qint64 compare = best(runs, [&] {
        const QStringList a = readLines(firstFile);
        const QStringList b = readLines(secondFile);
        const paramcompare::FieldCatalog catalog(profile.get());
        differences = paramcompare::compareFiles(catalog, a, b).differences.size();
    });
    int catalogSize = 0;
    // The catalog is timed on its own so the printout can show how much of the comparison it
    // takes.
    const qint64 catalogOnly = best(runs, [&] { catalogSize = paramcompare::FieldCatalog(profile.get()).size(); });
    std::printf("files: %d commands each (%d lines read), %d fields, %d differences\n", int(names.size()), lines,
                int(names.size() * parametersPerCommand), differences);
    std::printf("%-28s %10s %8s %10s\n", "", "best ms", "ratio", "target ms");
    std::printf("%-28s %10.3f %8.2f %10s\n", "read both files (baseline)", bare / 1e6, 1.0, "");
    std::printf("%-28s %10.3f %8.2f %10s (%d fields)\n", "of which the catalog", catalogOnly / 1e6,
                double(catalogOnly) / double(bare), "", catalogSize);
    // The ratio is against the bare reads; only the absolute time in milliseconds is checked
    // against the target.
    std::printf("%-28s %10.3f %8.2f %10.1f %s\n", "read, catalog and compare", compare / 1e6,
                double(compare) / double(bare), targetMs, compare / 1e6 < targetMs ? "met" : "MISSED");
    return 0;
}
