#include "link/tchidexchanger.h"
#include "profile/installpaths.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <cstring>

namespace
{
const int kReadSliceMs = 100; // longest single read: bounds how long a close waits for the worker
const unsigned char kTypeLine = 6;
const unsigned char kTypeLog = 5;
const unsigned char kTypeSensors = 9;

QString textOfReport(const unsigned char* report)
{
    const char* text = reinterpret_cast<const char*>(report + 1);
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, tcHIDExchanger::kReportBytes - 1)));
}
} // namespace

tcHIDExchanger::tcHIDExchanger(QObject* parent) : tcBaseExchanger(parent) {}

tcHIDExchanger::~tcHIDExchanger()
{
    StopWorker(10000);
    wait();
    CloseDevice();
}

void tcHIDExchanger::SetDevice(QString strSerial, int iDelay)
{
    strSerialNumber = strSerial;
    SetAfterStoreDelay(iDelay);
}

void tcHIDExchanger::ListTrackers(QStringList& list)
{
    for (const velmora::HidDeviceRecord& record : velmora::hidApi().enumerate(0, 0)) {
        if (record.vendorId == kVendorId && record.productId == kProductId && record.hasSerialNumber)
            list.append(QString::fromStdWString(record.serialNumber));
    }
}

void tcHIDExchanger::WriteHidLog(QString text)
{
    if (text.isEmpty())
        return;
    QFile file(velmora::logDirectory() + QStringLiteral("/hid_exchanger.log"));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "[" << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm:ss")) << "] " << text << "\r\n";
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
    ResetCommandFlags();
    bStop = false;
    bLinkUp = true;
    bConnected = true;
    emit ConnectResult(true);
}

void tcHIDExchanger::Disconnect()
{
    if (!bConnected.exchange(false))
        return;
    CloseLink();
    bStop = true;  // also after a lost device, when the close step found the link down already
    CloseDevice(); // waits until a read or write in the other thread has left the device
    emit DisconnectResult();
}

void tcHIDExchanger::SendCommand(QString strCmd, int iTmo)
{
    if (!isRunning()) {
        qCDebug(lcLink) << "Recieve in off excanger";
        return;
    }
    const int iBytes = strCmd.toUtf8().size();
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
    if (iWritten < 0) {
        bLinkUp = false;
        Disconnect();
    }
    if (!bConnected) {
        qCDebug(lcLink) << "!!           Famouse disconnect 2";
        Disconnect();
    }
}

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
        const qint64 iLeft = MsUntilDeadline();
        const int iWait = iLeft > 0 ? static_cast<int>(qMin<qint64>(iLeft, kReadSliceMs)) : kReadSliceMs;
        iRead = velmora::hidApi().readTimeout(pDevice, report, sizeof report, iWait);
    }
    if (iRead < 0) {
        bLinkUp = false;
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
    switch (report[0]) {
    case kTypeSensors:
        emit SensorData(QByteArray(reinterpret_cast<const char*>(report + 1), kReportBytes - 1));
        return QString();
    case kTypeLog:
        WriteHidLog(textOfReport(report));
        return QString();
    case kTypeLine:
        return textOfReport(report);
    default:
        return QString();
    }
}
