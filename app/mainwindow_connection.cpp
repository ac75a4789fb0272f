#include "mainwindow.h"

void MainWindow::on_cbConType_currentIndexChanged(int) {}
void MainWindow::on_cbPortName_currentIndexChanged(int) {}
void MainWindow::on_cbHidIds_currentIndexChanged(int) {}
void MainWindow::on_bChangeConfig_clicked() {}
void MainWindow::on_bConnect_clicked() {}
void MainWindow::on_bDisconnect_clicked() {}
void MainWindow::OnConnectResult(bool) {}
void MainWindow::OnDisconnectResult() {}
void MainWindow::OnRestoreTimer() {}
void MainWindow::fillPortList(QComboBox*, const QString&) {}
