#pragma once
// Runs velmora-cli in-process and keeps what it wrote to standard output and standard error.

#include "tools/cli/cli.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// No variable of the test's own environment reaches the tool unless given.
inline CliRun runCli(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment())
{
    CliRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = cli::run(arguments, {out, err, false}, environment);
    out.flush();
    err.flush();
    return run;
}
