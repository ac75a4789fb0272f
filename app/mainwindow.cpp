#include "app/mainwindow.h"

#include "forms/aboutform.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "app/windowaids.h"
#include "link/tcbaseexchanger.h"
#include "profile/sensorschema.h"

#include <QCloseEvent>
#include <QDebug>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

namespace
{

constexpr int kRestoreTimerMs = 500;

// Window geometry lives in the platform's own settings store, apart from the settings file.
QSettings geometryStore()
{
    return QSettings(QStringLiteral("Brennix2"), QStringLiteral("Unknown"));
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow), links(parameterSession.links())
{
    ui->setupUi(this);
    log.attach(ui->lLastEvent, ui->pteLog);
    setupCompareTools();

    // A bad sensor schema met while a profile is read is shown in a plain modal box, answered with OK.
    setSchemaErrorReporter([](const QString& text) {
        velmora::askUser(nullptr, QString(), text, QMessageBox::Ok, QMessageBox::Ok, QString(), QMessageBox::NoIcon);
    });

    restoreWindowGeometry();

    portListReady = false;
    hidListReady = false;
    chosenPortIndex = -1;
    chosenHidIndex = -1;

    // Pages are switched by the buttons only; until a connection exists only Connect is offered.
    ui->statusBar->hide();
    ui->twMain->tabBar()->hide();
    on_bLogHide_clicked();
    showState(SessionState::Disconnected);

    fillPortList(ui->cbPortName, QString());
    fillSpeedList(ui->cbPortSpeed, QStringLiteral("115200"));

    connectLinks();

    setUpConsole();
    setUpStatusArea();

    ui->cbHidIds->clear();
    ui->cbHidIds->addItems(links.hidTrackers());

    on_cbConType_currentIndexChanged(0);
    aids = new WindowAids(ui, this);
    connect(aids, &WindowAids::languageChosen, this, &MainWindow::chooseLanguage);
    loadSettings();

    restoreTimer = new QTimer(this);
    connect(restoreTimer, &QTimer::timeout, this, &MainWindow::OnRestoreTimer);
    restoreTimer->start(kRestoreTimerMs);

    portListReady = true;
    hidListReady = true;
}

MainWindow::~MainWindow()
{
    qDebug() << "MainWindow" << width() << height() << windowState();
    // The window's own destroyed() is bound by name; it must not reach a half-destroyed window.
    disconnect(this, &QObject::destroyed, this, nullptr);
    restoreTimer->stop();
    // Nothing the links still report reaches a window that is going; the link set stops their workers.
    links.disconnect(this);
    parameterSession.disconnect(this);
    parameterSession.runner().disconnect(this);
    for (LinkKind kind : {LinkKind::Hid, LinkKind::Serial, LinkKind::Relay})
        links.link(kind)->StopWorker();
    // A window closed while connected still owns the generated pages, their entries and the profile.
    discardProfile();
    delete ui;
}

void MainWindow::connectLinks()
{
    // The session hears the links first and reports to the window. During a firmware upload nothing a
    // link reports may reach the window: an error box would wait for clicks the upload swallows, and a
    // disconnect would close the device under the loader. What arrives then (also what was queued before
    // the upload began) is dropped; the connection ends afterwards.
    connect(&parameterSession, &ParameterSession::logLine, this, [this](const QString& line) {
        if (!firmwareUploading)
            WriteToLog(EventLog::oneLine(line));
    });
    connect(&parameterSession, &ParameterSession::answerReceived, this, [this](const QString& line) {
        if (!firmwareUploading)
            RecieveString(line);
    });
    connect(&parameterSession, &ParameterSession::commandRefused, this,
            [this](const QString& command, const QString& line) {
                if (!firmwareUploading && currentProfile())
                    askAboutCommandError(command, line);
            });
    connect(&parameterSession, &ParameterSession::stateChanged, this, &MainWindow::onSessionState);
    connect(&parameterSession, &ParameterSession::connectionFailed, this, &MainWindow::onConnectionFailed);
    connect(&parameterSession, &ParameterSession::connectionLost, this, &MainWindow::onConnectionLost);
    connect(&parameterSession, &ParameterSession::runEnded, this, &MainWindow::onRunEnded);
    connect(&parameterSession, &ParameterSession::valueChanged, this, &MainWindow::onValueChanged);
    connect(&parameterSession, &ParameterSession::progress, this, &MainWindow::showQueueProgress);
    // The ledger hears what leaves and when the link is done with it: the wait display and the
    // "not stored" mark follow it.
    connect(&parameterSession.runner(), &CommandRunner::commandSent, this, [this](const QString& masked) {
        ledger.sent(masked);
        sentClock.start();
    });
    connect(&links, &LinkSet::commandReady, this, [this] {
        if (firmwareUploading)
            return;
        // A CommandReady that was still on its way when the next command left belongs to the command
        // before: the one the link now carries is not done.
        if (tcBaseExchanger* link = activeLink(); link && link->IsConnected() && !link->IsReady())
            return;
        ledger.linkDone();
        updateWaitIndicator();
    });
    connect(&links, &LinkSet::tableRows, this, [this](const QStringList& rows) {
        if (!firmwareUploading)
            RecieveTableRows(rows);
    });
    connect(&links, &LinkSet::sensorData, this, [this](const QByteArray& baData) {
        if (!firmwareUploading)
            OnSensorsData(baData);
    });
    // The window's send, disconnect and connect signals of each link run that link's own slots.
    for (LinkKind kind : {LinkKind::Serial, LinkKind::Hid, LinkKind::Relay}) {
        const LinkSignals each = linkSignals(kind);
        tcBaseExchanger* link = links.link(kind);
        connect(this, each.send, link, &tcBaseExchanger::SendCommand);
        connect(this, each.disconnectLink, link, &tcBaseExchanger::Disconnect);
        connect(this, each.connectLink, link, &tcBaseExchanger::Connect);
    }
}

MainWindow::LinkSignals MainWindow::linkSignals(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Hid:
        return {&MainWindow::HIDSendCommand, &MainWindow::HIDDisconnect, &MainWindow::HIDConnect};
    case LinkKind::Relay:
        return {&MainWindow::SocketSendCommand, &MainWindow::SocketDisconnect, &MainWindow::SocketConnect};
    case LinkKind::Serial:
        break;
    }
    return {&MainWindow::RsSendCommand, &MainWindow::RsDisconnect, &MainWindow::RsConnect};
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing goes on only once the question about unstored writes was answered (and a store asked
    // for went through: the window closes itself then).
    switch (askBeforeLeavingUnstored(LeaveStep::Close, [this] { close(); })) {
    case LeaveAnswer::Now:
        break;
    case LeaveAnswer::AfterStore:
    case LeaveAnswer::Stay:
        event->ignore();
        return;
    }
    QSettings store = geometryStore();
    store.setValue(QStringLiteral("MainWindow/geometry"), saveGeometry());
    store.setValue(QStringLiteral("MainWindow/windowState"), saveState(0));
    QMainWindow::closeEvent(event);
}

void MainWindow::restoreWindowGeometry()
{
    const QSettings store = geometryStore();
    restoreGeometry(store.value(QStringLiteral("MainWindow/geometry")).toByteArray());
    restoreState(store.value(QStringLiteral("MainWindow/windowState")).toByteArray(), 0);
}

void MainWindow::on_MainWindow_destroyed() {}

void MainWindow::on_bAbout_clicked()
{
    showAbout();
}

void MainWindow::on_bAbout_2_clicked()
{
    showAbout();
}

void MainWindow::showAbout()
{
    aboutform about(this, settings.lang);
    about.exec();
}
