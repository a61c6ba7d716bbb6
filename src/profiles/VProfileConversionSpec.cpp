#include "profiles/VProfileConversionSpec.h"

#include "profiles/VProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::PlMake;
using platform::PlRef;

namespace {

// The factor that leaves a value as it is.
constexpr float kNeutralFactor = 1.0f;

ParamInfo Record(const std::map<uint16_t, ParamInfo>& records, uint16_t id) {
    auto it = records.find(id);
    return it == records.end() ? ParamInfo{} : it->second;
}

bool Contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// ---------------------------------------------------------------------------
// VProfileParamConverter

PlRef<VProfileParamConverter> VProfileParamConverter::initWithSource(const VProfile& source,
                                                                     uint16_t sourceParam,
                                                                     const VProfile& dest,
                                                                     uint16_t destParam) {
    ParamInfo s{}, d{};
    source.GetParamInfo(static_cast<uint8_t>(sourceParam), s);
    dest.GetParamInfo(static_cast<uint8_t>(destParam), d);
    return initWithRecords(s, sourceParam, d, destParam);
}

PlRef<VProfileParamConverter> VProfileParamConverter::initWithRecords(const ParamInfo& s,
                                                                      uint16_t sourceParam,
                                                                      const ParamInfo& d,
                                                                      uint16_t destParam) {
    auto c = PlMake<VProfileParamConverter>();
    c->sourceParam = sourceParam;
    c->sourcePart = kConvertPartValue;
    if (destParam == 1) return c;
    c->destMin = d.mEncoderMinVal;
    c->sourceMin = s.mEncoderMinVal;
    const double destWidth = double(d.mEncoderMaxVal) - double(d.mEncoderMinVal);
    const double sourceWidth = double(s.mEncoderMaxVal) - double(s.mEncoderMinVal);
    // A range of no width (a parameter that has one value, or a record that
    // is missing) gives no ratio; its values pass unscaled.
    if (destWidth == 0 || sourceWidth == 0) {
        c->scaleFactor = kNeutralFactor;
        return c;
    }
    c->scaleFactor = static_cast<float>(1.0 / (destWidth / sourceWidth));
    return c;
}

PlRef<VProfileParamConverter> VProfileParamConverter::initWithSourceParam(uint16_t sourceParam,
                                                                          uint16_t sourcePart) {
    auto c = PlMake<VProfileParamConverter>();
    c->sourceParam = sourceParam;
    c->sourcePart = sourcePart;
    return c;
}

uint16_t VProfileParamConverter::Convert(uint16_t value) const {
    const float scale = scaleFactor != 0 && std::isfinite(scaleFactor) ? scaleFactor : kNeutralFactor;
    const float v =
        static_cast<float>(destMin) + (static_cast<float>(value) - static_cast<float>(sourceMin)) / scale;
    // Truncated toward zero, and kept inside the 16 bits a value has.
    if (!(v > 0)) return 0;
    if (v >= 65535.0f) return 65535;
    return static_cast<uint16_t>(v);
}

std::string VProfileParamConverter::description() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  " sourceParam: %d  sourcePart: %d sourceMin: %d destMin: %d  scaleFactor: %f ", sourceParam,
                  sourcePart, sourceMin, destMin, static_cast<double>(scaleFactor));
    return text;
}

// ---------------------------------------------------------------------------
// VProfileConversionSpec

PlRef<VProfileConversionSpec> VProfileConversionSpec::initWithSourceProfile(const TRef<VProfile*>& source,
                                                                            const TRef<VProfile*>& dest) {
    if (!source || !dest) return PlMake<VProfileConversionSpec>();
    return initWithProfiles(*source, *dest);
}

PlRef<VProfileConversionSpec> VProfileConversionSpec::initWithProfiles(const VProfile& source,
                                                                       const VProfile& dest,
                                                                       const Synonyms* synonyms) {
    auto spec = PlMake<VProfileConversionSpec>();
    spec->mSourceID = source.GetID();
    spec->mDestID = dest.GetID();
    if (source.GetDeviceInfo()) spec->mSourceIDs = source.GetDeviceInfo()->paramValueRangeIDs();
    if (dest.GetDeviceInfo()) spec->mDestIDs = dest.GetDeviceInfo()->paramValueRangeIDs();
    if (dest.IsPlaceholder()) return spec;
    for (const ParamInfo& r : source.mParams) spec->mSourceRecords.emplace(r.mParamID, r);
    for (const ParamInfo& r : dest.mParams) spec->mDestRecords.emplace(r.mParamID, r);
    if (source.IsPlaceholder()) {
        spec->findLegacyConvertionInfo();
    } else {
        static const Synonyms kNone;
        const Synonyms& table = synonyms               ? *synonyms
                                : dest.GetDeviceInfo() ? dest.GetDeviceInfo()->getIDSynonyms()
                                                       : kNone;
        spec->findConvertionInfo(table);
    }
    return spec;
}

