#pragma once
// Synthetic command profiles for benchmarks and load tests: N commands of M parameters each, spread
// round-robin over the expert, simple and wizard modes (ten commands per page), with a sensors
// section and finalize commands, so every part of the reader is exercised.

#include <QByteArray>
#include <QString>

namespace velmora
{

// The command name of index i: "+" and four characters from [A-Z0-9], unique for i < 36^4.
QString generatedCommandName(int index);

// The whole profile as UTF-8 XML.
QByteArray generateProfile(int commands, int parametersPerCommand);

// Writes generateProfile() to a file; false when the file cannot be written.
bool writeGeneratedProfile(const QString& fileName, int commands, int parametersPerCommand);

} // namespace velmora
