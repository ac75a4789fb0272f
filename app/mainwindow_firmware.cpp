// The firmware page: the image file, its upload into the tracker's boot loader over the open USB HID
// device, the result, and the end of the connection afterwards.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "firmware/hidfwloader.h"
#include "link/tchidexchanger.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>

namespace
{

const int FirmwarePage = 6; // twMain page of the firmware steps

// While the upload runs, the loader lets the event loop turn for its progress display. A click then
// could close the device under the loader, send a command between two boot-loader reports, or start a
// second upload, so the user's input to every window is swallowed (and a close refused) meanwhile.
// Painting and timers go on.
class UploadInputGuard : public QObject
{
public:
    UploadInputGuard()
    {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~UploadInputGuard() override
    {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    UploadInputGuard(const UploadInputGuard&) = delete;
    UploadInputGuard& operator=(const UploadInputGuard&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void MainWindow::showFirmwareLoadStep()
{
    ui->lFW2->show();
    ui->pbFwWork->setValue(0);
    ui->pbFwWork->show();
    ui->bFwLoadToTrack->show();
    ui->lFW3->hide();
    ui->bFwResetTracker->hide();
    ui->lFW4->hide();
    ui->bFwToParams->hide();
    ui->IFWResult->hide();
}

void MainWindow::on_bFwSelectFile_clicked()
{
    const QString path =
        velmora::chooseOpenFile(this, tr("OpenFile"), ui->leXMLFileName->text(), tr("bin files (*.bin)"));
    if (path.isEmpty())
        return;
    ui->leFwFileName->setText(path);
    showFirmwareLoadStep();
}

void MainWindow::on_leFwFileName_textChanged(QString arg1)
{
    if (!arg1.isEmpty())
        showFirmwareLoadStep();
    else if (ui->twMain->currentIndex() == FirmwarePage)
        on_bFirmware_clicked(); // the firmware button lays the rows out again on its next entry otherwise
}

void MainWindow::on_bFwLoadToTrack_clicked()
{
    if (firmwareUploading)
        return;

    const QString path = ui->leFwFileName->text();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        velmora::showCritical(this, windowTitle(), tr("Файл прошивки отсутствует."));
        return;
    }
    const QByteArray image = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        velmora::showCritical(this, windowTitle(), tr("Файл прошивки отсутствует."));
        return;
    }
    file.close();
    // The boot loader is told the firmware type from byte 4 of the image.
    if (static_cast<unsigned>(image.size()) < t_fw_loader::MinImageBytes) {
        velmora::showCritical(this, windowTitle(),
                              tr("Файл прошивки слишком короткий: в нём нет типа прошивки. Загрузка не выполнена."));
        return;
    }
    const auto refuseWithoutDevice = [this] {
        velmora::showCritical(this, windowTitle(),
                              tr("Прошивка загружается только через подключение USB HID. Подключитесь к "
                                 "трекеру по USB HID и повторите загрузку."));
    };
    tcHIDExchanger* hidLink = links.hidLink();
    if (links.active() != LinkKind::Hid || !hidLink->IsConnected() || !hidLink->device()) {
        refuseWithoutDevice();
        return;
    }

    firmwareUploading = true;
    showState(SessionState::Uploading);
    // Nothing queued may reach the tracker between the boot-loader reports; the connection ends afterwards
    // in any case.
    clearQueue();
    // The worker leaves its current device read and ends; from then on only the loader uses the device.
    if (!hidLink->StopWorker()) {
        hidLink->StartWorker();
        firmwareUploading = false;
        showState(SessionState::Connected);
        velmora::showCritical(this, windowTitle(),
                              tr("Не удалось остановить обмен с трекером. Загрузка не выполнена."));
        return;
    }
    velmora::HidDevice* device = hidLink->device();
    if (!device) {
        // The device went away while the worker was leaving; its disconnect report cleans up the window.
        firmwareUploading = false;
        showState(SessionState::Connected);
        refuseWithoutDevice();
        return;
    }

    ui->IFWResult->clear();
    ui->IFWResult->show();
    ui->pbFwWork->setRange(0, image.size());
    ui->pbFwWork->setValue(0);
    int result = 0;
    QString lastMessage;
    {
        UploadInputGuard guard;
        t_hid_fw_loader loader(device, ui->pbFwWork);
        loader.write_timeout = 1000;
        result = loader.upload(reinterpret_cast<const unsigned char*>(image.constData()),
                               static_cast<unsigned>(image.size()));
        lastMessage = loader.get_last_message();
    }
    ui->IFWResult->setText(lastMessage);

    if (result != 0)
        velmora::showCritical(this, windowTitle(), tr("Ошибка обновления прошивки"));
    else
        velmora::showInformation(this, windowTitle(), tr("Прошивка устройства прошла успешно!"));

    firmwareUploading = false;
    // The tracker reboots into its new firmware (or stays in its boot loader): this connection is over.
    on_bDisconnect_clicked();
    ui->lFW4->hide();
    ui->bFwToParams->hide();
}

void MainWindow::on_bFwResetTracker_clicked()
{
    ui->lFW4->show();
    ui->bFwToParams->show();
    on_bDisconnect_clicked();
}

void MainWindow::on_bFwToParams_clicked()
{
    on_bDisconnect_clicked();
    on_bConnect_clicked();
}
