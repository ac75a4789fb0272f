// velmora-profilegen N M out.xml: writes a valid profile of N commands with M parameters each.
#include "tools/profilegen/profilegen.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

// Exactly three arguments must follow the program name, or okN and okM stay false. A non-number,
// negative or over-cap count exits with 2. A failed write exits with 1.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    bool okN = false;
    bool okM = false;
    const int n = args.size() == 4 ? args.at(1).toInt(&okN) : 0;
    const int m = args.size() == 4 ? args.at(2).toInt(&okM) : 0;
    // The caps bound the work at a million commands and a thousand parameters per command.
    if (!okN || !okM || n < 0 || m < 0 || n > 1000000 || m > 1000) {
        err << "usage: velmora-profilegen N M out.xml  (0 <= N <= 1000000 commands, 0 <= M <= 1000 parameters)\n";
        return 2;
    }
    if (!velmora::writeGeneratedProfile(args.at(3), n, m)) {
        err << "cannot write " << args.at(3) << "\n";
        return 1;
    }
    return 0;
}
