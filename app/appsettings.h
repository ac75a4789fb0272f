#ifndef VELMORA_APP_APPSETTINGS_H
#define VELMORA_APP_APPSETTINGS_H

#include <QSettings>
#include <QString>

// The values kept in the settings file, one field per key, in the order of the file's keys.
// Reading never fails: a missing file or key gives the default, a non-number where a number is
// expected gives 0.
struct AppSettings {
    int connType = 0;                       // "Base/ConnType": 0 serial, 1 HID, 2 socket
    QString portName;                       // "COM/PortName": item text of the chosen port
    QString portNameLong;                   // "COM/PortNameLong": written with the same text
    int portSpeed = 115200;                 // "COM/PortSpeed", baud
    QString hidSerial;                      // "HID/HidSerial"
    QString socketAddress = "localhost";    // "Socket/SocAdres"
    QString socketPort = "9999";            // "Socket/SocPort"
    QString passwordDevice = "7395";        // "PASSW/PasswordDevice"
    QString passwordMaster = "7395";        // "PASSW/PasswordMaster"
    QString xmlFileName = "cmdprofile.xml"; // "XML/XMLFileName"
    int mode = 1;                           // "XML/Mode": 0 simple, 1 expert
    QString socketPassword = "860274";      // "Socket/SocPasw"
    QString trackerId = "70000";            // "Socket/SocTrack"
    int storeDelay = 10;                    // "Base/StoreDelay", default write time-out (ms)
    int afterStoreDelay = 400;              // "Base/AfterStoreDelay", HID pause after a write (ms)
    QString lang = "ru";                    // "Base/Lang"
    bool verifyStore = true;                // "Base/VerifyStore": read back what a save or import wrote
                                            // (written to the file only when turned off)

    // The settings file of the program, relative to the working directory.
    static QString filePath();

    static AppSettings read(const QString& path);

    // Writes all keys; the file holds passwords, so it is made readable by its owner only. Returns the
    // settings store's status after writing: anything but NoError means the file was not written.
    QSettings::Status write(const QString& path) const;
};

#endif // VELMORA_APP_APPSETTINGS_H