PlRef<VProfileParamConverter> VProfileConversionSpec::getParamConverterForParam(uint16_t destParam) const {
    auto it = mConverters.find(destParam);
    return it == mConverters.end() ? nullptr : it->second;
}

std::string VProfileConversionSpec::description() const {
    std::string text =
        "Profile Conversion Sepc.  Source Profile: " + mSourceID + "\n     Dest Profile: " + mDestID + "\n";
    for (const auto& [param, converter] : mConverters)
        text += "   destParam: " + std::to_string(param) + " " + converter->description() + "\n";
    return text;
}

void VProfileConversionSpec::findConvertionInfo(const Synonyms& read) {
    Synonyms twoWay;
    for (const auto& [key, list] : read)
        for (const std::string& v : list) {
            twoWay[key].push_back(v);
            twoWay[v].push_back(key);
        }
    float threshold = 1.0f;
    while (threshold > 0) {
        findMatchesWithScore(threshold);
        findMatchesWithScore(threshold, read);
        threshold = findMatchesWithScore(threshold, twoWay);
    }
}

float VProfileConversionSpec::findMatchesWithScore(float threshold) {
    return findMatchesWithScore(threshold, Synonyms());
}

float VProfileConversionSpec::findMatchesWithScore(float threshold, const Synonyms& synonyms) {
    float best = 0;
    for (uint16_t d = 1; d <= kNumProfileParams; ++d) {
        auto dest = mDestIDs.find(d);
        if (dest == mDestIDs.end()) continue;
        // Ascending source parameters: ties go to the lower one.
        for (auto source = mSourceIDs.begin(); source != mSourceIDs.end(); ++source) {
            const float a = findIDScoreWithSourceIDs(source->second, dest->second, synonyms);
            float failed = a;
            if (a >= threshold) {
                const float b = findIDScoreWithSourceIDs(dest->second, source->second, synonyms);
                if (b >= threshold) {
                    mConverters[d] = VProfileParamConverter::initWithRecords(
                        Record(mSourceRecords, source->first), source->first, Record(mDestRecords, d), d);
                    mDestIDs.erase(dest);
                    mSourceIDs.erase(source);
                    break;
                }
                failed = b;
            }
            best = std::max(best, failed);
        }
    }
    return best;
}

float VProfileConversionSpec::findIDScoreWithSourceIDs(const std::vector<std::string>& sourceIDs,
                                                       const std::vector<std::string>& destIDs,
                                                       const Synonyms& synonyms) {
    if (destIDs.empty()) return 0;
    unsigned count = 0;
    for (const std::string& q : destIDs) {
        if (Contains(sourceIDs, q)) {
            ++count;
            continue;
        }
        auto list = synonyms.find(q);
        if (list == synonyms.end()) continue;
        for (const std::string& s : list->second)
            if (Contains(sourceIDs, s)) ++count;
    }
    return static_cast<float>(count) / static_cast<float>(destIDs.size());
}

void VProfileConversionSpec::findLegacyConvertionInfo() {
    for (uint16_t i = 1; i <= kNumProfileParams; ++i) {
        auto dest = mDestRecords.find(i);
        if (dest == mDestRecords.end()) continue;
        const ParamInfo* d = &dest->second;
        for (uint16_t j = 1; j <= kNumProfileParams; ++j) {
            auto source = mSourceRecords.find(j);
            if (source == mSourceRecords.end() || (i == 1) != (j == 1)) continue;
            const ParamInfo* s = &source->second;
            if (d->mDmxChannelOffset == s->mDmxChannelOffset || (i == 1 && j == 1)) {
                mConverters[i] = VProfileParamConverter::initWithSourceParam(j, kConvertPartValue);
                break;
            }
            if (d->mDmxChannelOffset != 0 && d->mDmxChannelOffset == s->mDynamicDmxChannelOffset) {
                mConverters[i] = VProfileParamConverter::initWithSourceParam(j, kConvertPartDynamics);
                break;
            }
        }
    }
}
