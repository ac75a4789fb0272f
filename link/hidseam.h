#pragma once
// The one way to USB HID devices: a small interface over the six hidapi calls the program uses
// (hid_enumerate, hid_free_enumeration, hid_open, hid_write, hid_read_timeout, hid_close).
// The production implementation calls hidapi's hidraw backend (hidseam_hidapi.cpp is the only file
// that includes <hidapi.h>); the tracker simulator implements it for tests.
//
// Thread rules are hidapi's: one thread may block in readTimeout() while another writes to the same
// device; close() must not overlap a read or write on that device (callers ensure it).

#include <cstddef>
#include <string>
#include <vector>

namespace velmora
{

struct HidDeviceRecord {
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    bool hasSerialNumber = false; // hidapi reports a null serial number for some devices
    std::wstring serialNumber;
    std::wstring manufacturer;
    std::wstring product;
};

// An open device. Each implementation subclasses it; callers only pass the pointer back.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
};

class HidApi
{
public:
    virtual ~HidApi() = default;
    // hid_enumerate(vendorId, productId) followed by hid_free_enumeration; 0 matches any id.
    virtual std::vector<HidDeviceRecord> enumerate(unsigned short vendorId, unsigned short productId) = 0;
    // hid_open: a device, or nullptr on failure. serialNumber may be null (first matching device).
    virtual HidDevice* open(unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber) = 0;
    // hid_write: bytes written, -1 on failure. data[0] is the report number/type.
    virtual int write(HidDevice* device, const unsigned char* data, size_t length) = 0;
    // hid_read_timeout: bytes read, 0 on time-out, -1 on failure. milliseconds -1 blocks.
    virtual int readTimeout(HidDevice* device, unsigned char* data, size_t length, int milliseconds) = 0;
    // hid_close: frees the device; the pointer is invalid afterwards.
    virtual void close(HidDevice* device) = 0;
};

// The process-wide HID access used by the HID link and the firmware loader. Defaults to hidapi;
// tests and the simulator install their own (not owned; pass nullptr to go back to hidapi).
HidApi& hidApi();
void setHidApi(HidApi* api);

} // namespace velmora
