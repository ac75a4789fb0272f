#pragma once
// The firmware loader on the tracker's USB HID device: reports go through the HID seam to the device the
// HID link has open (borrowed, never closed here), progress goes to a progress bar, and every log text to
// the debug output, to last_message and to an optional sink.
//
// Runs in the GUI thread; the HID link's worker must not touch the device during an upload.

#include "firmware/fwloader.h"

#include <functional>

class QProgressBar;

namespace velmora {
class HidDevice;
}

class t_hid_fw_loader : public t_fw_loader {
public:
    explicit t_hid_fw_loader(velmora::HidDevice* device = nullptr, QProgressBar* progress_bar = nullptr);

    int read(unsigned char* buffer, int length, int timeout_ms) override;
    int write(const unsigned char* buffer, int length, int timeout) override; // timeout unused
    // Sets the bar's maximum and value and lets the application process pending events.
    void progress(int maximum, int value) override;
    void delay(int ms) override;
    // Formats into at most 126 characters.
    void log(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    void set_progress_bar(QProgressBar* bar) { progress_bar = bar; }
    // Called with every log text as it is logged (for example to copy the steps into the event log).
    void set_log_sink(std::function<void(const QString&)> sink) { log_sink = std::move(sink); }

    static constexpr int MaxLogChars = 126;

protected:
    velmora::HidDevice* device;
    QProgressBar* progress_bar;

private:
    std::function<void(const QString&)> log_sink;
};
