#pragma once
// Records every signal of a link, in emission order, from whichever thread emits it (direct
// connections into a mutex-guarded list), so tests can compare exact sequences across threads.

#include "link/tcbaseexchanger.h"

#include <QStringList>
#include <QtTest>

#include <mutex>

class LinkRecorder
{
public:
    LinkRecorder() = default;
    explicit LinkRecorder(tcBaseExchanger* link) { attach(link); }
    // Declare the recorder before the link: the link's worker may still note events while it stops.
    void attach(tcBaseExchanger* link)
    {
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            link, &tcBaseExchanger::Error, link, [this](QString s) { note("Error:" + s); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::Message, link, [this](QString s) { note("Message:" + s); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::Recieve, link, [this](QString s) { note("Recieve:" + s); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::SensorData, link,
            [this](QByteArray b) { note("Sensor:" + QString::fromLatin1(b.toHex())); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::RecieveTableRows, link,
            [this](QStringList rows) { note("Rows:" + rows.join('|')); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::CommandReady, link, [this] { note("Ready"); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::ConnectResult, link, [this](bool b) { note(b ? "Connect:1" : "Connect:0"); },
            direct);
        QObject::connect(
            link, &tcBaseExchanger::DisconnectResult, link, [this] { note("Disconnect"); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::CommandRefused, link,
            [this](QString command, QString reason) { note("Refused:" + command + "|" + reason); }, direct);
        QObject::connect(
            link, &tcBaseExchanger::ConnectionLost, link, [this](QString command) { note("Lost:" + command); }, direct);
    }

    void note(const QString& event)
    {
        std::lock_guard<std::mutex> lock(mx);
        list.append(event);
    }
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(mx);
        return list;
    }
    // Events whose text starts with one of the prefixes, in order.
    QStringList only(const QStringList& prefixes) const
    {
        QStringList out;
        for (const QString& e : events()) {
            for (const QString& p : prefixes) {
                if (e.startsWith(p)) {
                    out.append(e);
                    break;
                }
            }
        }
        return out;
    }
    int count(const QString& event) const { return events().count(event); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mx);
        list.clear();
    }
    // Waits (events running) until the event has been recorded n times; bounded generously.
    bool waitFor(const QString& event, int n = 1, int timeoutMs = 20000) const
    {
        return QTest::qWaitFor([&] { return count(event) >= n; }, timeoutMs);
    }

private:
    mutable std::mutex mx;
    QStringList list;
};
