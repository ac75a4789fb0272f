// The firmware page: the image file, its upload into the tracker's boot loader over the open USB HID
// device, the result, and the end of the connection afterwards.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "firmware/hidfwloader.h"
#include "link/tchidexchanger.h"

#include <QApplication>
#include <QCoreApplication>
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
    // From the image chosen last (or nowhere): the profile's name under the image filter would make Open
    // pick the profile as the image.
    const QString path = velmora::chooseOpenFile(this, tr("OpenFile"), lastFirmwareFile, tr("bin files (*.bin)"));
    if (path.isEmpty())
        return;
    lastFirmwareFile = path;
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
    // The size as the file system gives it (64 bits): an image of several gigabytes is neither read into
    // memory nor mistaken for a short one.
    const qint64 size = file.size();
    // The boot loader is told the firmware type from byte 4 of the image.
    if (size < qint64(t_fw_loader::MinImageBytes)) {
        velmora::showCritical(this, windowTitle(),
                              tr("Файл прошивки слишком короткий: в нём нет типа прошивки. Загрузка не выполнена."));
        return;
    }
    if (size > qint64(t_fw_loader::MaxImageBytes)) {
        velmora::showCritical(this, windowTitle(),
                              tr("Файл прошивки слишком велик для флеш-памяти трекера: %1 байт, допустимо не более "
                                 "%2. Загрузка не выполнена.")
                                  .arg(size)
                                  .arg(t_fw_loader::MaxImageBytes));
        return;
    }
    const QByteArray image = file.read(size);
    if (file.error() != QFileDevice::NoError || image.size() != size) {
        velmora::showCritical(this, windowTitle(), tr("Файл прошивки отсутствует."));
        return;
    }
    file.close();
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

    // From here on nothing a link reports reaches the window's slots (see connectLinks), and the
    // housekeeping tick neither sends nor looks at the links.
    firmwareUploading = true;
    parameterSession.setUploading(true);
    showState(SessionState::Uploading);
    restoreTimer->stop();
    const auto endUpload = [this] {
        // What the links reported before or during the upload is stale: it goes while the gate is shut
        // (reports of a link's worker wait at the link set, the ones it passed on at the window).
        QCoreApplication::sendPostedEvents(&links, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        parameterSession.setUploading(false);
        firmwareUploading = false;
        restoreTimer->start();
    };
    // The worker leaves its current device read and ends; from then on only the loader uses the device.
    if (!hidLink->StopWorker()) {
        hidLink->StartWorker();
        parameterSession.setUploading(false);
        firmwareUploading = false;
        restoreTimer->start();
        showState(SessionState::Connected);
        velmora::showCritical(this, windowTitle(),
                              tr("Не удалось остановить обмен с трекером. Загрузка не выполнена."));
        return;
    }
    velmora::HidDevice* device = hidLink->device();
    if (!device) {
        // The device went away while the worker was leaving; its disconnect report cleans up the window.
        parameterSession.setUploading(false);
        firmwareUploading = false;
        restoreTimer->start();
        showState(SessionState::Connected);
        refuseWithoutDevice();
        return;
    }
    // The upload goes ahead: nothing queued may reach the tracker between the boot-loader reports, and
    // the connection ends afterwards in any case.
    clearQueue();

    ui->IFWResult->clear();
    ui->IFWResult->show();
    ui->pbFwWork->setRange(0, int(size));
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

    endUpload();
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
