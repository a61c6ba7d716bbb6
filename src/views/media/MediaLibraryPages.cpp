// What the picker shows of the shown server's catalogue: one page per
// folder of a subject, the cells of a page, and the media window's title.

#include "views/media/MediaLibrary.h"

#include "fixtures/TCVal.h"
#include "foundation/VLog.h"
#include "foundation/VNSDateCategory.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// The sizes travel as "{width, height}" text, which the page settings sheet parses back into
// numbers. The width of the grid size is what that sheet shows as the column count, so "{5, 1}"
// means five columns.
constexpr const char* kCellSize = "{100, 95}";
constexpr const char* kCellImageSize = "{100, 75}";
constexpr const char* kGridSize = "{5, 1}";

// The thumbnail's file when it lies inside the cache folder, links and all.
std::string ThumbFileInside(const std::string& libRoot, const std::string& relative) {
    // With an error code passed in, a path that cannot be resolved gives an empty result here
    // instead of an exception.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(libRoot, ec);
    if (ec) return {};
    // Symbolic links are resolved in the part of the path that exists, so a link inside the folder
    // that leads elsewhere is compared by its target and not by its own name.
    const fs::path file = fs::weakly_canonical(fs::path(libRoot) / relative, ec);
    if (ec) return {};
    // The slash at the end keeps a sibling folder out: with the root "/a/lib", the file
    // "/a/lib2/x" shares the first characters but not "/a/lib/". The root itself fails the test
    // too.
    const std::string r = root.string() + "/";
    const std::string f = file.string();
    if (f.compare(0, r.size(), r) != 0) return {};
    return f;
}

} // namespace

// Makes one page for each catalogue entry of the subject whose file number is 999, the mark of a
// folder; checkPageForUpdates fills the cells later. The answer is null without a server, an
// index, the subject or a folder entry, and MediaPicker::loadMediaLibrary takes null as its cue to
// fetch.
PlDictionary MediaLibrary::palettesForSubject(const PlString& subject) {
    // The index is loaded on first need. Loading may still leave none, hence the second test below
    // it.
    if (shownServer_ && shownServer_->mainIndex.isNil()) loadMainIndex();
    if (!shownServer_ || shownServer_->mainIndex.isNil()) return nullptr;
    const PlDictionary index = shownServer_->mainIndex;
    if (!media::HasSubject(index, subject.str())) return nullptr;
    PlArray pages = PlArray::mutableArray();
    for (const PlObject& o : media::SubjectEntries(index, subject.str())) {
        const PlDictionary entry = o.asDictionary();
        // An entry without a usable file number gives an empty optional, which never equals 999,
        // so it is passed over like an ordinary file.
        if (media::EntryInteger(entry, "file") != 999) continue;
        PlDictionary page = PlDictionary::mutableDictionary();
        page.setObject(PlString(kCellSize), "CellSize");
        page.setObject(PlString(kCellImageSize), "CellImageSize");
        page.setObject(PlString("1"), "LibraryType");
        page.setObject(subject, "LibrarySubject");
        page.setObject(entry.objectForKey("name").isString() ? entry.objectForKey("name") : PlObject(PlString("")),
                       "Title");
        page.setObject(PlNumber::numberWithInteger(media::EntryInteger(entry, "folder").value_or(0)), "PageNumber");
        // Empty contents mark the page as not yet filled: checkPageForUpdates skips a page only
        // when it already has cells.
        page.setObject(PlArray::mutableArray(), "Contents");
        pages.addObject(page);
    }
    if (pages.count() == 0) return nullptr;
    return PlDictionary::mutableDictionaryWith({{"CurrentPage", PlString("0")}, {"Pages", pages}});
}

