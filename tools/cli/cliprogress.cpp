#include "tools/cli/cliprogress.h"

namespace cli
{

namespace
{
const int barWidth = 30;
}

void ProgressPrinter::update(int total, int done, const QString& label)
{
    if (total <= 0 || (done == lastDone && total == lastTotal))
        return;
    lastDone = done;
    lastTotal = total;
    const QString figures = QStringLiteral("%1/%2").arg(done).arg(total);
    if (!terminal) {
        // A line per tenth of the run, so a log keeps a few lines per command.
        const int tenth = int(qint64(10) * qBound(0, done, total) / total);
        if (tenth == lastTenth)
            return;
        lastTenth = tenth;
        err << "progress " << figures;
        if (!label.isEmpty())
            err << ' ' << label;
        err << '\n';
        err.flush();
        return;
    }
    const int filled = int(qint64(barWidth) * qBound(0, done, total) / total);
    err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(barWidth - filled, QLatin1Char('.')) << "] "
        << figures;
    if (!label.isEmpty())
        err << ' ' << label;
    err << "\x1b[K"; // clear what a longer label left behind
    err.flush();
    barShown = true;
}

void ProgressPrinter::end()
{
    if (!barShown)
        return;
    err << '\n';
    err.flush();
    barShown = false;
}

} // namespace cli
