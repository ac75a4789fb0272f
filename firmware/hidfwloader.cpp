/*
 * Implements the firmware loader's hooks over the HID seam. read and write hand buffers straight
 * to hidApi() for the borrowed device, and return -1 without a device or for a negative length.
 * delay sleeps the calling thread. log formats into a fixed buffer and passes the text on.
 */
#include "firmware/hidfwloader.h"

#include "link/hidseam.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressBar>
#include <QThread>

#include <cstdarg>
#include <cstdio>

t_hid_fw_loader::t_hid_fw_loader(velmora::HidDevice* device, QProgressBar* progress_bar)
    : device(device), progress_bar(progress_bar)
{
}

int t_hid_fw_loader::read(unsigned char* buffer, int length, int timeout_ms)
{
    if (!device || length < 0)
        return -1;
    return velmora::hidApi().readTimeout(device, buffer, size_t(length), timeout_ms);
}

int t_hid_fw_loader::write(const unsigned char* buffer, int length, int)
{
    if (!device || length < 0)
        return -1;
    return velmora::hidApi().write(device, buffer, size_t(length));
}

void t_hid_fw_loader::progress(int maximum, int value)
{
    if (!progress_bar)
        return;
    progress_bar->setMaximum(maximum);
    progress_bar->setValue(value);
    QCoreApplication::processEvents();
}

void t_hid_fw_loader::delay(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

void t_hid_fw_loader::log(const char* format, ...)
{
    char text[MaxLogChars + 1] = {};
    va_list args;
    va_start(args, format);
    // Longer output is cut at MaxLogChars characters, and vsnprintf always null-terminates, so
    // fromLatin1 reads a bounded string.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    // Device texts (debug reports) may carry any byte; Latin-1 keeps each one a character.
    last_message = QString::fromLatin1(text);
    qDebug().noquote() << last_message;
    if (log_sink)
        log_sink(last_message);
}
