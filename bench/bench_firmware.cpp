// Uploads a 256 KiB image to the simulated boot loader through the HID seam and prints the throughput.
// Paced, every report takes a 1 ms USB frame, so the best possible is one 471-byte segment per 8 data
// reports + 1 acknowledgement = 9 ms (52.3 kB/s); the ratio to that limit is printed (target >= 0.9).
// Two pacings are measured: the simulated tracker's own (HidTracker::setPaced) and a frame-grid model
// (bench/bootloaderhid.h). Unpaced, the bytes per second show the loader's own cost.
#include "bench/bootloaderhid.h"
#include "firmware/hidfwloader.h"
#include "tools/trackersim/bootloader.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/trackerdevice.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProgressBar>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned ImageBytes = 256 * 1024;
constexpr double PacedLimitBytesPerSecond = 471.0 / 0.009;

enum class Backend { SimPaced, SimUnpaced, FrameGrid };

// Seconds one upload takes, or a negative value when it failed.
double uploadSeconds(const std::vector<unsigned char>& image, Backend backend)
{
    trackersim::TrackerDevice tracker;
    trackersim::SimHidApi sim;
    trackersim::HidTracker& usb = sim.addTracker(tracker, L"BENCH0001");
    usb.setPaced(backend == Backend::SimPaced);
    trackersim::BootLoader gridBoot;
    BootLoaderHid grid(gridBoot);
    grid.setReportPeriod(std::chrono::milliseconds(1));
    trackersim::BootLoader& boot = backend == Backend::FrameGrid ? gridBoot : usb.bootLoader();
    velmora::HidApi& api = backend == Backend::FrameGrid ? static_cast<velmora::HidApi&>(grid) : sim;

    velmora::setHidApi(&api);
    velmora::HidDevice* device = api.open(0x0483, 0x5711, L"BENCH0001");
    QProgressBar bar; // the firmware page's bar: each acknowledgement also processes pending events

    t_hid_fw_loader loader(device, &bar);
    const auto start = std::chrono::steady_clock::now();
    const int result = loader.upload(image.data(), unsigned(image.size()));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const bool intact = boot.image() == image;

    api.close(device);
    velmora::setHidApi(nullptr);
    if (result != 0 || !intact) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(loader.get_last_message()));
        return -1;
    }
    return elapsed.count();
}

void printPaced(const char* what, double seconds)
{
    const double rate = ImageBytes / seconds;
    std::printf("firmware upload, %u bytes, %s: %.0f bytes/s in %.3f s; ratio to the 1 ms/report limit "
                "(%.0f bytes/s): %.3f (target >= 0.9)\n",
                ImageBytes, what, rate, seconds, PacedLimitBytesPerSecond, rate / PacedLimitBytesPerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");

    std::vector<unsigned char> image(ImageBytes);
    uint32_t x = 0x9E3779B9u;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }

    const double simPaced = uploadSeconds(image, Backend::SimPaced);
    const double gridPaced = uploadSeconds(image, Backend::FrameGrid);
    double unpaced = -1;
    for (int run = 0; run < 3; ++run) {
        const double s = uploadSeconds(image, Backend::SimUnpaced);
        if (s < 0)
            return 1;
        if (unpaced < 0 || s < unpaced)
            unpaced = s;
    }
    if (simPaced < 0 || gridPaced < 0)
        return 1;

    printPaced("simulated tracker paced at 1 ms per report", simPaced);
    printPaced("1 ms frame grid", gridPaced);
    std::printf("firmware upload, %u bytes, unpaced: %.0f bytes/s in %.3f s (best of 3; includes the loader's "
                "100 ms pause before the first segment)\n",
                ImageBytes, ImageBytes / unpaced, unpaced);
    return 0;
}
