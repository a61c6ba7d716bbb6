#pragma once

// Device records of a console system (consoles and their panels, DMX nodes,
// front-panel processors): a handle whose behaviour comes from a
// representation chosen by the device type, and the map of all devices by
// device index. Only the patch manager uses them, and it is never built in
// this application, so the map stays filled with the null device.

#include "runtime/VNotifier.h"

#include <array>
#include <cstdint>
#include <memory>

struct LoadModuleVersion {
    uint8_t bytes[4] = {};
};

// Configuration record, read only here.
struct VConfigRecord {
    uint8_t type = 0;
    uint8_t pad = 0;
    uint16_t thumbwheel = 0;
    uint16_t parent = 0;
    uint16_t parentPortOrFlags = 0;
    LoadModuleVersion lmVersion;
};
static_assert(sizeof(VConfigRecord) == 12);

// One DMX universe configuration of a node: byte 1 holds the universe
// number; bytes 1028 to 3075 are 512 slot entries (u16 channel, u8 device
// type, one further byte).
struct KNFConfig {
    static constexpr int kSize = 3076;
    static constexpr int kSlotsOffset = 1028;
    static constexpr int kSlots = 512;
    uint8_t bytes[kSize] = {};

    uint16_t SlotChannel(int slot) const;
    uint8_t SlotDeviceType(int slot) const;
};

struct MacLumConfig;
class SbDevice;

class SbDeviceRep {
public:
    SbDeviceRep() = default;
    virtual ~SbDeviceRep() = default;

    virtual SbDeviceRep* Clone() const = 0;
    virtual void Dump() const;
    virtual uint8_t GetType() const = 0;
    virtual uint16_t GetThumbwheel() const { return thumbwheel; }
    virtual void SetThumbwheel(uint16_t v) { thumbwheel = v; }
    virtual LoadModuleVersion GetLMVersion() const { return lmVersion; }
    virtual void SetLMVersion(const LoadModuleVersion& v) { lmVersion = v; }
    virtual void ClearNeedsConfig() {}
    virtual bool NeedsConfig() const { return false; }
    virtual int GetInternalDeviceCount() const { return 0; }
    virtual SbDevice GetInternalDevice(int index) const;
    virtual void SetInternalDevice(int, const SbDevice&) {}
    virtual int GetChildCount() const { return 0; }
    virtual uint16_t GetChild(int) const { return 0; }
    virtual uint16_t SetChild(int, uint16_t) { return 0; }
    virtual uint16_t GetParent() const { return parent; }
    virtual void SetParent(uint16_t v) { parent = v; }
    virtual uint16_t GetParentPortOrFlags() const { return parentPortOrFlags; }
    virtual void SetParentPortOrFlags(uint16_t v) { parentPortOrFlags = v; }
    virtual void DeletePort(int) {}
    virtual void OnLine() {}
    virtual void OffLine() {}
    virtual void SetHTBConfig(const void*, int) {}
    virtual void SetDMXUniverseConfig(const KNFConfig&, int) {}
    virtual void SendConfig() {}
    virtual void SendProfiles() {}
    virtual void SendOneConfig(const KNFConfig&) {}

protected:
    uint16_t thumbwheel = 0;
    uint16_t parent = 0;
    uint16_t parentPortOrFlags = 0;
    LoadModuleVersion lmVersion;
};

// Consoles and console panels.
class SbConsoleRep : public SbDeviceRep {
public:
    explicit SbConsoleRep(uint8_t type) : mType(type) {}
    SbDeviceRep* Clone() const override { return new SbConsoleRep(*this); }
    uint8_t GetType() const override { return mType; }

private:
    uint8_t mType;
};

// DMX node with six universe configurations.
class SbNodeRep : public SbDeviceRep {
public:
    static constexpr uint8_t kType = 51;
    static constexpr int kUniverses = 6;

    SbNodeRep();
    SbDeviceRep* Clone() const override { return new SbNodeRep(*this); }
    uint8_t GetType() const override { return kType; }
    void OnLine() override;
    void OffLine() override;
    void SetDMXUniverseConfig(const KNFConfig& config, int n) override;
    void SendConfig() override;
    void SendProfiles() override;
    virtual void ConfigOnLine() {}
    virtual void ConfigOffLine() {}

    const KNFConfig& GetConfig(int n) const { return mConfigs[n - 1]; }

private:
    std::array<KNFConfig, kUniverses> mConfigs;
};

// Front-panel processors with 20 child slots.
class SbFrontPanelProcessorRep : public SbDeviceRep {
public:
    static constexpr int kChildren = 20;

    explicit SbFrontPanelProcessorRep(uint8_t type) : mType(type) {}
    SbDeviceRep* Clone() const override { return new SbFrontPanelProcessorRep(*this); }
    uint8_t GetType() const override { return mType; }
    int GetChildCount() const override { return kChildren; }
    uint16_t GetChild(int i) const override;
    uint16_t SetChild(int i, uint16_t index) override;

private:
    uint8_t mType;
    std::array<uint16_t, kChildren> mChildren{};
};

// The shared representation of every device without a known type.
class SbNullDeviceRep : public SbDeviceRep {
public:
    SbDeviceRep* Clone() const override { return const_cast<SbNullDeviceRep*>(this); }
    uint8_t GetType() const override { return 0; }
    uint16_t GetThumbwheel() const override { return 0; }
    void SetThumbwheel(uint16_t) override {}
    void SetLMVersion(const LoadModuleVersion&) override {}
    uint16_t GetParent() const override { return 0; }
    void SetParent(uint16_t) override {}
    uint16_t GetParentPortOrFlags() const override { return 0; }
    void SetParentPortOrFlags(uint16_t) override {}
};

class SbDeviceMap;

class SbDevice {
public:
    // Without a record the device is the null device.
    explicit SbDevice(const VConfigRecord* record = nullptr);
    SbDevice(const SbDevice& other);
    SbDevice& operator=(const SbDevice& other);
    virtual ~SbDevice();

    bool operator==(const SbDevice& other) const;
    bool operator!=(const SbDevice& other) const { return !(*this == other); }

    SbDeviceRep* GetRep() const { return mRep; }
    // Takes the representation (null removes it); the old one is released.
    void SetRep(SbDeviceRep* rep);

    static int GetConsoleType() { return 1; }
    static void MacLuminairesOffline() {}
    static void MacLuminairesOnline(MacLumConfig*) {}
    static void DumpDevices() {}

    // The shared null representation, made on first use and never deleted.
    static SbDeviceRep* NullRep();
    static SbDeviceMap& sMDevices();
    static VNotifier<unsigned short, bool, 3> sOnLineNotifier;

private:
    void Release();
    SbDeviceRep* mRep = nullptr;
};

class SbDeviceMap {
public:
    static constexpr int kDevices = 17000;

    SbDeviceMap();
    SbDeviceMap(const SbDeviceMap&) = delete;
    SbDeviceMap& operator=(const SbDeviceMap&) = delete;

    // True, with a log line, for an index out of range, an entry without a
    // representation, or the null device when that is not allowed.
    bool IsInsane(unsigned index, bool allowNull);
    void erase(unsigned index);
    void eraseAll();

    SbDevice& operator[](unsigned index) { return mDevices[index]; }
    SbDevice* begin() { return mDevices.get(); }
    SbDevice* end() { return mDevices.get() + kDevices; }
    // The entry, or end() when the index is out of range or holds no typed
    // device.
    SbDevice* find(unsigned index);

private:
    std::unique_ptr<SbDevice[]> mDevices;
};
