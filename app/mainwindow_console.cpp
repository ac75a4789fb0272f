// The console page, and the plot and CSV recording below the sensor grid. The engine's CommandConsole
// reaches the window's queue through consolePort(), the one place to repoint once the window runs on
// the parameter session.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "consolepage.h"
#include "engine/commandconsole.h"
#include "engine/consolecommand.h"
#include "link/tcbaseexchanger.h"
#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "sensorplotpanel.h"

#include <QPushButton>
#include <QVBoxLayout>

CommandConsole::Port MainWindow::consolePort()
{
    CommandConsole::Port port;
    port.connected = [this] {
        tcBaseExchanger* link = activeLink();
        return currentProfile && link && link->IsConnected();
    };
    port.idle = [this] {
        tcBaseExchanger* link = activeLink();
        return pendingCommands.isEmpty() && activeLinkRunning() && link && link->IsReady();
    };
    port.queue = [this](const QString& command, int timeoutMs) {
        pendingCommands.append(command);
        pendingTimeouts.append(QString::number(timeoutMs));
        sendDelayTicks = 0;
        queueWatchdogTick(); // sends it at once: the queue was idle
    };
    port.password = [this](const QString& name) { return commandPassword(name); };
    port.profile = [this]() -> const TrackerConfig* { return currentProfile; };
    return port;
}

void MainWindow::setUpConsole()
{
    console = new CommandConsole(ConsoleHistory::defaultPath(), this);
    console->setPort(consolePort());
    for (tcBaseExchanger* link :
         {static_cast<tcBaseExchanger*>(serialExchanger), static_cast<tcBaseExchanger*>(hidExchanger),
          static_cast<tcBaseExchanger*>(socketExchanger)}) {
        // Only the active link speaks for the typed command.
        connect(link, &tcBaseExchanger::Recieve, console, [this, link](const QString& line) {
            if (link == activeLink())
                console->answerLine(line);
        });
        connect(link, &tcBaseExchanger::RecieveTableRows, console, [this, link](const QStringList& rows) {
            if (link == activeLink())
                console->tableRows(rows);
        });
        // A CommandReady of the command before may still be on its way when the typed one leaves: only
        // one that comes after its answer, or finds the link idle (no answer in time), ends it.
        connect(link, &tcBaseExchanger::CommandReady, console, [this, link] {
            if (link == activeLink() && (console->answerSeen() || link->IsReady()))
                console->commandEnded(QString());
        });
        connect(link, &tcBaseExchanger::DisconnectResult, console, [this] { console->connectionClosed(); });
    }

    consolePage = new ConsolePage(*console, ui->twMain);
    consolePage->setObjectName(QStringLiteral("tabConsole"));
    ui->twMain->addTab(consolePage, tr("Консоль"));

    // The page's button stands with the other page buttons, so it shows while a tracker is connected.
    bConsole = new QPushButton(tr("Консоль"), ui->frameLeft);
    bConsole->setObjectName(QStringLiteral("bConsole"));
    ui->verticalLayout_9->insertWidget(ui->verticalLayout_9->indexOf(ui->bFirmware) + 1, bConsole);
    connect(bConsole, &QPushButton::clicked, this, [this] {
        consolePage->setCompletions(consolecommand::completions(currentProfile));
        ui->twMain->setCurrentWidget(consolePage);
    });

    connect(consolePage, &ConsolePage::retranslated, this, [this] {
        ui->twMain->setTabText(ui->twMain->indexOf(consolePage), tr("Консоль"));
        bConsole->setText(tr("Консоль"));
    });

    sensorPlot = new SensorPlotPanel(ui->tabSensorsData);
    ui->verticalLayout_3->addWidget(sensorPlot);
}
