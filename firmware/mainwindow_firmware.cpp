/*
 * Defines five MainWindow firmware-page slots whose bodies are empty, so their signals do nothing.
 */
#include "mainwindow.h"

void MainWindow::on_bFwSelectFile_clicked() {}
void MainWindow::on_leFwFileName_textChanged(QString) {}
void MainWindow::on_bFwLoadToTrack_clicked() {}
void MainWindow::on_bFwResetTracker_clicked() {}
void MainWindow::on_bFwToParams_clicked() {}
