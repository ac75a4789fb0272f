// Uploads a 256 KiB image to the simulated boot loader through the HID seam and prints the throughput:
// once with every report taking one 1 ms USB frame (the best such a device allows is one 471-byte segment
// per 8 data reports + 1 acknowledgement = 9 ms), as a ratio to that limit, and once unpaced, in bytes/s.
#include "bootloaderhid.h"
#include "firmware/hidfwloader.h"
#include "tools/trackersim/bootloader.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProgressBar>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned ImageBytes = 256 * 1024;
constexpr double FrameSeconds = 0.001;
constexpr double PacedLimitBytesPerSecond = 471.0 / (9 * FrameSeconds);

// Seconds one upload takes, or a negative value when it failed.
double uploadSeconds(const std::vector<unsigned char>& image, std::chrono::microseconds reportPeriod)
{
    trackersim::BootLoader boot;
    BootLoaderHid hid(boot);
    hid.setReportPeriod(reportPeriod);
    velmora::setHidApi(&hid);
    velmora::HidDevice* device = velmora::hidApi().open(0x0483, 0x5711, nullptr);
    QProgressBar bar; // the firmware page's bar: each acknowledgement also processes pending events

    t_hid_fw_loader loader(device, &bar);
    const auto start = std::chrono::steady_clock::now();
    const int result = loader.upload(image.data(), unsigned(image.size()));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const bool intact = boot.image() == image;

    velmora::hidApi().close(device);
    velmora::setHidApi(nullptr);
    if (result != 0 || !intact) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(loader.get_last_message()));
        return -1;
    }
    return elapsed.count();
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

    const double paced = uploadSeconds(image, std::chrono::microseconds(1000));
    double unpaced = -1;
    for (int run = 0; run < 3; ++run) {
        const double s = uploadSeconds(image, std::chrono::microseconds(0));
        if (s < 0)
            return 1;
        if (unpaced < 0 || s < unpaced)
            unpaced = s;
    }
    if (paced < 0)
        return 1;

    const double pacedRate = ImageBytes / paced;
    std::printf("firmware upload, %u bytes, 1 ms per report: %.0f bytes/s in %.3f s; ratio to the pacing limit "
                "(%.0f bytes/s): %.3f (target >= 0.9)\n",
                ImageBytes, pacedRate, paced, PacedLimitBytesPerSecond, pacedRate / PacedLimitBytesPerSecond);
    std::printf("firmware upload, %u bytes, unpaced: %.0f bytes/s in %.3f s (best of 3)\n", ImageBytes,
                ImageBytes / unpaced, unpaced);
    return 0;
}
