#pragma once

#include "profiles/VProfileDeviceInfo.h"

#include "foundation/TRef.h"

#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VProfile;

// Where one destination parameter takes its value from when status data
// recorded for one profile is used with another, and how it is rescaled:
// dest = destMin + (source - sourceMin) / scaleFactor, in single precision,
// truncated.
class VProfileParamConverter : public platform::PlBase {
public:
    VProfileParamConverter() = default;
    // A matched pair: the value part, rescaled between the two parameters'
    // ranges (intensity never is).
    static platform::PlRef<VProfileParamConverter>
    initWithSource(const VProfile& source, uint16_t sourceParam, const VProfile& dest, uint16_t destParam);
    static platform::PlRef<VProfileParamConverter> initWithSourceParam(uint16_t sourceParam,
                                                                       uint16_t sourcePart);
    // The same from the two parameters' records (a missing one reads as zero).
    static platform::PlRef<VProfileParamConverter>
    initWithRecords(const ParamInfo& source, uint16_t sourceParam, const ParamInfo& dest, uint16_t destParam);

    std::string className() const override { return "VProfileParamConverter"; }
    std::string description() const override;

    uint16_t getSourceParam() const { return sourceParam; }
    void setSourceParam(uint16_t v) { sourceParam = v; }
    uint16_t getSourcePart() const { return sourcePart; }
    void setSourcePart(uint16_t v) { sourcePart = v; }
    float getScaleFactor() const { return scaleFactor; }
    void setScaleFactor(float v) { scaleFactor = v; }
    uint16_t getSourceMin() const { return sourceMin; }
    void setSourceMin(uint16_t v) { sourceMin = v; }
    uint16_t getDestMin() const { return destMin; }
    void setDestMin(uint16_t v) { destMin = v; }

    // The destination value of a source value.
    uint16_t Convert(uint16_t value) const;

private:
    uint16_t sourceParam = 0;
    uint16_t sourcePart = 0;
    float scaleFactor = 1.0f;
    uint16_t sourceMin = 0;
    uint16_t destMin = 0;
};

// The converters from one profile's parameters to another's, worked out
// once for the pair. Profiles with an XML model are matched by the global
// IDs of their parameters' value ranges, directly or through the ID
// synonyms, best scores first; a source without one is matched by DMX
// channel. The spec keeps the two profiles' identifiers, not the profiles:
// the destination caches its specs, and a counted reference back to it
// would keep both alive for ever.
class VProfileConversionSpec : public platform::PlBase {
public:
    using IDLists = std::map<uint16_t, std::vector<std::string>>;
    using Synonyms = VProfileDeviceInfo::IDSynonyms;

    static platform::PlRef<VProfileConversionSpec> initWithSourceProfile(const TRef<VProfile*>& source,
                                                                         const TRef<VProfile*>& dest);
    // The same for profiles the caller holds, with a synonyms table of its
    // own (null: the destination's shared table).
    static platform::PlRef<VProfileConversionSpec>
    initWithProfiles(const VProfile& source, const VProfile& dest, const Synonyms* synonyms = nullptr);

    std::string className() const override { return "VProfileConversionSpec"; }
    std::string description() const override;

    platform::PlRef<VProfileParamConverter> getParamConverterForParam(uint16_t destParam) const;
    const std::map<uint16_t, platform::PlRef<VProfileParamConverter>>& converters() const {
        return mConverters;
    }

    const std::string& name() const { return mName; }
    void setName(std::string n) { mName = std::move(n); }

    // The highest score that stayed below the threshold, or 0.
    float findMatchesWithScore(float threshold);
    float findMatchesWithScore(float threshold, const Synonyms& synonyms);
    // How much of destIDs is found in sourceIDs; every synonym found counts,
    // so the score can pass 1.
    static float findIDScoreWithSourceIDs(const std::vector<std::string>& sourceIDs,
                                          const std::vector<std::string>& destIDs, const Synonyms& synonyms);

private:
    void findConvertionInfo(const Synonyms& read);
    void findLegacyConvertionInfo();

    std::string mName;
    std::string mSourceID;
    std::string mDestID;
    // The two profiles' parameter records by ID, which the matching passes
    // build their converters from.
    std::map<uint16_t, ParamInfo> mSourceRecords;
    std::map<uint16_t, ParamInfo> mDestRecords;
    IDLists mSourceIDs;
    IDLists mDestIDs;
    std::map<uint16_t, platform::PlRef<VProfileParamConverter>> mConverters;
};
