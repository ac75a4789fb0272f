#pragma once
// The things of the main window no widget shows: its profile, its command queue, its values as the
// tracker reported them and its links, all of them its session's. Tests, benchmarks and the screenshot tool read them
// through these functions only; everything else they find by object name and property, as below.

#include "app/mainwindow.h"

#include "link/tcbaseexchanger.h"
#include "link/tchidexchanger.h"
#include "profile/trackerconfig.h"

#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace e2e
{

// The profile the window connected with; null while disconnected.
inline const TrackerConfig* windowProfile(MainWindow& window)
{
    return window.session().profile();
}

// The texts of the queued entries, in queue order.
inline QStringList queuedEntries(MainWindow& window)
{
    QStringList texts;
    for (const PendingCommand& each : window.session().runner().pending())
        texts << each.text;
    return texts;
}

// The answer time-outs of the queued entries, in queue order (0: the link's minimum).
inline QList<int> queuedTimeouts(MainWindow& window)
{
    QList<int> timeouts;
    for (const PendingCommand& each : window.session().runner().pending())
        timeouts << each.timeoutMs;
    return timeouts;
}

// The last full command ("AT+...") taken from the queue and handed to the link, with its answer time-out.
inline PendingCommand lastCommandSent(MainWindow& window)
{
    return window.session().runner().lastSent();
}

// The link of a connection type, indexed as in the connection type list: 0 serial line, 1 USB HID,
// 2 TCP relay.
inline tcBaseExchanger* windowLink(MainWindow& window, int type)
{
    return window.session().links().link(type == 0 ? LinkKind::Serial : type == 1 ? LinkKind::Hid : LinkKind::Relay);
}

inline tcHIDExchanger* windowHidLink(MainWindow& window)
{
    return window.session().links().hidLink();
}

// The link chosen at the last connect.
inline tcBaseExchanger* windowActiveLink(MainWindow& window)
{
    return window.session().links().activeLink();
}

// The value the window's session holds as the tracker's for a field ("+ABCD,p2"): the last answer or
// loaded file.
inline QString trackerValue(MainWindow& window, const QString& fieldKey)
{
    return window.session().values().trackerValue(fieldKey);
}

// The value the tracker itself last reported for a field (an answer) or accepted (a write); "<not read>"
// while it has told nothing of the field.
inline QString valueAsRead(MainWindow& window, const QString& fieldKey)
{
    QString value;
    return window.session().values().readValue(fieldKey, &value) ? value : QStringLiteral("<not read>");
}

// Nothing queued and the link of that type ready for more.
inline bool windowIdle(MainWindow& window, int type)
{
    return window.session().runner().isIdle() && windowLink(window, type)->IsReady();
}

// Every generated parameter editor of the window (each carries its read spec), dialogs included.
inline QList<QWidget*> editors(const QWidget& window)
{
    QList<QWidget*> result;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets)
        if (w->property("readSpec").isValid())
            result.append(w);
    return result;
}

// The value labels of the sensor grid, in grid order.
inline QList<QLabel*> sensorValueLabels(const QWidget& window)
{
    QList<QLabel*> result;
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (QLabel* l : labels)
        if (l->property("sensorValue").toBool())
            result.append(l);
    return result;
}

} // namespace e2e