// Rebuilds the cells of a page in the dictionary that was passed in, so the caller sees the result
// in its own page. Without an index or the subject, the page is left as it was.
void MediaLibrary::checkPageForUpdates(const PlDictionary& page, const PlString& subject) {
    if (page.isNil()) return;
    if (shownServer_ && shownServer_->mainIndex.isNil()) loadMainIndex();
    if (!shownServer_ || shownServer_->mainIndex.isNil()) return;
    const PlArray current = page.arrayForKey("Contents");
    // The stamp counts only when it is present, so a page that was never filled cannot match the
    // update count by accident. A page that came out empty is built again on the next call, even
    // within the same update.
    if (page.intForKey("Updated") == updateCount_ && page.containsKey("Updated") && current.count() > 0) return;
    const PlDictionary index = shownServer_->mainIndex;
    if (!media::HasSubject(index, subject.str())) return;
    const int f = page.intForKey("PageNumber");
    // This decides where entries without a folder key go: for these two subjects they belong to
    // page 0 alone, for other subjects they appear on every page.
    const bool folderOnly = subject.str() == "Media" || subject.str() == "Objects";
    PlArray contents = PlArray::mutableArray();
    PlString title;
    for (const PlObject& o : media::SubjectEntries(index, subject.str())) {
        const PlDictionary entry = o.asDictionary();
        const std::optional<long long> folder = media::EntryInteger(entry, "folder");
        if (entry.containsKey("folder")) {
            // A folder key that holds no integer matches no page, so such an entry is left out
            // altogether.
            if (!folder || *folder != f) continue;
        } else if (folderOnly && f != 0) {
            continue;
        }
        // The folder's own entry supplies the title and makes no cell. If several carry the page's
        // number, the last one wins.
        if (media::EntryInteger(entry, "file") == 999) {
            title = entry.objectForKey("name").stringValue();
            continue;
        }
        contents.addObject(uiDictForRawMediaLibItem(entry, f));
    }
    page.setObject(contents, "Contents");
    // Without a folder entry the title is made from number and subject: page 7 of "Media" becomes
    // "007.Media", a form whose number MediaPicker::folderTitle can take off again.
    if (title.isNil()) {
        char text[32];
        std::snprintf(text, sizeof text, "%03d.", f);
        title = PlString(std::string(text) + subject.str());
    }
    page.setObject(title, "Title");
    // Written after the cells are in place, this stamp is what the early return above compares
    // with the update count.
    page.setObject(PlNumber::numberWithInt(updateCount_), "Updated");
    page.setObject(PlString(kCellSize), "CellSize");
    page.setObject(PlString(kCellImageSize), "CellImageSize");
    page.setObject(PlString(kGridSize), "GridSize");
    if (shownServer_->modDate.length()) page.setObject(shownServer_->modDate, "ModificationDate");
}

PlDictionary MediaLibrary::uiDictForRawMediaLibItem(const PlDictionary& entry, int folder) {
    PlDictionary cell = PlDictionary::mutableDictionary();
    // The cell carries its own deep copy, so a later change to it does not reach the catalogue
    // index.
    cell.setObject(entry.deepMutableCopy(), "RawMediaLibItem");
    const PlString name = entry.objectForKey("name").isString() ? entry.stringForKey("name") : PlString("");
    cell.setObject(name, "Title");
    std::string tip = name.str();
    const PlObject file = entry.objectForKey("file");
    // A file number kept as text goes before the name unless the name already starts with it:
    // "012" and "Fire" give "012 Fire", while "012 Fire" stays as it is.
    if (file.isString() && !name.hasPrefix(file.asString().str())) tip = file.asString().str() + " " + tip;
    const std::optional<long long> width = media::EntryInteger(entry, "width");
    if (width && *width > 0 && entry.containsKey("height"))
        tip += "\n" + entry.objectForKey("width").stringValue().str() + " x " +
               entry.objectForKey("height").stringValue().str();
    const PlString codec = entry.objectForKey("codec").stringValue();
    if (entry.objectForKey("codec").isString() && codec.length()) tip += ", " + codec.str();
    const PlObject time = entry.objectForKey("time");
    const double seconds = time.isString() || time.isNumber() ? time.doubleValue() : 0;
    // The bounds keep out zero, negative and absurdly long times. A time that is not a number
    // fails both comparisons, and the cell then gets no duration.
    if (seconds > 0 && seconds < 1e7) {
        const PlString duration = TCValToUserString(TCValWithDouble(seconds));
        tip += "\nDur: " + duration.str();
        cell.setObject(duration, "Duration");
    }
    cell.setObject(PlString(tip), "ToolTip");
    char libFile[32];
    // Folder 3 and file 12 give "003.012". The file number is held between 0 and 999999, so the
    // text fits the buffer whatever the catalogue says; a missing number counts as 0.
    std::snprintf(libFile, sizeof libFile, "%03d.%03lld", folder,
                  std::max(0LL, std::min(999999LL, media::EntryInteger(entry, "file").value_or(0))));
    cell.setObject(PlString(libFile), "LibFile");
    if (shownServer_ && entry.objectForKey("thumb").isString()) {
        // The path comes from the catalogue, so it must pass two tests before it is read: its text
        // must be acceptable as a relative path, and its resolved place must lie within the
        // server's cache folder.
        const std::optional<std::string> relative = media::SafeRelativePath(entry.stringForKey("thumb").str());
        const std::string path = relative ? ThumbFileInside(shownServer_->libRoot, *relative) : std::string();
        if (!path.empty()) {
            // The read is given a size limit. When no bytes come back the cell simply has no
            // "thumb" key, and the rest of it stays usable.
            const PlData bytes = PlData::dataWithContentsOfFile(PlString(path), nullptr, media::kMaxThumbBytes);
            if (bytes.length()) {
                cell.setObject(bytes, "thumb");
                cell.setObject(PlString(*relative), "thumbPath");
            }
        }
    }
    return cell;
}

