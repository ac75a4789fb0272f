#ifndef VELMORA_APP_SERIALPORTS_H
#define VELMORA_APP_SERIALPORTS_H

// The serial ports the start page offers. The list comes from the serial-port enumeration; tests put a
// list of their own in its place (pseudo-terminals are never enumerated).

#include <QList>
#include <QString>

#include <functional>

namespace velmora
{

struct SerialPortEntry {
    QString text; // port name + " " + description + " " + manufacturer, as the list shows it
    QString name; // the port name the serial link opens
};

using SerialPortLister = std::function<QList<SerialPortEntry>()>;

// Replaces the enumeration; an empty function restores it. Returns the previous lister.
SerialPortLister setSerialPortLister(SerialPortLister lister);

QList<SerialPortEntry> availableSerialPorts();

} // namespace velmora

#endif // VELMORA_APP_SERIALPORTS_H
