// A program that records sensor rows and then waits to be killed: the console test checks that the rows
// are in the file while it runs and stay there after it was killed.
#include "engine/sensorrecording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    velmora::SensorRecorder recorder;
    if (!recorder.start(QString::fromLocal8Bit(argv[1]), {QStringLiteral("volt")}))
        return 1;
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    for (int i = 1; i <= rows; ++i)
        recorder.addReport(QDateTime::currentDateTimeUtc(),
                           {{QStringLiteral("volt"), QString::number(i) + QStringLiteral(" V"), true, double(i)}});
    return app.exec(); // never stopped: only the flush timer writes the rows
}
