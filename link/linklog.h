#pragma once
// Developer traces of the device links ("Send command", "Long command", ...). Off unless enabled with
// QT_LOGGING_RULES or QLoggingCategory::setFilterRules("velmora.link.debug=true").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
