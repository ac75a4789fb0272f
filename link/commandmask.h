#pragma once
// Hides the passwords and secret values of AT commands and answers before the text reaches a log or a
// debug trace. The wire always carries the real text; only what people read is masked.

#include <QHash>
#include <QSet>
#include <QString>

// "AT+ABCD=7395,1,2," -> "AT+ABCD=****,1,2,"; "AT+SAVE=7395" -> "AT+SAVE=****". The fields of secret
// values (setSecretFields) are masked too. Queries ("AT+TVER=?") and texts without "=" are returned
// unchanged; an empty password field stays empty.
QString maskCommandPassword(const QString& strCommand);

// An answer line "+RESP:NAME,..." (also after a table-row prefix) with its secret fields masked; other
// texts unchanged.
QString maskAnswerSecrets(const QString& strLine);

// The fields that carry secret values, by command name ("+PSWD") and field position (1 = the first
// value: after the password in a command, after the name in an answer). Replaces what was set before;
// an empty table masks passwords only. Safe to call while link threads mask texts.
void setSecretFields(const QHash<QString, QSet<int>>& fields);
