#pragma once
// velmora-cli as a function: the program's main calls it with the process's streams, tests call it
// in-process with the simulator in the same process (the simulated USB HID device through the HID seam).
// Returns the exit code (see cliconfig.h); runs a local event loop until the command is over.

#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>

namespace cli
{

struct Streams {
    QTextStream& out;           // the command's output
    QTextStream& err;           // progress, messages, the verbose log
    bool errIsTerminal = false; // progress as a bar (else plain lines)
};

int run(const QStringList& arguments, Streams streams,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace cli
