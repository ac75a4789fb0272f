// Production side of the HID seam: hidapi's hidraw backend. The only file that includes <hidapi.h>.
#include "link/hidseam.h"

#include <hidapi.h>

#include <atomic>

namespace velmora
{
namespace
{

// Wraps hidapi's handle so callers hold only the seam's opaque HidDevice; the backend methods cast
// back to reach handle.
class HidapiDevice final : public HidDevice
{
public:
    explicit HidapiDevice(hid_device* d) : handle(d) {}
    hid_device* handle;
};

// A null hidapi string becomes an empty string; enumerate records separately whether the serial
// number was null.
std::wstring fromWide(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring();
}

class HidapiBackend final : public HidApi
{
public:
    std::vector<HidDeviceRecord> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        std::vector<HidDeviceRecord> out;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        // The list is a chain ending in null, so a null list from hid_enumerate yields an empty
        // vector. It is freed only after every string has been copied out.
        for (hid_device_info* d = list; d; d = d->next) {
            HidDeviceRecord r;
            r.vendorId = d->vendor_id;
            r.productId = d->product_id;
            r.hasSerialNumber = d->serial_number != nullptr;
            r.serialNumber = fromWide(d->serial_number);
            r.manufacturer = fromWide(d->manufacturer_string);
            r.product = fromWide(d->product_string);
            out.push_back(std::move(r));
        }
        hid_free_enumeration(list);
        return out;
    }
    HidDevice* open(unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber) override
    {
        hid_device* d = hid_open(vendorId, productId, serialNumber);
        // A failed hid_open returns nullptr without allocating a wrapper.
        return d ? new HidapiDevice(d) : nullptr;
    }
    int write(HidDevice* device, const unsigned char* data, size_t length) override
    {
        return device ? hid_write(static_cast<HidapiDevice*>(device)->handle, data, length) : -1;
    }
    int readTimeout(HidDevice* device, unsigned char* data, size_t length, int milliseconds) override
    {
        return device ? hid_read_timeout(static_cast<HidapiDevice*>(device)->handle, data, length, milliseconds) : -1;
    }
    void close(HidDevice* device) override
    {
        if (!device)
            return;
        hid_close(static_cast<HidapiDevice*>(device)->handle);
        // The wrapper allocated by open is deleted after hidapi has released its handle.
        delete device;
    }
};

HidapiBackend& productionBackend()
{
    static HidapiBackend backend;
    return backend;
}

// Null means no override, so hidApi() falls back to the static production backend. Being atomic,
// setHidApi in one thread and hidApi in another do not race on the pointer itself.
std::atomic<HidApi*> installed{nullptr};

} // namespace

HidApi& hidApi()
{
    HidApi* api = installed.load();
    return api ? *api : productionBackend();
}

void setHidApi(HidApi* api)
{
    installed.store(api);
}

} // namespace velmora
