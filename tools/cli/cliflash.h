#pragma once
// The firmware upload without a window: the boot-loader protocol over the USB HID device the session's
// link has open, progress by a callback, and the loader's last message as the result text.

#include <QByteArray>
#include <QString>

#include <functional>

class ParameterSession;

namespace cli
{

// Stops the HID link's worker, uploads the image and returns an exit code (Done, Usage for an image
// too short to carry its firmware type, LinkFailure when the device is gone or the upload failed).
// The connection is over afterwards in every case: the tracker restarts into its new firmware.
int flashFirmware(ParameterSession& session, const QByteArray& image, QString* message,
                  const std::function<void(int total, int done)>& progress);

} // namespace cli
