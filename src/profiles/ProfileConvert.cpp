#include "profiles/ProfileConvert.h"

#include "profiles/ProfileFiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileXMLPeek.h"

#include "showdata/VBlob.h"

#include "platform/foundation/PlData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

ProfileConversion Failed(ProfileConversion c, std::string why) {
    c.ok = false;
    c.error = std::move(why);
    return c;
}

struct FreeRecord {
    void operator()(BlobHeader* h) const { std::free(h); }
};

} // namespace

ProfileConversion ConvertProfileXMLFile(const std::string& xmlPath, const std::string& outputPath) {
    ProfileConversion result;
    auto peek = VProfileXMLPeek::initWithPath(xmlPath);
    const bool parsed = peek->parse();
    if (!peek->isProfile())
        return Failed(result,
                      parsed ? "not a profile: it needs a root \"profile\" with manufacturer and name, a "
                               "mod_date and a format from 0.6 to 0.7"
                             : "not readable as XML: " + peek->parserError());
    result.fixtureID = peek->fixtureID();
    const std::string hiName = VProfile::IDToHIName(result.fixtureID);
    if (hiName.empty())
        return Failed(result, "the fixture identifier " + result.fixtureID + " has no three parts");

    std::unique_ptr<BlobHeader, FreeRecord> record(VProfile::BuildBlobFromXMLFile(xmlPath, *peek));
    if (!record) return Failed(result, "the record cannot be built");
    // The profile's own date, not the hour of the build, stamps the record.
    const double since2001 = std::floor(peek->modDate().timeIntervalSinceReferenceDate());
    record->stampSeconds = since2001 >= 1 && since2001 < 4294967295.0 ? static_cast<uint32_t>(since2001) : 1;
    record->stampSequence = 0;
    record->consoleID = 0;
    record->checkSum = VBlob::ComputeCheckSum(record.get());

    // The record must read back as the profile it was built from.
    {
        auto* copy = static_cast<BlobHeader*>(std::malloc(record->length));
        if (!copy) return Failed(result, "out of memory");
        std::memcpy(copy, record.get(), record->length);
        try {
            TRef<VProfile*> check(new VProfile(TRef<VBlob*>(new VBlob(copy, 0, false))));
            if (check->GetID() != result.fixtureID)
                return Failed(result, "the record reads back as " + check->GetID());
        } catch (...) {
            return Failed(result, "the record does not read back as a profile");
        }
    }

    std::string target = outputPath;
    if (target.empty()) target = fs::path(xmlPath).parent_path().string();
    if (target.empty() || profilefiles::IsFolder(target))
        target = (fs::path(target.empty() ? "." : target) / (hiName + ".VPBin")).string();
    result.outputPath = target;
    std::string error;
    if (!platform::PlData::dataWithBytes(record.get(), record->length).writeToFile(target, true, &error))
        return Failed(result, "cannot write " + target + ": " + error);
    result.ok = true;
    return result;
}
