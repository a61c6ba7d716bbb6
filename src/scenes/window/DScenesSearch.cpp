#include "scenes/window/DScenesSearch.h"

#include "foundation/VNSStringUtilCategory.h"
#include "platform/foundation/PlUserDefaults.h"
#include "scenes/window/DScenesTableDataSource.h"

#include <algorithm>
#include <chrono>

using platform::PlString;

DScenesSearch::DScenesSearch(DScenesViewController& editor, platform::PlUserDefaults* defaults)
    : editor_(editor), defaults_(defaults) {
    now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

bool DScenesSearch::searchByCueNumber() const {
    return defaults_ && defaults_->boolForKey("toSearchByCueNumber");
}

bool DScenesSearch::searchRecallsScene() const {
    return defaults_ && defaults_->boolForKey("toSearchRecallsScene");
}

void DScenesSearch::setSearchByCueNumber(bool on) {
    if (defaults_) defaults_->setObject(platform::PlNumber::numberWithBool(on), "toSearchByCueNumber");
    searchRow_ = 0;
    searchColumn_ = 0;
}

void DScenesSearch::setSearchRecallsScene(bool on) {
    if (defaults_) defaults_->setObject(platform::PlNumber::numberWithBool(on), "toSearchRecallsScene");
}

bool DScenesSearch::customMatchString(const QString& cell, const QString& text, int column, int row) const {
    (void)cell;
    const std::uint32_t cue = VNSStringUtilCategory::toCueSpec(PlString(text.toStdString()));
    if (cue == 0 || text.contains(':') || !searchByCueNumber()) return true;
    if (column != DScenesTableDataSource::kName) return false;
    DScene* scene = editor_.sceneAtRow(row);
    return scene && scene->cueNumFromSceneName() == cue;
}

bool DScenesSearch::search(const QString& text) {
    if (text.isEmpty() || !cellText || !rowCount) return false;
    const int rows = rowCount();
    if (rows == 0) return false;
    const bool cueSearch = searchByCueNumber() && !text.contains(':') &&
                           VNSStringUtilCategory::toCueSpec(PlString(text.toStdString())) != 0;
    int row = searchRow_;
    int column = searchColumn_;
    if (row < 0) {
        row = std::max<int>(0, static_cast<int>(editor_.table().selectedRow()));
        column = -1;
    }
    searchString = text;
    // Every cell once, starting after the last hit.
    const int cells = rows * DScenesTableDataSource::kColumnCount;
    for (int step = 0; step < cells; ++step) {
        if (++column >= DScenesTableDataSource::kColumnCount) {
            column = 0;
            row = (row + 1) % rows;
        }
        if (column == DScenesTableDataSource::kPreview) continue;
        const QString cell = cellText(column, row);
        if (!cell.contains(text, Qt::CaseInsensitive) || !customMatchString(cell, text, column, row)) continue;
        // A cue-number search starts at the top again next time.
        searchRow_ = cueSearch ? 0 : row;
        searchColumn_ = cueSearch ? -1 : column;
        lastHitRow_ = row;
        // The hit is only shown: selecting it here would take the table off
        // the recalled scene (and drop unapplied edits) without recalling
        // anything. The recall option selects and recalls it as it is drawn.
        if (showHit)
            showHit(row);
        else
            editor_.table().scrollRowToVisibleTwoThirds(row);
        return true;
    }
    return false;
}

std::pair<int, int> DScenesSearch::searchText(const QString& cell, int column, int row) {
    if (!searchFieldHasFocus || searchString.isEmpty() || cell.size() < searchString.size()) return {-1, 0};
    const int at = static_cast<int>(cell.indexOf(searchString, 0, Qt::CaseInsensitive));
    if (at < 0 || !customMatchString(cell, searchString, column, row)) return {-1, 0};
    if (searchRecallsScene() && searchCanRecallNow_ > 0 && now() - searchCanRecallNow_ < 1.0) {
        searchCanRecallNow_ = 0;
        editor_.selectRow(row, 0.2, true, true);
        if (closeOptionsStrip) closeOptionsStrip();
    }
    return {at, static_cast<int>(searchString.size())};
}

void DScenesSearch::noteReturn() {
    searchCanRecallNow_ = now();
}

void DScenesSearch::noteRecentSearch(const QString& text) {
    if (text.isEmpty()) return;
    recent_.erase(std::remove(recent_.begin(), recent_.end(), text), recent_.end());
    recent_.insert(recent_.begin(), text);
    if (recent_.size() > 10) recent_.resize(10);
}
