#pragma once

#include "foundation/TRef.h"
#include "foundation/VBits.h"
#include "foundation/VStr255.h"
#include "showdata/RefCount.h"
#include "showdata/VBlob.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Label kinds: the subclass argument of the label operations.
enum : uint16_t {
    kLabelKindItem = 220,
    kLabelKindBank = 227,
    kLabelKindPage = 228,
    kLabelKindArchiveBank = 406,
    kLabelKindArchivePage = 407,
};

constexpr uint16_t kLabelSubClass = 220;

// The operator labels of the twelve labelled classes, kept in label blobs
// (subclass 220 of their class) so that they are stored and travel like any
// other show data: blob 1 of a class holds its bank and page labels, blobs 2
// and up twenty item labels each. Items come in pages of 20 and banks of 5
// pages.
class VLabel {
public:
    static constexpr int kLabelClassCount = 12;
    static constexpr uint32_t kBankPageBlobLength = 986;
    static constexpr uint32_t kItemBlobLength = 504;
    static constexpr uint16_t kBankRecordCount = 20;
    static constexpr uint32_t kBankRecordSize = 48;
    static constexpr uint32_t kShortFieldSize = 8;
    static constexpr uint32_t kItemFieldSize = 24;
    static constexpr uint32_t kItemsPerBlob = 20;

    // The labelled classes in the order every whole-store operation visits them.
    static const std::array<uint16_t, kLabelClassCount> kLabelClasses;

    struct LabelClassStuff {
        uint32_t blobCount = 0;
        TRef<VBlob*>* blobs = nullptr;
        uint8_t* changed = nullptr;
        uint16_t classID = 0;
    };

    // Where saving hands each stamped label blob.
    using BlobWriter = std::function<void(const TRef<VBlob*>&)>;

    VLabel();
    VLabel(const VLabel&) = delete;
    VLabel& operator=(const VLabel&) = delete;
    virtual ~VLabel();

    // Empty when the class has no labels or the number is out of range.
    virtual VStr255 GetLabel(uint16_t classID, uint16_t kind, uint32_t index);
    virtual bool IsDefaultLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index);
    // The number of mismatching labels, ORed over the classes.
    virtual uint16_t Verify(VLabel& other);
    virtual int16_t Verify(VLabel& other, uint16_t classID);
    // The item number of a default-form label ("12", "12 copy", "12\r\r"),
    // 0 for any other text.
    virtual uint32_t GetNumberFromDefaultLabel(const VStr255& text);
    virtual void ClearAllLabels(bool notify);
    virtual void SetBlob(TRef<VBlob*> blob, int classID);
    virtual TRef<VBlob*> GetLabelBlob(int16_t classID, int16_t index);
    virtual uint32_t SanityCheck();
    virtual uint32_t SanityCheckClass(uint16_t classID);
    virtual void SaveLabels(const BlobWriter& writer, bool onlyChanged);
    virtual void SaveClassLabels(uint16_t classID, const BlobWriter& writer, bool onlyChanged);
    virtual void NotifyLoaded() {}
    virtual void NotifyChange(uint16_t, uint16_t, uint16_t, uint16_t) {}
    virtual VStr255 GetLabel(uint16_t classID, uint32_t item);
    virtual VStr255 GetPageLabel(uint16_t classID, uint32_t page);
    virtual VStr255 GetBankLabel(uint16_t classID, uint32_t bank);

    void ClearClassLabels(int16_t classID, bool notify);
    bool GetLabelClassStuff(int classID, LabelClassStuff* stuff);
    // The stored blob of an index, or null (no copy is made).
    TRef<VBlob*> GetStoredBlob(uint16_t classID, uint32_t index);
    // Set by the label server when it edits a blob in place.
    void SetChanged(uint16_t classID, uint32_t index, bool changed);
    bool IsChanged(uint16_t classID, uint32_t index);

    // Zero-filled, unstamped label blobs; null when memory runs out.
    static TRef<VBlob*> InitBankPageBlob(int16_t classID, int16_t bankCount);
    static TRef<VBlob*> InitButtonBlob(int16_t classID, int index);

    static void StringToOneLine(const VStr255& line1, const VStr255& line2, const VStr255& line3,
                                VStr255& out);
    static void StringToMultiLine(const VStr255& text, VStr255& line1, VStr255& line2, VStr255& line3);
    static VStr255 FlattenLabelToOneLine(const VStr255& text);
    static VStr255 GetDefaultLabel(uint16_t classID, uint16_t kind, uint32_t index);

    // Blob count of a labelled class, 0 for any other.
    static uint32_t BlobCountOf(uint16_t classID);
    static uint32_t ItemCountOf(uint16_t classID) {
        return BlobCountOf(classID) ? (BlobCountOf(classID) - 1) * 20 : 0;
    }
    static uint32_t PageCountOf(uint16_t classID) {
        return BlobCountOf(classID) ? BlobCountOf(classID) - 1 : 0;
    }
    static uint32_t BankCountOf(uint16_t classID) { return PageCountOf(classID) / 5; }

    // Offsets of the fields inside their blob.
    static uint32_t PageOffset(uint32_t page) {
        return 34 + ((page - 1) / 5) * kBankRecordSize + ((page - 1) % 5) * 8;
    }
    static uint32_t BankOffset(uint32_t bank) { return 26 + ((bank - 1) % 20) * kBankRecordSize; }
    static uint32_t ItemBlobIndex(uint32_t item) { return (item - 1) / kItemsPerBlob + 2; }
    static uint32_t ItemOffset(uint32_t item) { return 24 + ((item - 1) % kItemsPerBlob) * kItemFieldSize; }

    // The text of a field of a blob, read no further than the record.
    static VStr255 ReadField(const TRef<VBlob*>& blob, uint32_t offset, uint32_t size);
    // The bank-record count of a bank and page blob; 0 when too short.
    static uint16_t BankRecordCount(const TRef<VBlob*>& blob);

    // Label blobs refused on arrival (too short for their format).
    uint32_t GetRefusedBlobCount() const { return refusedBlobs; }

protected:
    struct ClassLabels {
        uint16_t classID = 0;
        std::vector<TRef<VBlob*>> blobs;
        std::vector<uint8_t> changed;
    };
    ClassLabels* Find(uint16_t classID);

    std::array<ClassLabels, kLabelClassCount> classes;
    uint32_t refusedBlobs = 0;
};

// A holder of the label blobs of one class.
class VClassLabels : public RefCount {
public:
    // itemCount / 20 + 1 blobs.
    VClassLabels(uint16_t classID, uint32_t itemCount);
    ~VClassLabels() override;

    TRef<VBlob*> GetBlob(uint32_t index);
    void SetBlob(TRef<VBlob*> blob, uint32_t index);

    uint16_t GetClassID() const { return classID; }
    uint32_t GetBlobCount() const { return blobCount; }

private:
    uint16_t classID;
    uint32_t blobCount;
    VBits changed;
    std::vector<TRef<VBlob*>> blobs;
};
