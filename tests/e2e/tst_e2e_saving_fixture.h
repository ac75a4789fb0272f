#pragma once
// The window connected to a simulated tracker over the TCP relay, with the sample profile, for the
// saving and error tests. Message boxes are answered by a hook that records them.

#include "e2efixture.h"

#include <QProgressBar>
#include <QTabWidget>

namespace e2e
{

// The button of a command element with this caption ("Считать" or "Установить"); both share the name.
inline QPushButton* elementButton(QWidget* window, const QString& name, const QString& caption)
{
    for (QPushButton* b : window->findChildren<QPushButton*>(name))
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Commands the tracker received that change something: no queries, no sensor-mode switches.
inline QStringList writesOnly(const QStringList& received)
{
    QStringList writes;
    for (const QString& c : received)
        if (!c.endsWith(QLatin1String("=?")) && !c.startsWith(QLatin1String("AT+SDAD=")))
            writes << c;
    return writes;
}

class TrackerSession
{
public:
    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    std::unique_ptr<trackersim::SerialServer> serial;
    bool useSerial = false;               // serial line over a pseudo-terminal instead of the TCP relay
    QList<velmora::MessageRequest> boxes; // every message box shown
    // Answers a box; the default takes Ok.
    std::function<QMessageBox::StandardButton(const velmora::MessageRequest&)> answer;

    void start(bool serialLine = false)
    {
        useSerial = serialLine;
        QVERIFY(tmp.isValid());
        boxes.clear();
        answer = [](const velmora::MessageRequest&) { return QMessageBox::Ok; };
        hooks = std::make_unique<velmora::ScopedDialogHooks>(
            [this](QWidget*, const velmora::MessageRequest& r) {
                boxes << r;
                return answer(r);
            },
            [](QWidget*, const velmora::FileRequest&) { return QString(); });

        newDevice(device, samplePath());
        device->setVersionFields(QStringLiteral("3.1.7,B2,2026-11-30"));
        if (useSerial)
            startSerial(serial, *device);
        else
            startRelay(relay, *device);

        newWindow(window, tmp);
        window->show();
        takePasswordsOf(*device, *window);
    }

    void connectWindow()
    {
        chooseProfile(*window, samplePath());
        if (useSerial)
            chooseSerial(*window, serial->portName());
        else
            chooseRelay(*window, relay->port());
        MainWindow& w = *window;
        connectAndWaitUntilIdle(w, [&w] { return windowActiveLink(w); });
    }

    void waitUntilIdle()
    {
        MainWindow& w = *window;
        e2e::waitUntilIdle(w, [&w] { return windowActiveLink(w); });
    }

    void stop()
    {
        // Writes a test left unstored stay so: the question before disconnecting is answered that way.
        answer = [](const velmora::MessageRequest& r) {
            return r.buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard : QMessageBox::Ok;
        };
        if (window)
            disconnectIfConnected(*window);
        window.reset();
        if (relay)
            relay->stop();
        relay.reset();
        if (serial)
            serial->stop();
        serial.reset();
        e2e::expectNoRefusedFrames(device.get());
        device.reset();
        hooks.reset();
    }

    QPushButton* button(const char* name) const { return e2e::button(*window, name); }
    // The first editor with the mode prefix that reads this field ("+ABCD,p1").
    QWidget* editor(const QString& prefix, const QString& readSpec) const
    {
        return e2e::editor(*window, prefix, readSpec);
    }
    const TrackerConfig* profile() const { return windowProfile(*window); }
    QStringList queue() const { return queuedEntries(*window); }
    int boxesWithText(const QString& text) const
    {
        int n = 0;
        for (const velmora::MessageRequest& r : boxes)
            n += r.text == text;
        return n;
    }
};

} // namespace e2e
