#include "mainwindow.h"

#include "aboutform.h"
#include "ui_mainwindow.h"

#include "dialogs.h"
#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "profile/sensorschema.h"
#include "windowaids.h"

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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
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
    ui->bSensorData->hide();
    ui->bExpertMode->hide();
    ui->bSimpleMode->hide();
    ui->bWizardMode->hide();
    ui->bSaveState->hide();
    ui->bConnect->show();
    ui->bDisconnect->hide();
    ui->bParams->hide();
    ui->bFirmware->hide();
    ui->frameLeft->hide();
    ui->pbSendCommands->hide();

    hidExchanger = new tcHIDExchanger();
    serialExchanger = new tcSerialExchanger();
    socketExchanger = new tcSocketExchanger();

    fillPortList(ui->cbPortName, QString());
    fillSpeedList(ui->cbPortSpeed, QStringLiteral("115200"));

    connectLink(serialExchanger, &MainWindow::RsSendCommand, &MainWindow::RsDisconnect, &MainWindow::RsConnect);
    connectLink(hidExchanger, &MainWindow::HIDSendCommand, &MainWindow::HIDDisconnect, &MainWindow::HIDConnect);
    connectLink(socketExchanger, &MainWindow::SocketSendCommand, &MainWindow::SocketDisconnect,
                &MainWindow::SocketConnect);

    setUpConsole();
    setUpStatusArea();

    QStringList trackers;
    hidExchanger->ListTrackers(trackers);
    ui->cbHidIds->clear();
    ui->cbHidIds->addItems(trackers);

    on_cbConType_currentIndexChanged(0);
    aids = new WindowAids(ui, this);
    connect(aids, &WindowAids::languageChosen, this, &MainWindow::chooseLanguage);
    loadSettings();

    restoreTimer = new QTimer(this);
    connect(restoreTimer, &QTimer::timeout, this, &MainWindow::OnRestoreTimer);
    restoreTimer->start(kRestoreTimerMs);

    portListReady = true;
    hidListReady = true;
    sendDelayTicks = 0;
}

MainWindow::~MainWindow()
{
    qDebug() << "MainWindow" << width() << height() << windowState();
    // The window's own destroyed() is bound by name; it must not reach a half-destroyed window.
    disconnect(this, &QObject::destroyed, this, nullptr);
    restoreTimer->stop();
    // A worker still running when its thread object goes away would end the process.
    for (tcBaseExchanger* link :
         {static_cast<tcBaseExchanger*>(hidExchanger), static_cast<tcBaseExchanger*>(serialExchanger),
          static_cast<tcBaseExchanger*>(socketExchanger)}) {
        link->disconnect(this);
        link->StopWorker();
        delete link;
    }
    // A window closed while connected still owns the generated pages, their entries and the profile.
    discardProfile();
    delete ui;
}

void MainWindow::connectLink(tcBaseExchanger* link, void (MainWindow::*sendSignal)(QString, int),
                             void (MainWindow::*disconnectSignal)(), void (MainWindow::*connectSignal)())
{
    // During a firmware upload nothing a link reports may reach the window: an error box would wait for
    // clicks the upload swallows, and a disconnect would close the device under the loader. What arrives
    // then (also what was queued before the upload began) is dropped; the connection ends afterwards.
    connect(link, &tcBaseExchanger::Error, this, [this](QString s) {
        if (!firmwareUploading)
            ErrorToLog(s);
    });
    connect(link, &tcBaseExchanger::Message, this, [this](QString s) {
        if (!firmwareUploading)
            MessageToLog(s);
    });
    connect(link, &tcBaseExchanger::RecieveTableRows, this, [this](QStringList rows) {
        if (!firmwareUploading)
            RecieveTableRows(rows);
    });
    connect(link, &tcBaseExchanger::Recieve, this, [this](QString s) {
        if (!firmwareUploading)
            RecieveString(s);
    });
    // The ledger hears that the command is done before the driver sends the next one.
    connect(link, &tcBaseExchanger::CommandReady, this, [this] {
        if (firmwareUploading)
            return;
        onLinkCommandReady();
        on_rsCommandReady();
    });
    connect(link, &tcBaseExchanger::ReSendCommand, this, [this](QString s, int iTimeout) {
        if (!firmwareUploading)
            on_ReSendCommand(s, iTimeout);
    });
    connect(link, &tcBaseExchanger::ConnectResult, this, [this](bool bResult) {
        if (!firmwareUploading)
            OnConnectResult(bResult);
    });
    connect(link, &tcBaseExchanger::DisconnectResult, this, [this] {
        if (!firmwareUploading)
            OnDisconnectResult();
    });
    connect(link, &tcBaseExchanger::SensorData, this, [this](QByteArray baData) {
        if (!firmwareUploading)
            OnSensorsData(baData);
    });
    connect(this, sendSignal, link, &tcBaseExchanger::SendCommand);
    connect(this, disconnectSignal, link, &tcBaseExchanger::Disconnect);
    connect(this, connectSignal, link, &tcBaseExchanger::Connect);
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
