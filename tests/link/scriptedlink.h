#pragma once
// A link whose wire is a script: ReadLine returns the lines the test feeds, transmissions are
// recorded, the clock is set by the test and pauses are recorded instead of slept (unless the test asks
// for real ones). A flood line, when set, is read whenever nothing else is fed.

#include "link/tcbaseexchanger.h"
#include "linkrecorder.h"

#include <QHash>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class ScriptedLink : public tcBaseExchanger
{
public:
    explicit ScriptedLink(LinkRecorder* rec = nullptr) : recorder(rec)
    {
        if (rec)
            rec->attach(this);
    }
    ~ScriptedLink() override
    {
        StopWorker(10000);
        wait();
    }

    void bringUp()
    {
        bConnected = true;
        bLinkUp = true;
        bStop = false;
    }
    bool linkUp() const { return bLinkUp; }

    void feed(const QStringList& lines)
    {
        std::lock_guard<std::mutex> lock(mx);
        incoming.append(lines);
    }
    // Lines fed automatically after each transmission of this text (the n-th reply list for the
    // n-th transmission; the last list repeats).
    void replyTo(const QString& command, const QList<QStringList>& replies)
    {
        std::lock_guard<std::mutex> lock(mx);
        this->replies.insert(command, replies);
    }
    QStringList sent() const
    {
        std::lock_guard<std::mutex> lock(mx);
        return transmitted;
    }
    int passes() const { return iPasses; }
    // Lines read so far (fed or flood).
    int linesRead() const { return iLinesRead; }
    void setFlood(const QString& line)
    {
        std::lock_guard<std::mutex> lock(mx);
        flood = line;
    }
    // Each transmission moves the clock on by this much: a write that takes that long.
    void setWriteTakesMs(qint64 ms) { iWriteMs = ms; }
    // Pauses are slept for real (after being recorded), so a stop can cut them short.
    void setRealPauses(bool real) { bRealPauses = real; }
    // Runs inside every pause, in the pausing thread, after it was recorded.
    void setDuringPause(std::function<void()> fn) { duringPause = std::move(fn); }
    // The threads each transmission ran in.
    QList<QThread*> sendThreads() const
    {
        std::lock_guard<std::mutex> lock(mx);
        return threads;
    }
    void setNow(qint64 ms) { iNow = ms; }
    void advance(qint64 ms) { iNow += ms; }

    using tcBaseExchanger::CloseLink;
    using tcBaseExchanger::CurrentCommand;
    using tcBaseExchanger::InitLink;

protected:
    bool IsDataReady() override
    {
        ++iPasses;
        std::lock_guard<std::mutex> lock(mx);
        return !incoming.isEmpty() || !flood.isEmpty();
    }
    QString ReadLine() override
    {
        std::lock_guard<std::mutex> lock(mx);
        if (incoming.isEmpty() && flood.isEmpty())
            return QString();
        ++iLinesRead;
        return incoming.isEmpty() ? flood : incoming.takeFirst();
    }
    void innerSendCommand(QString strCommand) override
    {
        iNow += iWriteMs;
        std::lock_guard<std::mutex> lock(mx);
        const int n = transmitted.count(strCommand);
        transmitted.append(strCommand);
        threads.append(QThread::currentThread());
        const auto it = replies.constFind(strCommand);
        if (it != replies.constEnd() && !it->isEmpty())
            incoming.append(it->at(qMin(n, it->size() - 1)));
    }
    qint64 NowMs() const override { return iNow; }
    void Pause(int iMs) override
    {
        if (recorder)
            recorder->note(QStringLiteral("Pause:%1").arg(iMs));
        if (duringPause)
            duringPause();
        if (bRealPauses)
            tcBaseExchanger::Pause(iMs);
    }

private:
    LinkRecorder* recorder;
    mutable std::mutex mx;
    QStringList incoming;
    QStringList transmitted;
    QList<QThread*> threads;
    QString flood;
    std::atomic<qint64> iWriteMs{0};
    std::atomic<int> iLinesRead{0};
    std::atomic<bool> bRealPauses{false};
    std::function<void()> duringPause;
    QHash<QString, QList<QStringList>> replies;
    std::atomic<qint64> iNow{1000};
    std::atomic<int> iPasses{0};
};
