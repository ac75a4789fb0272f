#pragma once
// The benchmarks' one way to wait: runs the event loop until a condition holds or a bound passes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// False when the bound passed first. The overload of processEvents with a time limit never sleeps; this
// one blocks until an event comes, and the tick makes one at least every 5 ms, so the wait neither spins
// nor misses its bound.
template <typename Condition> bool waitFor(Condition condition, int boundMs)
{
    QElapsedTimer bound;
    bound.start();
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (bound.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
