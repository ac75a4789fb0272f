// Event log cost per line as the panel fills: writes 20,000 lines through the event log (label, panel
// shown on screen, file) and prints the time of the last 1,000 lines divided by that of the first
// 1,000. A log whose cost per line does not grow with the lines already shown stays near 1.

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
        std::printf(" %.0f", ns / 1e6);
    std::printf("\nwall last/first: %.2f\n", double(chunkWallNs.last()) / chunkWallNs.first());
    const double first = chunkNs.first() / 1e6;
    const double last = chunkNs.last() / 1e6;
    std::printf("event log: %d lines, first %d: %.1f ms CPU, last %d: %.1f ms CPU, last/first: %.2f (target < 1.5)\n",
                kLines, kChunk, first, kChunk, last, last / first);
    return 0;
}
