#include "link/tcsocketexchanger.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QTcpSocket>

namespace
{
const int kCloseWaitMs = 3000; // an old connection gets this long to close before it is aborted
const int kConnectWaitMs = 5000;

bool isHexLine(const QString& strLine)
{
    if (strLine.size() % 2 != 0)
        return false;
    for (const QChar c : strLine) {
        const ushort u = c.unicode();
        const bool bHex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!bHex)
            return false;
    }
    return true;
}
} // namespace

tcSocketExchanger::tcSocketExchanger(QObject* parent) : tcBaseExchanger(parent)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    pSocket = new QTcpSocket(this);
    connect(pSocket, &QTcpSocket::readyRead, this, &tcSocketExchanger::innerSocketReadyRead);
    connect(pSocket, &QTcpSocket::connected, this, &tcSocketExchanger::innerSocketConnected);
    connect(pSocket, &QAbstractSocket::errorOccurred, this, &tcSocketExchanger::innerSocketError);
}

tcSocketExchanger::~tcSocketExchanger()
{
    StopWorker(10000);
    wait();
    pSocket->disconnect(this);
    pSocket->abort();
}

void tcSocketExchanger::SetServer(QString host, QString port, QString trackerId, QString socketPassword)
{
    strHost = host;
    strPort = port;
    strTrackerId = trackerId;
    strSocketPassword = socketPassword;
}

void tcSocketExchanger::run() {}

void tcSocketExchanger::Connect()
{
    if (pSocket->state() != QAbstractSocket::UnconnectedState) {
        qCDebug(lcLink) << "wait for socket...";
        pSocket->disconnectFromHost();
        if (pSocket->state() != QAbstractSocket::UnconnectedState && !pSocket->waitForDisconnected(kCloseWaitMs))
            pSocket->abort();
    }
    qCDebug(lcLink) << "Socket state:" << pSocket->state();

    const int iReportedBefore = iDisconnectsReported;
    bConnecting = true;
    pSocket->connectToHost(strHost, strPort.toUShort(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    const bool bMade = pSocket->waitForConnected(kConnectWaitMs);
    bConnecting = false;

    if (bMade && pSocket->state() == QAbstractSocket::ConnectedState) {
        ResetCommandFlags();
        bConnected = true;
        return;
    }
    if (!bMade)
        qCDebug(lcLink) << "Not Connected";
    if (iDisconnectsReported == iReportedBefore) {
        pSocket->abort();
        ++iDisconnectsReported;
        emit DisconnectResult();
    }
}

void tcSocketExchanger::innerSocketConnected()
{
    // Connected before ConnectResult goes out, so a receiver may send at once.
    ResetCommandFlags();
    bStop = false;
    bLinkUp = true;
    bConnected = true;
    qCDebug(lcLink) << "connected";
    emit ConnectResult(true);
}

void tcSocketExchanger::innerSocketError(QAbstractSocket::SocketError socketError)
{
    if (!bConnected && !bConnecting) {
        qCDebug(lcLink) << "socket error after disconnect" << socketError;
        return;
    }
    qCDebug(lcLink) << "socket error" << socketError;
    Disconnect();
}

void tcSocketExchanger::Disconnect()
{
    bConnected = false;
    bStop = true;
    bLinkUp = false;
    pSocket->disconnectFromHost();
    CloseLink(); // names the command that was lost; the link is down, so nothing is sent
    ++iDisconnectsReported;
    emit DisconnectResult();
}

void tcSocketExchanger::SendCommand(QString strCmd, int iTmo)
{
    qCDebug(lcLink) << maskCommandPassword(strCmd);
    tcBaseExchanger::SendCommand(strCmd, iTmo);
}

void tcSocketExchanger::innerSendCommand(QString strCmd)
{
    const QString strFrame =
        QStringLiteral("IPSW:") + strTrackerId + QLatin1Char(':') + strSocketPassword + QLatin1Char(':') + strCmd;
    pSocket->write(strFrame.toUtf8());
    pSocket->flush(); // out now, not when the event loop next runs
}

void tcSocketExchanger::innerSocketReadyRead()
{
    while (pSocket->canReadLine())
        ProcessAnswer();
}

bool tcSocketExchanger::IsDataReady()
{
    return pSocket->isOpen() && pSocket->isReadable();
}

QString tcSocketExchanger::ReadLine()
{
    if (!pSocket->canReadLine())
        return QString();
    QByteArray baLine = pSocket->readLine();
    const int iZero = baLine.indexOf('\0');
    if (iZero >= 0)
        baLine.truncate(iZero);
    QString strLine = QString::fromLatin1(baLine);
    if (strLine.isEmpty())
        return QString();
    strLine.remove(QLatin1Char('\n'));
    qCDebug(lcLink) << "Recieve line, length:" << strLine.size() << ", data :" << maskAnswerSecrets(strLine);
    if (!isHexLine(strLine))
        return strLine;
    emit SensorData(QByteArray::fromHex(strLine.toLatin1()));
    return QString();
}
