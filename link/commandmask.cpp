#include "link/commandmask.h"

#include <QReadWriteLock>
#include <QRegularExpression>

namespace
{

const QString kMask = QStringLiteral("****");

QReadWriteLock& secretLock()
{
    static QReadWriteLock lock;
    return lock;
}

QHash<QString, QSet<int>>& secretTable()
{
    static QHash<QString, QSet<int>> table;
    return table;
}

// The secret positions of the command named by the four characters at `at`, or none.
QSet<int> secretPositions(const QString& text, int at)
{
    QReadLocker lock(&secretLock());
    const QHash<QString, QSet<int>>& table = secretTable();
    if (table.isEmpty() || text.size() < at + 4)
        return {};
    return table.value(QLatin1Char('+') + text.mid(at, 4));
}

// Masks the non-empty fields at the given positions; field 1 begins at `first`.
QString maskFields(const QString& text, int first, const QSet<int>& positions)
{
    if (positions.isEmpty())
        return text;
    QString masked = text.left(first);
    int position = 1;
    int start = first;
    while (start <= text.size()) {
        int end = text.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = text.size();
        const QStringView field = QStringView(text).mid(start, end - start);
        masked += positions.contains(position) && !field.isEmpty() ? kMask : field.toString();
        if (end < text.size())
            masked += QLatin1Char(',');
        start = end + 1;
        ++position;
    }
    return masked;
}

} // namespace

QString maskCommandPassword(const QString& strCommand)
{
    const int iEq = strCommand.indexOf(QLatin1Char('='));
    if (iEq < 0 || !strCommand.startsWith(QLatin1String("AT")))
        return strCommand;
    int iEnd = strCommand.indexOf(QLatin1Char(','), iEq + 1);
    if (iEnd < 0)
        iEnd = strCommand.size();
    const QStringView field = QStringView(strCommand).mid(iEq + 1, iEnd - iEq - 1);
    if (field.contains(QLatin1Char('?')))
        return strCommand;
    QString masked = strCommand;
    if (!field.isEmpty())
        masked.replace(iEq + 1, field.size(), kMask);
    // "AT" + "+NAME" + "=": the values begin after the password's comma.
    const int iValues = masked.indexOf(QLatin1Char(','), iEq + 1);
    if (iValues < 0)
        return masked;
    return maskFields(masked, iValues + 1, secretPositions(masked, 3));
}

QString maskAnswerSecrets(const QString& strLine)
{
    const int iResp = strLine.indexOf(QLatin1String("+RESP:"));
    // An answer, or a table row: a marker and two digits before it.
    if (iResp < 0 || iResp > 3)
        return strLine;
    const int iName = iResp + 6;
    const int iValues = strLine.indexOf(QLatin1Char(','), iName);
    if (iValues < 0)
        return strLine;
    // A refusal ("ERROR", "ERROR_PASSWORD", ...) carries no secret, and the user needs its reason.
    static const QRegularExpression refusal(QStringLiteral("^ERROR(_[A-Z_]+)?(,|\\r?$)"));
    if (refusal.match(strLine.mid(iValues + 1)).hasMatch())
        return strLine;
    return maskFields(strLine, iValues + 1, secretPositions(strLine, iName));
}

void setSecretFields(const QHash<QString, QSet<int>>& fields)
{
    QWriteLocker lock(&secretLock());
    secretTable() = fields;
}
