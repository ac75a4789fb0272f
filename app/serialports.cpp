/*
 * Lists the serial ports offered to the user, either from QSerialPortInfo or from a lister put in
 * its place.
 */
#include "app/serialports.h"

#include <QSerialPortInfo>

namespace velmora
{

namespace
{

SerialPortLister& installedLister()
{
    static SerialPortLister lister;
    return lister;
}

} // namespace

SerialPortLister setSerialPortLister(SerialPortLister lister)
{
    // Moves the current lister out to return it. An empty lister brings back the enumeration.
    SerialPortLister previous = std::move(installedLister());
    installedLister() = std::move(lister);
    return previous;
}

QList<SerialPortEntry> availableSerialPorts()
{
    // A lister that is set replaces the enumeration entirely.
    if (installedLister())
        return installedLister()();
    QList<SerialPortEntry> entries;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        entries.append(
            {port.portName() + QLatin1Char(' ') + port.description() + QLatin1Char(' ') + port.manufacturer(),
             port.portName()});
    }
    return entries;
}

} // namespace velmora
