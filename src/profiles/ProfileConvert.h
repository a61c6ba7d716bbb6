#pragma once

#include <string>

// Turns a profile XML file into the stored record form that the installed
// library reads ("VPBin"): the head of the file is peeked for the fixture,
// its date, legacy names and side files, the record is built from the file
// and the peek, and read back as a profile before it is written. The record
// is stamped with the profile's own modification date, so one XML file
// always gives the same record.
struct ProfileConversion {
    bool ok = false;
    std::string fixtureID;
    std::string outputPath;
    std::string error;
};

// The record goes to outputPath; when outputPath names a folder (or is
// empty: the XML file's folder) it goes to "<display name>.VPBin" inside it.
ProfileConversion ConvertProfileXMLFile(const std::string& xmlPath, const std::string& outputPath);
