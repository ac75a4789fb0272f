#pragma once
// The Qt Linguist (.ts) file of a profile's texts: read the translations an existing file holds, write
// a file with one message per text of the context "Profile".

#include <QHash>
#include <QString>
#include <QStringList>

namespace profilets
{

// Source text -> translation of the context "Profile" in an existing .ts file (empty when none).
QHash<QString, QString> readTranslations(const QString& tsPath, QString* language = nullptr);

// The .ts text: every source once, with the translation known for it or marked unfinished.
QByteArray composeTs(const QStringList& sources, const QHash<QString, QString>& known, const QString& language);

} // namespace profilets
