// velmora-cli: the parameter engine without a window, for scripts and fleets. See `velmora-cli --help`.

#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    const QStringList arguments = app.arguments().mid(1);
    // The engine's developer traces stay quiet; --verbose shows the session's own log instead.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QTextStream out(stdout);
    QTextStream err(stderr);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    out.setCodec("UTF-8"); // Qt 6 streams write UTF-8 anyway
    err.setCodec("UTF-8");
#endif
    return cli::run(arguments, {out, err, isatty(STDERR_FILENO) == 1});
}
