#pragma once
// What the end-to-end suites share: the window's profile, queue and links (tests/common/windowaccess.h),
// editors found the way a user sees them, and the pieces that put a simulated tracker behind one of the three
// connection types and connect the window to it.

#include "app/mainwindow.h"

#include "app/dialogs.h"
#include "forms/simpleform.h"
#include "link/tcbaseexchanger.h"
#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "profile/trackerconfig.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include "tests/common/windowaccess.h"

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
    if (!editor)
        return QStringLiteral("<no editor>");
    if (auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    if (auto* spin = qobject_cast<const QSpinBox*>(editor))
        return QString::number(spin->value());
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->currentData().toString();
    return QStringLiteral("<no editor>");
}

// The first editor whose object name begins with the mode prefix ("C_EXP", "P_SIMP", "P_WIZ_1", ...) and
// whose dynamic property `property` ("readSpec" or "fieldKey") has this value; null when none.
inline QWidget* editorWith(const QWidget& window, const QString& prefix, const char* property, const QString& value)
{
    const QList<QWidget*> all = editors(window);
    for (QWidget* w : all)
        if (w->objectName().startsWith(prefix) && w->property(property).toString() == value)
            return w;
    return nullptr;
}

// The editor with the prefix that reads this field ("+ABCD,p2", or "none").
inline QWidget* editor(const QWidget& window, const QString& prefix, const QString& readSpec)
{
    return editorWith(window, prefix, "readSpec", readSpec);
}

// The editor with the prefix that shows this tracker field, also when it cannot be read (a stand-alone
// parameter that is only written shows the field it writes).
inline QWidget* editorOfField(const QWidget& window, const QString& prefix, const QString& fieldKey)
{
    return editorWith(window, prefix, "fieldKey", fieldKey);
}

// What the expert-mode editor that reads this field shows.
inline QString expertValue(const QWidget& window, const QString& readSpec)
{
    return editorText(editor(window, QStringLiteral("C_EXP"), readSpec));
}

// The profile parameter a generated editor shows, found by the editor's name: "P_<mode>_<page>_<item>" for a
// stand-alone parameter, "C_<mode>_<page>_<item>_<k>" for the k-th parameter of a command element.
inline const ConfigParameter* parameterOf(MainWindow& window, const QWidget* editor)
{
    const TrackerConfig* profile = windowProfile(window);
    if (!profile || !editor)
        return nullptr;
    const QStringList parts = editor->objectName().split(QLatin1Char('_'));
    if (parts.size() < 4)
        return nullptr;
    const QString& tag = parts.at(1);
    const ConfigMode* mode = tag == QLatin1String("SIMP")  ? profile->simple
                             : tag == QLatin1String("EXP") ? profile->expert
                             : tag == QLatin1String("WIZ") ? profile->wizard
                                                           : nullptr;
    const int page = parts.at(2).toInt();
    const int item = parts.at(3).toInt();
    if (!mode || page >= mode->pages.size() || item >= mode->pages.at(page)->items.size())
        return nullptr;
    const ConfigItem* element = mode->pages.at(page)->items.at(item);
    if (parts.at(0) == QLatin1String("P") && parts.size() == 4 && element->kind == ConfigItem::ParameterKind)
        return static_cast<const ConfigParameter*>(element);
    if (parts.at(0) == QLatin1String("C") && parts.size() == 5 && element->kind == ConfigItem::CommandKind) {
        const auto* command = static_cast<const ConfigCommand*>(element);
        const int k = parts.at(4).toInt();
        return k < command->parameters.size() ? command->parameters.at(k) : nullptr;
    }
    return nullptr;
}

inline QString devicePassword(const QWidget& window)
{
    return window.findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text();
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
    QTRY_VERIFY2_WITH_TIMEOUT(queuedEntries(window).isEmpty() && link()->IsReady(),
                              qPrintable(QStringLiteral("queue: %1; connected: %2")
                                             .arg(queuedEntries(window).join(QLatin1Char(' ')))
                                             .arg(link()->IsConnected())),
                              45000); // below the test function's own bound, so a failure names the queue
}

inline void waitUntilIdle(MainWindow& window, int type)
{
    waitUntilIdle(window, [&window, type] { return windowLink(window, type); });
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
    connectAndWaitUntilIdle(window, [&window, type] { return windowLink(window, type); });
}

// Clicks "disconnect" if the window is connected and waits until the profile is gone.
inline void disconnectIfConnected(MainWindow& window)
{
    QPushButton* b = button(window, "bDisconnect");
    if (b && b->isVisible()) {
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(windowProfile(window) == nullptr, 20000);
    }
}

} // namespace e2e
