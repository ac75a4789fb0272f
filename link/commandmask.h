#pragma once
// Hides the device password of an AT command before the text reaches a log or a debug trace.
// The wire always carries the real text; only what people read is masked.

#include <QString>

// "AT+ABCD=7395,1,2," -> "AT+ABCD=****,1,2,"; "AT+SAVE=7395" -> "AT+SAVE=****".
// Queries ("AT+TVER=?"), texts without "=" and an empty password field are returned unchanged.
QString maskCommandPassword(const QString& strCommand);
