#pragma once
// Progress on standard error: a bar redrawn in place on a terminal, plain lines otherwise (a log file
// or a pipe gets one line per step, no control characters).

#include <QString>
#include <QTextStream>

namespace cli
{

class ProgressPrinter
{
public:
    ProgressPrinter(QTextStream& err, bool terminal) : err(err), terminal(terminal) {}
    ~ProgressPrinter() { end(); }

    void update(int total, int done, const QString& label = QString());
    // Ends a bar's line (a plain line needs nothing).
    void end();

private:
    QTextStream& err;
    bool terminal;
    bool barShown = false;
    int lastDone = -1;
    int lastTotal = -1;
    int lastTenth = -1;
};

} // namespace cli
