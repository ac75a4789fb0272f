/*
 * Carries the link over a HID device: each command goes out as one fixed-size report with a type
 * byte in front, and the worker's ReadLine reads reports and routes them by that byte (sensor
 * blocks to SensorData, device log text to a rotating file, line text back to the base class's
 * answer handling). The device handle sits under a shared mutex: reads and writes hold it shared,
 * and writes are also serialised by mxWrite. CloseDevice takes it exclusively, so it waits for a
 * device call in progress. Connect opens the device by serial number and marks the link up;
 * Disconnect closes the link once and releases the handle.
 */
#include "link/tchidexchanger.h"
#include "profile/installpaths.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstring>

namespace
{
const int kReadSliceMs = 10; // longest single read: bounds how long a close or a new command waits
const int kEagerMs = 250;    // after a command: reads do not block, so the next command goes out at once
// The first byte of a report selects its kind; these are the three kinds handled.
const unsigned char kTypeLine = 6;
const unsigned char kTypeLog = 5;
const unsigned char kTypeSensors = 9;

// The text of a report of iRead bytes: from byte 1 up to a zero byte or the end of what was read.
QString textOfReport(const unsigned char* report, int iRead)
{
    const char* text = reinterpret_cast<const char*>(report + 1);
    // At most iRead - 1 bytes, clamped to the buffer: iRead 10 allows 9 text bytes, while iRead 0
    // or less gives an empty string.
    const size_t iMax = static_cast<size_t>(qBound(0, iRead - 1, tcHIDExchanger::kReportBytes - 1));
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, iMax)));
}
} // namespace

tcHIDExchanger::tcHIDExchanger(QObject* parent)
    : tcBaseExchanger(parent),
      strHidLogPath(velmora::logDirectory() + QStringLiteral("/hid_exchanger.log"))
{
}

tcHIDExchanger::~tcHIDExchanger()
{
    // The handle is closed only when the worker has ended, because a worker still inside a device
    // call holds the handle.
    if (EndWorker("tcHIDExchanger"))
        CloseDevice();
    else
        qCCritical(lcLink) << "HID device left open: the worker is still inside a device call";
}

void tcHIDExchanger::SetDevice(QString strSerial, int iDelay)
{
    strSerialNumber = strSerial;
    // An out-of-range delay is refused with a Message, and the previous pause stays.
    SetAfterStoreDelay(iDelay);
}

void tcHIDExchanger::SetHidLogFile(const QString& strPath)
{
    std::lock_guard<std::mutex> lock(mxLog);
    strHidLogPath = strPath;
    bLogFailureReported = false;
}

QString tcHIDExchanger::HidLogFile() const
{
    std::lock_guard<std::mutex> lock(mxLog);
    return strHidLogPath;
}

void tcHIDExchanger::ListTrackers(QStringList& list)
{
    for (const velmora::HidDeviceRecord& record : velmora::hidApi().enumerate(0, 0)) {
        // Only devices matching both ids and reporting a serial number are appended; the list is
        // not cleared first.
        if (record.vendorId == kVendorId && record.productId == kProductId && record.hasSerialNumber)
            list.append(QString::fromStdWString(record.serialNumber));
    }
}

void tcHIDExchanger::WriteHidLog(QString text)
{
    if (text.isEmpty())
        return;
    // Replacing control characters keeps each entry on one line.
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' '); // a device text never starts an entry of its own
    }
    const QByteArray baEntry =
        (QLatin1Char('[') + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm:ss")) +
         QStringLiteral("] ") + text + QStringLiteral("\r\n"))
            .toLatin1();

    std::unique_lock<std::mutex> lock(mxLog);
    const QString strPath = strHidLogPath;
    QFile file(strPath);
    // Rotation keeps at most two files: the old ".1" is removed and the current file takes its
    // name. Since file still names strPath, exists() below is then false, so the fresh file gets
    // owner-only permissions.
    if (file.size() + baEntry.size() > kMaxHidLogBytes) {
        const QString strOld = strPath + QStringLiteral(".1");
        QFile::remove(strOld);
        QFile::rename(strPath, strOld);
    }
    const bool bNew = !file.exists();
    bool bWritten = file.open(QIODevice::Append);
    if (bWritten && bNew)
        bWritten = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (bWritten)
        bWritten = file.write(baEntry) == baEntry.size();
    // A success re-arms reporting, so each run of failures gives one Error, and SetHidLogFile
    // re-arms it as well.
    if (bWritten) {
        bLogFailureReported = false;
        return;
    }
    if (bLogFailureReported)
        return;
    bLogFailureReported = true;
    const QString strError = QStringLiteral("Cannot write the HID device log %1: %2").arg(strPath, file.errorString());
    // The lock is released before the emit, so no lock is held while the signal runs.
    lock.unlock();
    emit Error(strError);
}

velmora::HidDevice* tcHIDExchanger::device() const
{
    std::shared_lock<std::shared_mutex> lock(rwDevice);
    return pDevice;
}

void tcHIDExchanger::CloseDevice()
{
    std::unique_lock<std::shared_mutex> lock(rwDevice);
    if (pDevice) {
        velmora::hidApi().close(pDevice);
        pDevice = nullptr;
    }
}

void tcHIDExchanger::Connect()
{
    CloseDevice(); // a second Connect must not leak the first handle
    // The serial is cut to 63 characters before it is passed to open.
    const std::wstring serial = strSerialNumber.left(63).toStdWString();
    velmora::HidDevice* opened = velmora::hidApi().open(kVendorId, kProductId, serial.c_str());
    if (!opened) {
        bLinkUp = false;
        emit ConnectResult(false);
        return;
    }
    {
        std::unique_lock<std::shared_mutex> lock(rwDevice);
        pDevice = opened;
    }
    // The flags are cleared before the link is marked up, so a fresh connection starts idle.
    ResetCommandFlags();
    bStop = false;
    bLinkUp = true;
    bConnected = true;
    emit ConnectResult(true);
}

