/*
 * Implements the TCP relay link entirely in the GUI thread, with no worker loop. Connect closes
 * any earlier connection, clears the receive state and blocks in waitForConnected; the connected
 * handler marks the link up and emits ConnectResult. Received bytes are read in bounded pieces,
 * cut into lines by TakeInput into qLines and consumed by ProcessAnswer through ReadLine, which
 * turns hexadecimal lines into SensorData. Socket errors during an attempt or while connected lead
 * to Disconnect, and iDisconnectsReported keeps a failed attempt from emitting DisconnectResult
 * twice.
 */
#include "link/tcsocketexchanger.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QTcpSocket>

namespace
{
const int kCloseWaitMs = 3000; // an old connection gets this long to close before it is aborted
const int kConnectWaitMs = 5000;

// True for an even number of hexadecimal digits in either case: "0aFF" is true, "0aF" and "0a F"
// are false.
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
    // Caps what the socket buffers between reads, whatever the peer sends.
    pSocket->setReadBufferSize(kReadBufferBytes);
    connect(pSocket, &QTcpSocket::readyRead, this, &tcSocketExchanger::innerSocketReadyRead);
    connect(pSocket, &QTcpSocket::connected, this, &tcSocketExchanger::innerSocketConnected);
    connect(pSocket, &QAbstractSocket::errorOccurred, this, &tcSocketExchanger::innerSocketError);
}

tcSocketExchanger::~tcSocketExchanger()
{
    // Signals are cut before abort so nothing abort emits reaches this object's handlers while it
    // is being destroyed.
    EndWorker("tcSocketExchanger"); // run() returns at once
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
    // An earlier connection gets kCloseWaitMs to close cleanly before it is aborted.
    if (pSocket->state() != QAbstractSocket::UnconnectedState) {
        qCDebug(lcLink) << "wait for socket...";
        pSocket->disconnectFromHost();
        if (pSocket->state() != QAbstractSocket::UnconnectedState && !pSocket->waitForDisconnected(kCloseWaitMs))
            pSocket->abort();
    }
    qCDebug(lcLink) << "Socket state:" << pSocket->state();

    // If an error during the wait already called Disconnect, the counter moved (say from 3 to 4)
    // and the failure path below stays silent.
    const int iReportedBefore = iDisconnectsReported;
    baPartial.clear();
    bLineTooLong = false;
    qLines.clear();
    // Lets innerSocketError act on errors raised while the blocking wait runs, before bConnected
    // is set.
    bConnecting = true;
    pSocket->connectToHost(strHost, strPort.toUShort(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    const bool bMade = pSocket->waitForConnected(kConnectWaitMs);
    bConnecting = false;

    // Flags are set here as well, so the link is ready on success whether or not the connected
    // handler ran first.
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
    // Errors after a Disconnect, such as those raised by the closing socket itself, are only
    // logged.
    if (!bConnected && !bConnecting) {
        qCDebug(lcLink) << "socket error after disconnect" << socketError;
        return;
    }
    qCDebug(lcLink) << "socket error" << socketError;
    // A lost connection names the unfinished command; a failed attempt just disconnects.
    if (bConnected)
        ReportLostDevice(pSocket->errorString());
    Disconnect();
}

// Unconditional: each call counts itself and emits DisconnectResult.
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
    SendCurrent(); // no worker on this link: the socket's write does not block
}

void tcSocketExchanger::innerSendCommand(QString strCmd)
{
    // The command follows the id and password with no line ending, UTF-8 encoded.
    const QString strFrame =
        QStringLiteral("IPSW:") + strTrackerId + QLatin1Char(':') + strSocketPassword + QLatin1Char(':') + strCmd;
    pSocket->write(strFrame.toUtf8());
    pSocket->flush(); // out now, not when the event loop next runs
}

void tcSocketExchanger::innerSocketReadyRead()
{
    // Reads in bounded pieces and handles each piece's lines at once, so neither the socket nor the
    // link holds more than a piece, whatever the peer sends.
    for (;;) {
        // An empty read means the socket's buffer is drained.
        const QByteArray baData = pSocket->read(kReadBufferBytes);
        if (baData.isEmpty())
            break;
        TakeInput(baData);
        // Lines are processed before the next piece is read, so qLines holds at most one piece's
        // lines.
        while (!qLines.isEmpty())
            ProcessAnswer();
    }
}

// With kMaxLineBytes 1023, 1000 bytes already held plus a 30-byte piece make 1030: the line is
// reported once with its first 32 bytes and later bytes are skipped until its line feed, where the
// flag clears and nothing is queued.
void tcSocketExchanger::TakeInput(const QByteArray& baData)
{
    int iStart = 0;
    while (iStart < baData.size()) {
        const int iEnd = baData.indexOf('\n', iStart);
        const int iPiece = (iEnd < 0 ? baData.size() : iEnd) - iStart;
        if (!bLineTooLong) {
            if (baPartial.size() + iPiece > kMaxLineBytes) {
                bLineTooLong = true;
                const QByteArray baStart = (baPartial + baData.mid(iStart, 32)).left(32);
                baPartial.clear();
                emit Error(QStringLiteral("Received line longer than %1 bytes dropped: %2...")
                               .arg(kMaxLineBytes)
                               .arg(QString::fromLatin1(baStart)));
            } else {
                baPartial.append(baData.constData() + iStart, iPiece);
            }
        }
        if (iEnd < 0)
            break;
        if (!bLineTooLong)
            qLines.enqueue(baPartial + '\n'); // as read from the socket: a lone line feed is a line
        baPartial.clear();
        bLineTooLong = false;
        iStart = iEnd + 1;
    }
}

bool tcSocketExchanger::IsDataReady()
{
    return !qLines.isEmpty();
}

QString tcSocketExchanger::ReadLine()
{
    if (qLines.isEmpty())
        return QString();
    QByteArray baLine = qLines.dequeue();
    // The line is cut at its first zero byte, so a line starting with one comes out empty and is
    // skipped.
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
    // For example "0A1B" is emitted as the two bytes 0x0A and 0x1B and yields no answer line.
    emit SensorData(QByteArray::fromHex(strLine.toLatin1()));
    return QString();
}