// Picks the sentence by comparing the server on show with the one last attempted. When they are
// the same, the title tells the age of its thumbnails; when they differ, it names both and says
// whether the other is still loading.
PlString MediaLibrary::windowTitle() {
    if (!shownServer_) return PlString("No Media.  Hit the Fetch Thumbnails button");
    MediaLibServer* s = shownServer_;
    std::string location = s->url;
    if (s->isLocal && dontRequireLocalWebSharing_)
        location = "Local Pexa";
    else if (!location.empty())
        location += "Pexa";
    // An empty name stands for a server that the host has no patched name for, and also for a
    // picker without a host.
    auto nameOf = [this](MediaLibServer* server) {
        std::string n = host_ ? host_->patchedServerName(server->ipAddr, server->isLocal) : std::string();
        return n;
    };
    std::string name = nameOf(s);
    if (name.empty()) name = s->ipAddrStr.str() + " (unpatched server)";
    std::string date;
    if (s->modDate.length()) {
        const std::optional<double> parsed = media::ParseModificationDate(s->modDate.str());
        // A date that cannot be read leaves the date text empty and is logged just once, as the
        // title is asked for again and again.
        if (!parsed) {
            if (!badDateLogged_) VLog::LogFmt(0, "bad ModificationDate.txt format? %s", s->modDate.UTF8String());
            badDateLogged_ = true;
        } else {
            date = VNSDateCategory::relativeDateString(platform::PlDate::dateWithTimeIntervalSince1970(*parsed)).str() +
                   ", " + media::FormatShortDate(*parsed);
        }
    }
    if (s == attemptServer_) {
        if (s->modDate.length() == 0)
            return PlString("'" + name + "' thumbnails not retrieved from " + location + ".  Try the Fetch Thumbnails button.");
        return PlString("'" + name + "' " + location + "\t\tLast updated " + date);
    }
    std::string attemptName = attemptServer_ ? nameOf(attemptServer_) : std::string();
    if (isLoadingLibrary_) {
        const std::string loading =
            !attemptName.empty() ? attemptName
                                 : (attemptServer_ ? attemptServer_->ipAddrStr.str() + " (unpatched server)" : std::string());
        return PlString("Showing '" + name + "'.  Loading '" + loading + "' thumbnails.");
    }
    if (!attemptName.empty())
        return PlString("Showing '" + name + "'.  '" + attemptName + "' thumbs not available.  Try the Fetch Thumbnails button.");
    return PlString("Showing '" + name + "'.  Try the Fetch Thumbnails button.");
}
