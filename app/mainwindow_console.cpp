// The console page, and the plot and CSV recording below the sensor grid. The engine's CommandConsole
// reaches the session's command runner through consolePort().
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/sensorplotpanel.h"
#include "engine/commandconsole.h"
#include "engine/consolecommand.h"
#include "forms/consolepage.h"
#include "link/tcbaseexchanger.h"

#include <QPushButton>
#include <QVBoxLayout>

CommandConsole::Port MainWindow::consolePort()
{
    CommandConsole::Port port;
    port.connected = [this] {
        tcBaseExchanger* link = activeLink();
        return currentProfile() && link && link->IsConnected();
    };
    port.idle = [this] {
        tcBaseExchanger* link = activeLink();
        return parameterSession.runner().isIdle() && activeLinkRunning() && link && link->IsReady();
    };
    port.queue = [this](const QString& command, int timeoutMs) {
        parameterSession.runner().append(command, timeoutMs);
        parameterSession.runner().kick(); // sends it at once: the queue was idle
    };
    port.password = [this](const QString& name) { return commandPassword(name); };
    port.profile = [this]() -> const TrackerConfig* { return currentProfile(); };
    return port;
}

void MainWindow::setUpConsole()
{
    console = new CommandConsole(ConsoleHistory::defaultPath(), this);
    console->setPort(consolePort());
    // The link set passes on only what the active link reports, after the window has heard it.
    connect(&links, &LinkSet::answer, console, [this](const QString& line) { console->answerLine(line); });
    connect(&links, &LinkSet::tableRows, console, [this](const QStringList& rows) { console->tableRows(rows); });
    // A CommandReady of the command before may still be on its way when the typed one leaves: only
    // one that comes after its answer, or finds the link idle (no answer in time), ends it.
    connect(&links, &LinkSet::commandReady, console, [this] {
        if (console->answerSeen() || links.activeLink()->IsReady())
            console->commandEnded(QString());
    });
    connect(&links, &LinkSet::disconnectResult, console, [this] { console->connectionClosed(); });

    consolePage = new ConsolePage(*console, ui->twMain);
    consolePage->setObjectName(QStringLiteral("tabConsole"));
    ui->twMain->addTab(consolePage, tr("Консоль"));

    // The page's button stands with the other page buttons, so it shows while a tracker is connected.
    bConsole = new QPushButton(tr("Консоль"), ui->frameLeft);
    bConsole->setObjectName(QStringLiteral("bConsole"));
    ui->verticalLayout_9->insertWidget(ui->verticalLayout_9->indexOf(ui->bFirmware) + 1, bConsole);
    connect(bConsole, &QPushButton::clicked, this, [this] {
        consolePage->setCompletions(consolecommand::completions(currentProfile()));
        ui->twMain->setCurrentWidget(consolePage);
    });

    connect(consolePage, &ConsolePage::retranslated, this, [this] {
        ui->twMain->setTabText(ui->twMain->indexOf(consolePage), tr("Консоль"));
        bConsole->setText(tr("Консоль"));
    });

    sensorPlot = new SensorPlotPanel(ui->tabSensorsData);
    ui->verticalLayout_3->addWidget(sensorPlot);
}
