#include "link/commandmask.h"

QString maskCommandPassword(const QString& strCommand)
{
    const int iEq = strCommand.indexOf(QLatin1Char('='));
    if (iEq < 0 || !strCommand.startsWith(QLatin1String("AT")))
        return strCommand;
    int iEnd = strCommand.indexOf(QLatin1Char(','), iEq + 1);
    if (iEnd < 0)
        iEnd = strCommand.size();
    const QStringView field = QStringView(strCommand).mid(iEq + 1, iEnd - iEq - 1);
    if (field.isEmpty() || field.contains(QLatin1Char('?')))
        return strCommand;
    QString masked = strCommand;
    masked.replace(iEq + 1, field.size(), QStringLiteral("****"));
    return masked;
}
