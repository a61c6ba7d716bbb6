#pragma once

// The find strip's search over the scene table: names, timecodes and
// triggers, case ignored; with the cue-number option a cue number matches
// only the name whose leading cue number it is. The search keeps its place
// (row and column of the last hit) so that searching again finds the next
// scene; the table scrolls to the hit and the name column highlights it, and
// only with the recall option does a Return in the search field select and
// recall the scene found. Main thread only.

#include "scenes/DScenesViewController.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace platform {
class PlUserDefaults;
}

class DScenesSearch {
public:
    DScenesSearch(DScenesViewController& editor, platform::PlUserDefaults* defaults);

    // The cell's text of a row and column (the table's data source).
    std::function<QString(int column, int row)> cellText;
    std::function<int()> rowCount;
    // Seconds since some fixed time (tests drive it).
    std::function<double()> now;
    // Closes the options strip after a recall.
    std::function<void()> closeOptionsStrip;
    // Scrolls the table to a hit and redraws it highlighted (empty: only scrolls).
    std::function<void(int row)> showHit;

    bool searchByCueNumber() const;
    bool searchRecallsScene() const;
    void setSearchByCueNumber(bool on);
    void setSearchRecallsScene(bool on);

    // Shows the next cell that holds the text; false when none does.
    bool search(const QString& text);
    bool customMatchString(const QString& cell, const QString& text, int column, int row) const;
    // The name column's highlight: start and length of the hit, or -1.
    std::pair<int, int> searchText(const QString& cell, int column, int row);
    // A Return in the search field (a recall may follow within 1 s).
    void noteReturn();
    // What was searched for with Return, the latest first (at most 10, no repeats).
    void noteRecentSearch(const QString& text);
    const std::vector<QString>& recentSearches() const { return recent_; }
    void clearRecentSearches() { recent_.clear(); }

    bool searchFieldHasFocus = false;
    QString searchString;
    int searchRow() const { return searchRow_; }
    // The row of the last hit shown (-1 before any).
    int lastHitRow() const { return lastHitRow_; }

private:
    DScenesViewController& editor_;
    platform::PlUserDefaults* defaults_;
    int searchRow_ = -1;
    int lastHitRow_ = -1;
    int searchColumn_ = -1;
    double searchCanRecallNow_ = 0;
    std::vector<QString> recent_;
};
