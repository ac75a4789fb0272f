#pragma once
// A link whose wire is a script: ReadLine returns the lines the test feeds, transmissions are
// recorded, the clock is set by the test and pauses are recorded instead of slept.

#include "link/tcbaseexchanger.h"
#include "linkrecorder.h"

#include <QHash>

#include <mutex>

#include <atomic>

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
        return !incoming.isEmpty();
    }
    QString ReadLine() override
    {
        std::lock_guard<std::mutex> lock(mx);
        return incoming.isEmpty() ? QString() : incoming.takeFirst();
    }
    void innerSendCommand(QString strCommand) override
    {
        std::lock_guard<std::mutex> lock(mx);
        const int n = transmitted.count(strCommand);
        transmitted.append(strCommand);
        const auto it = replies.constFind(strCommand);
        if (it != replies.constEnd() && !it->isEmpty())
            incoming.append(it->at(qMin(n, it->size() - 1)));
    }
    qint64 NowMs() const override { return iNow; }
    void Pause(int iMs) override
    {
        if (recorder)
            recorder->note(QStringLiteral("Pause:%1").arg(iMs));
    }

private:
    LinkRecorder* recorder;
    mutable std::mutex mx;
    QStringList incoming;
    QStringList transmitted;
    QHash<QString, QList<QStringList>> replies;
    std::atomic<qint64> iNow{1000};
    std::atomic<int> iPasses{0};
};
