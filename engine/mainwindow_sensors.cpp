/*
 * Empty bodies for the sensor-data button and sensor-data slot.
 */
#include "mainwindow.h"

void MainWindow::on_bSensorData_clicked() {}
void MainWindow::OnSensorsData(QByteArray) {}
