#pragma once
// Where the program's own files are. A build keeps them beside the executable. An installed program
// lives in <prefix>/bin with its data in <prefix>/share/velmora; its bin folder is a system folder, so
// it writes its logs into the user's data folder instead. Found relative to the executable, so an
// unpacked package works wherever it is unpacked.

#include <QString>

namespace velmora
{

// The data folder of an installed program beside `executableDir` ("<dir>/../share/velmora").
QString installedDataDir(const QString& executableDir);

// True when `executableDir` is the bin folder of an installed program (its data folder exists).
bool isInstalled(const QString& executableDir);
bool isInstalled(); // for the running program

// A file the program reads (translation, about file, picture, sample profile), by its name relative to
// the executable's folder in a build: beside the executable when it is there, otherwise in the data
// folder of an installed program; the path beside the executable when neither has it.
QString programFile(const QString& relative, const QString& executableDir);
QString programFile(const QString& relative); // for the running program

// The folder for the event log and the HID log: beside the executable in a build, the user's data
// folder (created when missing) for an installed program.
QString logDirectory(const QString& executableDir);
QString logDirectory(); // for the running program

// The command profile named on the start page: as given when it is a file (relative to the working
// directory), otherwise a relative name found by programFile (the sample profile of a build or an
// installed program); unchanged when nothing is found.
QString resolveProfilePath(const QString& path);

} // namespace velmora