void tcHIDExchanger::Disconnect()
{
    // exchange makes only the first of concurrent or repeated calls (worker and GUI thread) do the
    // closing.
    if (!bConnected.exchange(false))
        return;
    CloseLink();
    bStop = true;  // also after a lost device, when the close step found the link down already
    CloseDevice(); // waits until a read or write in the other thread has left the device
    emit DisconnectResult();
}

void tcHIDExchanger::SendCommand(QString strCmd, int iTmo)
{
    // Only the worker transmits, so a command sent with no worker running would never go out and
    // is dropped.
    if (!isRunning()) {
        qCDebug(lcLink) << "Recieve in off excanger";
        return;
    }
    const int iBytes = strCmd.toUtf8().size();
    // Checking before recording lets the caller get an Error and a posted CommandReady instead of
    // a retry cycle.
    if (iBytes > kMaxCommandBytes) {
        qCDebug(lcLink) << "Long command" << maskCommandPassword(strCmd);
        emit Error(QStringLiteral("Command of %1 bytes does not fit one report (%2 bytes), not sent: %3")
                       .arg(iBytes)
                       .arg(kMaxCommandBytes)
                       .arg(maskCommandPassword(strCmd)));
        PostCommandReady();
        return;
    }
    tcBaseExchanger::SendCommand(strCmd, iTmo);
}

void tcHIDExchanger::innerSendCommand(QString strCmd)
{
    const QByteArray baText = strCmd.toUtf8();
    if (baText.size() > kMaxCommandBytes) {
        qCDebug(lcLink) << "Long command" << maskCommandPassword(strCmd);
        return;
    }
    // The report is zero-filled, so a shorter text ends with a zero byte; the type goes in byte 0
    // and the text starts at byte 1.
    unsigned char report[kReportBytes] = {};
    report[0] = kTypeLine;
    std::memcpy(report + 1, baText.constData(), static_cast<size_t>(baText.size()));

    int iWritten = 0;
    {
        std::shared_lock<std::shared_mutex> lock(rwDevice);
        if (pDevice) {
            std::lock_guard<std::mutex> write(mxWrite);
            iWritten = velmora::hidApi().write(pDevice, report, sizeof report);
        } else {
            // -2 stands for "no device" here, apart from a failed write.
            iWritten = -2;
        }
    }
    if (iWritten == -2) {
        bLinkUp = false;
        qCDebug(lcLink) << "!!           device is NULL";
        Disconnect();
        return;
    }
    qCDebug(lcLink) << "Send command" << maskCommandPassword(strCmd);
    // The lost device is reported only while still connected, and before Disconnect, which forgets
    // the command.
    if (iWritten < 0) {
        bLinkUp = false;
        if (bConnected)
            ReportLostDevice(QStringLiteral("the HID device refused a write"));
        Disconnect();
    }
    if (!bConnected) {
        qCDebug(lcLink) << "!!           Famouse disconnect 2";
        Disconnect();
    }
}

// Always true: the worker calls ReadLine on every turn, and ReadLine bounds how long it blocks.
bool tcHIDExchanger::IsDataReady()
{
    return true;
}

void tcHIDExchanger::Flush() {}

QString tcHIDExchanger::ReadLine()
{
    unsigned char report[kReportBytes] = {};
    int iRead = 0;
    {
        std::shared_lock<std::shared_mutex> lock(rwDevice);
        if (!pDevice) {
            lock.unlock();
            qCDebug(lcLink) << "!!           device is NULL";
            QThread::msleep(1);
            return QString();
        }
        // A waiting answer: block for it. Right after a command: only look, and wait for the next
        // command below instead (a read cannot be woken). Otherwise block one slice.
        const qint64 iLeft = MsUntilDeadline();
        // Examples: an answer due in 300 ms gives iLeft 300 and a 10 ms read. With nothing waiting
        // and a command ended 100 ms ago, the read is a 0 ms look followed by WaitForCommand(1).
        // Otherwise the read blocks 10 ms.
        const bool bEager = iLeft <= 0 && MsSinceCommandActivity() < kEagerMs;
        const int iWait = iLeft > 0 ? static_cast<int>(qMin<qint64>(iLeft, kReadSliceMs)) : (bEager ? 0 : kReadSliceMs);
        iRead = velmora::hidApi().readTimeout(pDevice, report, sizeof report, iWait);
        if (iRead == 0 && bEager) {
            // The device lock is released before waiting, so a CloseDevice is not held off.
            lock.unlock();
            WaitForCommand(1);
            return QString();
        }
    }
    if (iRead < 0) {
        bLinkUp = false;
        if (bConnected)
            ReportLostDevice(QStringLiteral("the HID device could not be read"));
        Disconnect();
        return QString();
    }
    if (!bConnected) {
        qCDebug(lcLink) << "!!           Famouse disconnect 1";
        Disconnect();
        return QString();
    }
    if (iRead == 0)
        return QString();
    // Only line reports reach ProcessAnswer; the other kinds return an empty string, which
    // ProcessAnswer ignores.
    switch (report[0]) {
    case kTypeSensors:
        // Only what the device sent: a short report is a short block, never one padded with zeros.
        if (iRead > 1)
            emit SensorData(QByteArray(reinterpret_cast<const char*>(report + 1), iRead - 1));
        else
            qCDebug(lcLink) << "Empty sensor report dropped";
        return QString();
    case kTypeLog:
        WriteHidLog(textOfReport(report, iRead));
        return QString();
    case kTypeLine:
        return textOfReport(report, iRead);
    default:
        return QString();
    }
}
