// The sensor state view: the grid of caption/value cells generated from the profile, the request that
// makes the tracker send sensor reports, and the reports written into the value labels.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/sensorplotpanel.h"
#include "engine/sensorformat.h"
#include "engine/sensorview.h"
#include "profile/trackerconfig.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>

namespace
{

// Report modes of the tracker's "+SDAD" command: 3 sends reports to the serial or USB port, 5 to the relay.
constexpr int sensorModeLocal = 3;
constexpr int sensorModeRelay = 5;
constexpr int sensorPage = 3;

} // namespace

void MainWindow::on_bSensorData_clicked()
{
    if (!currentProfile)
        return;
    const int mode = links.active() == LinkKind::Relay ? sensorModeRelay : sensorModeLocal;
    pendingCommands.append(velmora::sensorModeCommand(settings.passwordDevice, mode));
    pendingTimeouts.append(QString());
    ui->twMain->setCurrentIndex(sensorPage);
    if (currentProfile->sensorsBuilt) {
        OnRestoreTimer(); // sends the request at once when the link is idle
        return;
    }
    // First time for this profile: the next timer tick sends the request.
    buildSensorGrid();
    currentProfile->sensorsBuilt = true;
}

void MainWindow::buildSensorGrid()
{
    // Cells left from an earlier profile would no longer be updated: they make way for the new grid.
    clearSensorGrid();
    if (!currentProfile->sensors)
        return;
    QWidget* parent = ui->glSensorsData->parentWidget();
    for (const velmora::SensorGridCell& cell : velmora::sensorGridCells(currentProfile->sensors->placeData)) {
        auto* label = new QLabel(cell.text, parent);
        switch (cell.kind) {
        case velmora::SensorGridCell::Heading:
            ui->glSensorsData->addWidget(label, cell.row, cell.column, 1, cell.columnSpan, Qt::AlignHCenter);
            break;
        case velmora::SensorGridCell::Caption:
            ui->glSensorsData->addWidget(label, cell.row, cell.column, 1, 1, Qt::AlignRight);
            break;
        case velmora::SensorGridCell::Value:
            // Values come from the tracker: shown as they are, never as markup.
            label->setTextFormat(Qt::PlainText);
            label->setObjectName(cell.display->field);
            label->setProperty("sensorValue", true);
            ui->glSensorsData->addWidget(label, cell.row, cell.column, 1, 1, Qt::AlignLeft);
            cell.display->valueLabel = label;
            sensorValueLabels.append(label);
            break;
        }
    }
    sensorPlot->setSensors(currentProfile->sensors);
}

void MainWindow::clearSensorGrid()
{
    sensorValueLabels.clear();
    if (sensorPlot)
        sensorPlot->setSensors(nullptr);
    while (QLayoutItem* item = ui->glSensorsData->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void MainWindow::OnSensorsData(QByteArray baData)
{
    if (!currentProfile || !currentProfile->sensors)
        return;
    // A report that came short would show missing bytes as readings.
    const int iNeeded = velmora::sensorBlockNeededBytes(*currentProfile->sensors, baData);
    if (baData.size() < iNeeded) {
        qWarning().noquote() << QStringLiteral(
                                    "Sensor block of %1 bytes is shorter than its layout (%2 bytes), dropped")
                                    .arg(baData.size())
                                    .arg(iNeeded);
        return;
    }
    const QVector<velmora::SensorLabelText> cells = velmora::sensorBlockTexts(*currentProfile->sensors, baData);
    for (const velmora::SensorLabelText& cell : cells)
        for (QLabel* label : qAsConst(sensorValueLabels))
            if (label->objectName() == cell.field)
                label->setText(cell.text);
    if (!cells.isEmpty())
        sensorPlot->addReport(cells);
}
