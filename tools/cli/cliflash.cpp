/*
 * Uploads a firmware image to the tracker over the boot-loader protocol, using the HID device the
 * session's link already has open. ConsoleLoader routes the loader's virtual read, write, delay,
 * progress and log calls to the HID API, a thread sleep, the caller's callback and the
 * last-message text. flashFirmware first checks the image size and the link. It then marks the
 * session as uploading, stops the link's worker and runs the upload on the calling thread. It
 * clears the uploading mark on every path after setting it.
 */
#include "tools/cli/cliflash.h"

#include "engine/session.h"
#include "firmware/fwloader.h"
#include "link/hidseam.h"
#include "link/tchidexchanger.h"
#include "tools/cli/cliconfig.h"

#include <QThread>

#include <cstdarg>
#include <cstdio>

namespace cli
{

namespace
{

// The loader's report I/O on the borrowed device; progress to the callback, no event loop meanwhile.
class ConsoleLoader : public t_fw_loader
{
public:
    ConsoleLoader(velmora::HidDevice* device, const std::function<void(int, int)>& progress)
        : device(device), report(progress)
    {
    }
    int read(unsigned char* buffer, int length, int timeout_ms) override
    {
        // A negative length returns -1 without touching the device, so the size_t cast never sees
        // a negative number.
        return length < 0 ? -1 : velmora::hidApi().readTimeout(device, buffer, size_t(length), timeout_ms);
    }
    int write(const unsigned char* buffer, int length, int) override
    {
        return length < 0 ? -1 : velmora::hidApi().write(device, buffer, size_t(length));
    }
    void progress(int maximum, int value) override
    {
        if (report)
            report(maximum, value);
    }
    void delay(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
    void log(const char* format, ...) override
    {
        // vsnprintf cuts longer texts to 126 characters plus the terminator, so a long device
        // message arrives shortened rather than overflowing.
        char text[127] = {};
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        last_message = QString::fromLatin1(text); // device texts may carry any byte
    }

private:
    velmora::HidDevice* device;
    std::function<void(int, int)> report;
};

} // namespace

int flashFirmware(ParameterSession& session, const QByteArray& image, QString* message,
                  const std::function<void(int total, int done)>& progress)
{
    // The boot loader is told the firmware type from byte 4 of the image.
    if (static_cast<unsigned>(image.size()) < t_fw_loader::MinImageBytes) {
        *message = QStringLiteral("the image is too short to carry its firmware type: nothing sent");
        return Usage;
    }
    tcHIDExchanger* hid = session.links().hidLink();
    if (session.links().active() != LinkKind::Hid || !hid->IsConnected() || !hid->device()) {
        *message = QStringLiteral("no USB HID tracker connected");
        return LinkFailure;
    }
    session.setUploading(true);
    // From here only the loader uses the device: the worker leaves its read and ends.
    if (!hid->StopWorker()) {
        hid->StartWorker();
        session.setUploading(false);
        *message = QStringLiteral("the link's worker did not stop: nothing sent");
        return LinkFailure;
    }
    velmora::HidDevice* device = hid->device();
    // The device is fetched again after the worker has stopped, because the tracker may have gone
    // while the worker ended.
    if (!device) {
        session.setUploading(false);
        *message = QStringLiteral("the USB HID device went away");
        return LinkFailure;
    }
    ConsoleLoader loader(device, progress);
    loader.write_timeout = 1000;
    const int result =
        loader.upload(reinterpret_cast<const unsigned char*>(image.constData()), static_cast<unsigned>(image.size()));
    *message = loader.get_last_message();
    session.setUploading(false);
    // Only a loader result of 0 counts as Done. Any other value is LinkFailure, and the message
    // comes from the loader in both cases.
    return result == 0 ? Done : LinkFailure;
}

} // namespace cli
