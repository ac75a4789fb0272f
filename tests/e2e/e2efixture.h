#pragma once
// What the end-to-end suites share: a probe into the window's own state, editor access the way a user
// sees it, and the pieces that put a simulated tracker behind one of the three connection types and
// connect the window to it.

#include "app/mainwindow.h"

#include "app/dialogs.h"
#include "app/editors/editorentry.h"
#include "forms/simpleform.h"
#include "link/tcbaseexchanger.h"
#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// The window's own state, read and set the way its slots see it.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& w) : window(w) {}
    const TrackerConfig* profile() const { return window.session().profile(); }
    const QList<EditorEntry*>& entries() const { return window.editorEntries; }
    const QList<QTableWidget*>& tables() const { return window.tableEditors; }
    QStringList queue() const
    {
        QStringList texts;
        for (const PendingCommand& each : window.session().runner().pending())
            texts << each.text;
        return texts;
    }
    SimpleForm* wizard() const { return window.wizardWindow; }
    const QList<QLabel*>& pictures() const { return window.wizardPictures; }
    const QList<QLabel*>& valueLabels() const { return window.sensorValueLabels; }
    QString devicePassword() const { return window.settings.passwordDevice; }

    // The link of a connection type: 0 serial line, 1 USB HID, 2 TCP relay.
    tcBaseExchanger* link(int type) const
    {
        return window.links.link(type == 0 ? LinkKind::Serial : type == 1 ? LinkKind::Hid : LinkKind::Relay);
    }
    tcHIDExchanger* hidLink() const { return window.links.hidLink(); }
    tcBaseExchanger* relayLink() const { return window.links.link(LinkKind::Relay); }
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
    // The value of the expert-mode editor with this read spec.
    QString expertValue(const QString& readSpec) const
    {
        for (const EditorEntry* e : window.editorEntries)
            if (e->name.startsWith(QLatin1String("C_EXP")) && e->readSpec == readSpec)
                return window.editorValue(*e);
        return QStringLiteral("<no editor>");
    }

    // Takes a profile as the connect step does and builds the expert pages, without a link.
    void useProfile(const QString& path)
    {
        QString error;
        QVERIFY2(window.session().loadProfile(path, &error), qPrintable(error));
        window.on_bExpertMode_clicked();
        clearQueue();
    }
    // A profile read without the disconnect handling in between (the old one is dropped).
    void replaceProfile(const QString& path) { window.session().loadProfile(path); }
    void clearQueue() { window.session().runner().reset(); }
    void openSensorView() { window.on_bSensorData_clicked(); }
    // What the link's DisconnectResult does: editors, sensor grid, queue and profile go.
    void disconnectHandling() { window.OnDisconnectResult(); }

private:
    MainWindow& window;
};

namespace e2e
{

// Indexes of the connection type list.
constexpr int serialType = 0;
constexpr int hidType = 1;
constexpr int relayType = 2;
const QString relayId = QStringLiteral("100200300");
const QString relayPassword = QStringLiteral("860274");

inline QString samplePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
}

// --- Editors, the way a user sees and changes them ---

inline QString editorText(const QWidget* editor)
{
    if (auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    if (auto* spin = qobject_cast<const QSpinBox*>(editor))
        return QString::number(spin->value());
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->currentData().toString();
    return QStringLiteral("<no editor>");
}

inline void setEditorText(QWidget* editor, const QString& value)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(value);
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        spin->setValue(value.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(combo->findData(value));
}

// What an editor shows for a field the tracker sent: spin boxes keep to their range, option lists
// keep their selection for a value they do not offer.
inline QString shownFor(const QWidget* editor, const QString& field)
{
    if (auto* spin = qobject_cast<const QSpinBox*>(editor))
        return QString::number(qBound(spin->minimum(), field.toInt(), spin->maximum()));
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->findData(field) >= 0 ? field : combo->currentData().toString();
    return field;
}

// Runs `action` on the wizard dialog once it is in its modal run.
class WizardDriver
{
public:
    explicit WizardDriver(std::function<void(SimpleForm*)> action) : action(std::move(action))
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto* form = qobject_cast<SimpleForm*>(QApplication::activeModalWidget());
            if (!form) {
                if (++tries > 1500)
                    timer.stop();
                return;
            }
            timer.stop();
            this->action(form);
            ran = true;
            if (form->isVisible()) // a failed check inside the action must not leave the run hanging
                form->reject();
        });
        timer.start();
    }
    bool done() const { return ran; }

private:
    std::function<void(SimpleForm*)> action;
    QTimer timer;
    int tries = 0;
    bool ran = false;
};

// --- The simulated tracker ---

// A tracker answering as the profile describes; `adjust` may change the model first. The device is
// made even when the profile does not load, so that a failed check leaves nothing dangling.
inline void newDevice(std::unique_ptr<trackersim::TrackerDevice>& device, const QString& profilePath,
                      const std::function<void(trackersim::DeviceModel&)>& adjust = {})
{
    trackersim::DeviceModel model;
    QString error;
    const bool loaded = trackersim::loadDeviceModel(profilePath, &model, &error);
    if (adjust)
        adjust(model);
    device = std::make_unique<trackersim::TrackerDevice>(model);
    QVERIFY2(loaded, qPrintable(error));
}

// Everything the window sent reached the tracker as a frame of its wire: called at the end of each test,
// after the window is gone, so its closing command counts too.
inline void expectNoRefusedFrames(const trackersim::TrackerDevice* device)
{
    if (device)
        QVERIFY2(device->refusedFrames() == 0, qPrintable(device->refusedFrameReasons().join(QStringLiteral("; "))));
}

