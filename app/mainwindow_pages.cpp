#include "mainwindow.h"

void MainWindow::on_bSimpleMode_clicked() {}
void MainWindow::on_bExpertMode_clicked() {}
void MainWindow::on_bWizardMode_clicked() {}
void MainWindow::on_bWizardNext_clicked() {}
void MainWindow::on_bWizardBack_clicked() {}
void MainWindow::on_bWizardCancel_clicked() {}
void MainWindow::on_twWizardMode_currentChanged(int) {}
void MainWindow::on_bParams_clicked() {}
void MainWindow::on_bFirmware_clicked() {}
void MainWindow::on_bToParams_clicked() {}
void MainWindow::on_pushButton_clicked() {}
