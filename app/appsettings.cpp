/*
 * Maps each AppSettings field to one key of an INI file, reading and writing it as UTF-8. read
 * falls back, key by key, to the initial values of a freshly built AppSettings, so a missing file
 * and a missing key give the same result. write creates an absent file with owner-only permissions
 * before storing anything. It then writes every key inside an inner scope and sets the permissions
 * again once the QSettings object is gone. It returns the status taken right after sync.
 */
#include "app/appsettings.h"
#include "profile/qtcompat.h"

#include <QFile>
#include <QSettings>

QString AppSettings::filePath()
{
    return QStringLiteral("./velmora_config.ini");
}

AppSettings AppSettings::read(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    velmora::qtcompat::setIniUtf8(file);
    // The fallback for each key is the field's initializer from the header; every field of `s` is
    // overwritten below, so `s` keeps none of its own initial values.
    const AppSettings defaults;
    AppSettings s;
    s.connType = file.value("Base/ConnType", defaults.connType).toInt();
    s.portName = file.value("COM/PortName", defaults.portName).toString();
    s.portNameLong = file.value("COM/PortNameLong", defaults.portNameLong).toString();
    s.portSpeed = file.value("COM/PortSpeed", defaults.portSpeed).toInt();
    s.hidSerial = file.value("HID/HidSerial", defaults.hidSerial).toString();
    s.socketAddress = file.value("Socket/SocAdres", defaults.socketAddress).toString();
    s.socketPort = file.value("Socket/SocPort", defaults.socketPort).toString();
    s.passwordDevice = file.value("PASSW/PasswordDevice", defaults.passwordDevice).toString();
    s.passwordMaster = file.value("PASSW/PasswordMaster", defaults.passwordMaster).toString();
    s.xmlFileName = file.value("XML/XMLFileName", defaults.xmlFileName).toString();
    s.mode = file.value("XML/Mode", defaults.mode).toInt();
    s.socketPassword = file.value("Socket/SocPasw", defaults.socketPassword).toString();
    s.trackerId = file.value("Socket/SocTrack", defaults.trackerId).toString();
    // These two fall back to the texts "10" and "400" rather than to `defaults`; toInt turns them
    // into the same numbers as the initializers, and a stored non-number gives 0.
    s.storeDelay = file.value("Base/StoreDelay", QStringLiteral("10")).toInt();
    s.afterStoreDelay = file.value("Base/AfterStoreDelay", QStringLiteral("400")).toInt();
    s.lang = file.value("Base/Lang", defaults.lang).toString();
    // Only the exact text "false" turns verification off: "False", "0" or a missing key all give
    // true.
    s.verifyStore = file.value("Base/VerifyStore", QStringLiteral("true")).toString() != QLatin1String("false");
    return s;
}

QSettings::Status AppSettings::write(const QString& path) const
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // An existing file is left as it is here; the second setPermissions call below covers it after
    // the write.
    if (!QFile::exists(path)) {
        // Create it private before the first password lands in it.
        QFile create(path);
        // The empty file exists only so that its permissions can be set before any key lands in
        // it.
        if (create.open(QIODevice::WriteOnly))
            create.close();
        QFile::setPermissions(path, ownerOnly);
    }
    QSettings::Status status = QSettings::NoError;
    {
        // The inner scope destroys the QSettings object before the permissions call below, so that
        // call sees the file as QSettings left it.
        QSettings file(path, QSettings::IniFormat);
        velmora::qtcompat::setIniUtf8(file);
        file.setValue("Base/ConnType", connType);
        file.setValue("COM/PortName", portName);
        file.setValue("COM/PortNameLong", portNameLong);
        file.setValue("COM/PortSpeed", portSpeed);
        file.setValue("HID/HidSerial", hidSerial);
        file.setValue("Socket/SocAdres", socketAddress);
        file.setValue("Socket/SocPort", socketPort);
        file.setValue("Socket/SocPasw", socketPassword);
        file.setValue("Socket/SocTrack", trackerId);
        file.setValue("PASSW/PasswordDevice", passwordDevice);
        file.setValue("PASSW/PasswordMaster", passwordMaster);
        file.setValue("XML/XMLFileName", xmlFileName);
        file.setValue("XML/Mode", mode);
        file.setValue("Base/StoreDelay", storeDelay);
        file.setValue("Base/AfterStoreDelay", afterStoreDelay);
        file.setValue("Base/Lang", lang);
        // Only the off state is stored; turning verification on removes the key, and read takes a
        // missing key as true.
        if (!verifyStore)
            file.setValue("Base/VerifyStore", QStringLiteral("false"));
        else
            file.remove("Base/VerifyStore");
        // sync writes now instead of at destruction, so status() reports the outcome of this write
        // while the object is still alive.
        file.sync();
        status = file.status();
    }
    // The file may have been replaced by a fresh one on sync.
    QFile::setPermissions(path, ownerOnly);
    return status;
}
