#pragma once
// The window connected to a simulated tracker over the TCP relay, with the sample profile, for the
// saving and error tests. Message boxes are answered by a hook that records them.

#include "mainwindow.h"

#include "dialogs.h"
#include "link/tcsocketexchanger.h"
#include "profile/trackerconfig.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// The window's own state, read the way its slots see it.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& w) : window(w) {}
    TrackerConfig* profile() const { return window.currentProfile; }
    QStringList queue() const { return window.pendingCommands; }
    tcBaseExchanger* activeLink() const { return window.activeLink(); }
    // The editor of the first entry whose name begins with the prefix and whose read spec is given.
    QWidget* editor(const QString& prefix, const QString& readSpec) const
    {
        for (const EditorEntry* e : window.editorEntries)
            if (e->name.startsWith(prefix) && e->readSpec == readSpec)
                return e->widget;
        return nullptr;
    }
    // The editor of the first stand-alone parameter with this prefix whose write attribute is given.
    QWidget* editorByWrite(const QString& prefix, const QString& write) const
    {
        for (const EditorEntry* e : window.editorEntries)
            if (e->name.startsWith(prefix) && e->parameter && e->parameter->write == write)
                return e->widget;
        return nullptr;
    }
    QString value(QWidget* editor) const
    {
        for (const EditorEntry* e : window.editorEntries)
            if (e->widget == editor)
                return window.editorValue(*e);
        return QStringLiteral("<no editor>");
    }

private:
    MainWindow& window;
};

namespace e2e
{

const int relayType = 2;
const QString relayId = QStringLiteral("100200300");
const QString relayPassword = QStringLiteral("860274");

inline QString samplePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
}

// Puts a value into an editor the way a user would.
inline void setEditorValue(QWidget* editor, const QString& value)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(value);
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        spin->setValue(value.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(combo->findData(value));
}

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

        trackersim::DeviceModel model;
        QString error;
        QVERIFY2(trackersim::loadDeviceModel(samplePath(), &model, &error), qPrintable(error));
        device = std::make_unique<trackersim::TrackerDevice>(model);
        device->setVersionFields(QStringLiteral("3.1.7,B2,2026-11-30"));
        if (useSerial) {
            serial = std::make_unique<trackersim::SerialServer>(*device);
            QVERIFY2(serial->start(&error), qPrintable(error));
        } else {
            relay = std::make_unique<trackersim::TcpServer>(*device);
            relay->setPort(0);
            relay->setCredentials(relayId, relayPassword);
            QVERIFY2(relay->start(&error), qPrintable(error));
        }

        window = std::make_unique<MainWindow>();
        window->eventLog().setFilePath(tmp.filePath(QStringLiteral("main.log")));
        window->show();
        device->setPassword(window->findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text());
        device->setMasterPassword(window->findChild<QLineEdit*>(QStringLiteral("lePasswordMaster"))->text());
    }

    void connectWindow()
    {
        window->findChild<QLineEdit*>(QStringLiteral("leXMLFileName"))->setText(samplePath());
        if (useSerial) {
            window->findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(0);
            // Pseudo-terminals are never enumerated: the user types the path.
            window->findChild<QComboBox*>(QStringLiteral("cbPortName"))->setEditText(serial->portName());
        } else {
            window->findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(relayType);
            window->findChild<QLineEdit*>(QStringLiteral("leAdres"))->setText(QStringLiteral("127.0.0.1"));
            window->findChild<QLineEdit*>(QStringLiteral("lePort"))->setText(QString::number(relay->port()));
            window->findChild<QLineEdit*>(QStringLiteral("leTrackerId"))->setText(relayId);
            window->findChild<QLineEdit*>(QStringLiteral("leSocketPassword"))->setText(relayPassword);
        }
        button("bConnect")->click();
        QTRY_VERIFY_WITH_TIMEOUT(button("bDisconnect")->isVisible(), 20000);
        waitUntilIdle();
    }

    void waitUntilIdle()
    {
        const MainWindowProbe probe(*window);
        QTRY_VERIFY2_WITH_TIMEOUT(probe.queue().isEmpty() && probe.activeLink()->IsReady(),
                                  qPrintable(QStringLiteral("queue: %1; connected: %2")
                                                 .arg(probe.queue().join(QLatin1Char(' ')))
                                                 .arg(probe.activeLink()->IsConnected())),
                                  60000);
    }

    void stop()
    {
        if (window) {
            QPushButton* b = button("bDisconnect");
            if (b && b->isVisible()) {
                b->click();
                QTRY_VERIFY_WITH_TIMEOUT(MainWindowProbe(*window).profile() == nullptr, 20000);
            }
        }
        window.reset();
        if (relay)
            relay->stop();
        relay.reset();
        if (serial)
            serial->stop();
        serial.reset();
        device.reset();
        hooks.reset();
    }

    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QLatin1String(name)); }
    MainWindowProbe probe() const { return MainWindowProbe(*window); }
    int boxesWithText(const QString& text) const
    {
        int n = 0;
        for (const velmora::MessageRequest& r : boxes)
            n += r.text == text;
        return n;
    }
};

} // namespace e2e