// The tracker on a pseudo-terminal.
inline void startSerial(std::unique_ptr<trackersim::SerialServer>& serial, trackersim::TrackerDevice& device)
{
    serial = std::make_unique<trackersim::SerialServer>(device);
    QString error;
    QVERIFY2(serial->start(&error), qPrintable(error));
}

// The tracker behind a relay on a free local port, with the relay id and password.
inline void startRelay(std::unique_ptr<trackersim::TcpServer>& relay, trackersim::TrackerDevice& device)
{
    relay = std::make_unique<trackersim::TcpServer>(device);
    relay->setPort(0);
    relay->setCredentials(relayId, relayPassword);
    QString error;
    QVERIFY2(relay->start(&error), qPrintable(error));
}

// The tracker plugged in over USB HID with this serial number. The device list is made on first use and
// kept: a list of the same length is not offered to the window again.
inline trackersim::HidTracker* plugInHid(std::unique_ptr<trackersim::SimHidApi>& hid, trackersim::TrackerDevice& device,
                                         const std::wstring& serialNumber)
{
    if (!hid)
        hid = std::make_unique<trackersim::SimHidApi>();
    trackersim::HidTracker* tracker = &hid->addTracker(device, serialNumber);
    velmora::setHidApi(hid.get());
    return tracker;
}

// --- The window ---

// A new window that logs into the test's directory (not shown yet).
inline void newWindow(std::unique_ptr<MainWindow>& window, const QTemporaryDir& tmp)
{
    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath(QStringLiteral("main.log")));
}

// The tracker expects the device and master passwords the window has in its fields.
inline void takePasswordsOf(trackersim::TrackerDevice& device, const MainWindow& window)
{
    device.setPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text());
    device.setMasterPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordMaster"))->text());
}

inline void chooseProfile(MainWindow& window, const QString& path)
{
    window.findChild<QLineEdit*>(QStringLiteral("leXMLFileName"))->setText(path);
}

// Serial line: pseudo-terminals are never enumerated, the user types the path.
inline void chooseSerial(MainWindow& window, const QString& portName)
{
    window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(serialType);
    window.findChild<QComboBox*>(QStringLiteral("cbPortName"))->setEditText(portName);
}

// TCP relay on this machine, with the relay id and password.
inline void chooseRelay(MainWindow& window, quint16 port)
{
    window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(relayType);
    window.findChild<QLineEdit*>(QStringLiteral("leAdres"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit*>(QStringLiteral("lePort"))->setText(QString::number(port));
    window.findChild<QLineEdit*>(QStringLiteral("leTrackerId"))->setText(relayId);
    window.findChild<QLineEdit*>(QStringLiteral("leSocketPassword"))->setText(relayPassword);
}

// USB HID: the device with this serial number, once the window offers it.
inline void chooseHid(MainWindow& window, const QString& serialNumber)
{
    window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(hidType);
    auto* ids = window.findChild<QComboBox*>(QStringLiteral("cbHidIds"));
    QTRY_VERIFY_WITH_TIMEOUT(ids->findText(serialNumber) >= 0, 10000);
    ids->setCurrentIndex(ids->findText(serialNumber));
}

// The tracker on a pseudo-terminal, with the window set to reach it.
inline void serveOverSerial(std::unique_ptr<trackersim::SerialServer>& serial, trackersim::TrackerDevice& device,
                            MainWindow& window)
{
    startSerial(serial, device);
    if (QTest::currentTestFailed())
        return;
    chooseSerial(window, serial->portName());
}

// The tracker behind a local relay, with the window set to reach it.
inline void serveOverRelay(std::unique_ptr<trackersim::TcpServer>& relay, trackersim::TrackerDevice& device,
                           MainWindow& window)
{
    startRelay(relay, device);
    if (QTest::currentTestFailed())
        return;
    chooseRelay(window, relay->port());
}

inline QPushButton* button(const MainWindow& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

// Clicks "connect" and waits until the window shows the connection.
inline void clickConnect(MainWindow& window)
{
    button(window, "bConnect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(window, "bDisconnect")->isVisible(), 20000);
}

// Waits until the command queue has run out and the link is ready for more.
inline void waitUntilIdle(MainWindow& window, const std::function<tcBaseExchanger*()>& link)
{
    const MainWindowProbe probe(window);
    QTRY_VERIFY2_WITH_TIMEOUT(probe.queue().isEmpty() && link()->IsReady(),
                              qPrintable(QStringLiteral("queue: %1; connected: %2")
                                             .arg(probe.queue().join(QLatin1Char(' ')))
                                             .arg(link()->IsConnected())),
                              45000); // below the test function's own bound, so a failure names the queue
}

inline void waitUntilIdle(MainWindow& window, int type)
{
    const MainWindowProbe probe(window);
    waitUntilIdle(window, [&probe, type] { return probe.link(type); });
}

// Connects through the window and waits until everything the connection reads has been read.
inline void connectAndWaitUntilIdle(MainWindow& window, const std::function<tcBaseExchanger*()>& link)
{
    clickConnect(window);
    if (QTest::currentTestFailed())
        return;
    waitUntilIdle(window, link);
}

inline void connectAndWaitUntilIdle(MainWindow& window, int type)
{
    const MainWindowProbe probe(window);
    connectAndWaitUntilIdle(window, [&probe, type] { return probe.link(type); });
}

// Clicks "disconnect" if the window is connected and waits until the profile is gone.
inline void disconnectIfConnected(MainWindow& window)
{
    QPushButton* b = button(window, "bDisconnect");
    if (b && b->isVisible()) {
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowProbe(window).profile() == nullptr, 20000);
    }
}

} // namespace e2e
