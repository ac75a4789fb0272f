// Event log cost per line: writes 20,000 lines through the event log (label, panel shown on screen,
// file), each followed by a turn of the event loop as answers arrive in the program, and prints the CPU
// time per line and the time of the last half over the first half. A log whose cost per line does not
// grow with the lines already shown stays near 1; the panel keeps only its newest lines.

#include "app/eventlog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace
{

constexpr int kLines = 20000;
constexpr int kChunk = 1000;

// CPU time of this thread in ns: the machine may be busy with other work, which wall time would count.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void dropDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropDebug); // every log line also goes to the debug channel

    QTemporaryDir dir;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* lastEvent = new QLabel(QStringLiteral("-"));
    auto* panel = new QPlainTextEdit;
    panel->setReadOnly(true);
    panel->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(lastEvent);
    layout->addWidget(panel);
    window.resize(900, 400);
    window.show();

    // Warm the font and glyph caches on a panel of its own, so the first measured lines pay no set-up.
    {
        QPlainTextEdit warmPanel;
        layout->addWidget(&warmPanel);
        EventLog warm;
        warm.attach(lastEvent, &warmPanel);
        warm.setFilePath(dir.filePath(QStringLiteral("warm.log")));
        for (int i = 0; i < 200; ++i) {
            warm.write(QStringLiteral("Recieve: +RESP:ABCD,%1,12,0,,1,ERROR_NONE,%2").arg(i).arg(i * 7));
            QCoreApplication::processEvents();
        }
    }

    EventLog log;
    log.attach(lastEvent, panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));

    QList<qint64> chunkNs;
    QElapsedTimer wall;
    QList<qint64> chunkWallNs;
    for (int chunk = 0; chunk < kLines / kChunk; ++chunk) {
        const qint64 start = threadCpuNs();
        wall.start();
        for (int i = 0; i < kChunk; ++i) {
            const int n = chunk * kChunk + i;
            log.write(QStringLiteral("Recieve: +RESP:ABCD,%1,12,0,,1,ERROR_NONE,%2").arg(n).arg(n * 7));
            // Each event arrives on its own in the program, with the window repainting in between.
            QCoreApplication::processEvents();
        }
        chunkNs << threadCpuNs() - start;
        chunkWallNs << wall.nsecsElapsed();
    }

    std::printf("CPU ms per 1,000 lines:");
    for (qint64 ns : chunkNs)
        std::printf(" %.1f", ns / 1e6);
    qint64 totalNs = 0;
    qint64 firstHalfNs = 0;
    qint64 lastHalfNs = 0;
    for (int i = 0; i < chunkNs.size(); ++i) {
        totalNs += chunkNs.at(i);
        (i < chunkNs.size() / 2 ? firstHalfNs : lastHalfNs) += chunkNs.at(i);
    }
    std::printf("\nwall last/first: %.2f\n", double(chunkWallNs.last()) / chunkWallNs.first());
    std::printf("panel: %d lines kept of %d written (limit %d)\n", panel->blockCount(), kLines,
                EventLog::kMaxPanelLines);
    // The panel is trimmed every few hundred lines, so single chunks vary: halves are compared.
    std::printf("event log: %d lines, CPU per line %.1f us (target < 30 us), last half/first half: %.2f "
                "(target < 1.5)\n",
                kLines, totalNs / 1e3 / kLines, double(lastHalfNs) / firstHalfNs);
    return 0;
}
