#include "scenes/window/DScenesTableDataSource.h"

#include "foundation/colors/FPColors.h"
#include "foundation/colors/VNSColorCategory.h"
#include "scenes/window/DScenesNaming.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <cmath>

using platform::PlData;
using platform::PlString;

namespace {

QString Q(const PlString& s) {
    return QString::fromStdString(s.str());
}

bool IsSunAnchor(const std::string& a) {
    return a == "sunset+" || a == "sunset-" || a == "sunrise+" || a == "sunrise-";
}

// The auto-follow column's number: up to 12 fraction digits, trailing zeros
// dropped down to two.
QString AutoFollowText(double seconds) {
    QString text = QString::number(seconds, 'f', 12);
    while (text.endsWith('0') && text.indexOf('.') >= 0 && text.size() - text.indexOf('.') > 3) text.chop(1);
    return text;
}

} // namespace

DScenesTableDataSource::DScenesTableDataSource(DScenesViewController& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor) {}

int DScenesTableDataSource::numberOfRowsInTableView() const {
    return static_cast<int>(editor_.scenes().count());
}

int DScenesTableDataSource::heightOfRow(int row, int h, int previewWidth, int specialHeightOfLastRow) const {
    DScene* scene = editor_.sceneAtRow(row);
    double height = h;
    if (!scene) return h;
    if (scene->hasImage()) {
        if (previewWidth >= 60)
            height = 40;
        else
            height = std::max(height, previewWidth * 2.0 / 3.0);
    }
    if (scene->linkUniqueID() != kNoSceneID) height += h;
    if (!scene->separator().isNil()) height += h;
    if (row == numberOfRowsInTableView() - 1) height += specialHeightOfLastRow;
    return static_cast<int>(height);
}

DScenesTableDataSource::CellValue DScenesTableDataSource::objectValue(int column, int row) const {
    CellValue v;
    const DSceneMapEntry* entry = editor_.engine().sceneMapEntryAtRow(row);
    DScene* scene = editor_.sceneAtRow(row);
    if (!entry || !scene) return v;
    const bool validTime = DSceneTimeIsValid(entry->tcVal);
    switch (column) {
    case kPreview:
        if (entry->hasImage || entry->outOfOrder || entry->duplicateOrdinal != 0) {
            v.hasPreview = true;
            if (entry->hasImage) {
                const PlData jpeg = scene->imageData();
                v.preview.loadFromData(jpeg.bytes(), static_cast<int>(jpeg.length()));
            }
        }
        break;
    case kName:
        v.text = Q(scene->name());
        if (!v.text.isEmpty() && searchText) {
            const auto [start, length] = searchText(v.text, column, row);
            v.hitStart = start;
            v.hitLength = length;
        }
        break;
    case kDuration:
        if (durationColumnWidth > 5 && scene->maxtime().length() > 0 &&
            platform::PlObject(scene->maxtime()).doubleValue() != 0) {
            v.text = Q(scene->maxtime());
            v.color = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
        }
        break;
    case kTimecode: {
        const std::string anchor = scene->anchorTime().str();
        if (IsSunAnchor(anchor)) {
            timecodeColumnWide_ = true;
            v.text = QString::fromStdString(anchor) + Q(TCValToUserString(TCValFromDictKey(
                platform::PlDictionary::dictionaryWith({{"k", scene->anchorRelativeTime()}}), "k")));
        } else if (validTime) {
            v.text = Q(TCValToUserString(entry->tcVal));
        }
        if (v.text == "--:--:--:--") v.text.clear();
        if (validTime && (entry->outOfOrder || entry->duplicateOrdinal != 0))
            v.color = ui::ToQColor(kFPColorWarningText);
        break;
    }
    case kTrigger:
        if (scene->triggerError().length() > 0) {
            v.text = Q(scene->triggerError());
            v.color = QColor(Qt::red);
        } else if (scene->trigger().containsString("<cue # from scene name>")) {
            if (midiEnabled) {
                const QString name = Q(scene->name());
                int end = 0;
                while (end < name.size() && (name[end].isDigit() || name[end] == '.')) ++end;
                v.text = QString(QChar(0x2022)) + "GO " + name.left(end);
            } else {
                v.text = "MIDI Pref Disabled";
                v.color = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
            }
        } else {
            v.text = Q(scene->trigger());
        }
        break;
    case kAutoFollow:
        if (scene->autoFollowTime().length() > 0)
            v.text = AutoFollowText(platform::PlObject(scene->autoFollowTime()).doubleValue());
        break;
    default:
        break;
    }
    return v;
}

void DScenesTableDataSource::setObjectValue(int column, int row, const QString& text) {
    DScene* scene = editor_.sceneAtRow(row);
    if (!scene) return;
    switch (column) {
    case kName: {
        const PlData earlier = scene->archivedData();
        scene->setName(PlString(DScenesNaming::formatSceneName(text.toStdString())));
        editor_.engine().update(scene, editor_.scenes());
        editor_.cleanupMultiSelection();
        editor_.addSceneUndo(14, scene, earlier);
        break;
    }
    case kTimecode:
        editor_.setTimecodeColumnValue(row, PlString(text.toStdString()));
        break;
    case kTrigger:
        editor_.setTriggerColumnValue(row, PlString(text.toStdString()));
        break;
    case kAutoFollow: {
        const QString trimmed = text.trimmed();
        bool ok = false;
        const double seconds = trimmed.toDouble(&ok);
        QString stored;
        if (!trimmed.isEmpty()) {
            if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 99999) return;
            stored = AutoFollowText(seconds);
        }
        if (stored.toStdString() == scene->autoFollowTime().str()) return;
        const PlData earlier = scene->archivedData();
        scene->setAutoFollowTime(stored.isEmpty() ? PlString() : PlString(stored.toStdString()));
        editor_.engine().update(scene, editor_.scenes());
        editor_.addSceneUndo(14, scene, earlier);
        break;
    }
    default:
        return;
    }
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
    (void)at;
}

bool DScenesTableDataSource::shouldEditTableColumn(int column, int row) const {
    if (column == kPreview) return false;
    return row >= 0 && row < numberOfRowsInTableView();
}

void DScenesTableDataSource::beginEditingSceneNameAtRow(int row) {
    DScene* scene = editor_.sceneAtRow(row);
    if (!scene) return;
    const std::string formatted = DScenesNaming::formatSceneName(scene->name().str());
    if (formatted == scene->name().str()) return;
    const PlData earlier = scene->archivedData();
    scene->setName(PlString(formatted));
    editor_.engine().update(scene, editor_.scenes());
    editor_.addSceneUndo(14, scene, earlier);
}

int DScenesTableDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : numberOfRowsInTableView();
}

int DScenesTableDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DScenesTableDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const CellValue v = objectValue(index.column(), index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return v.text;
    case Qt::ForegroundRole:
        return v.color.isValid() ? QVariant(v.color) : QVariant();
    case kPreviewImageRole:
        return v.preview;
    case kHasPreviewRole:
        return v.hasPreview;
    case kSearchHitRole:
        return v.hitStart >= 0 ? QVariant(QPoint(v.hitStart, v.hitLength)) : QVariant();
    default:
        return {};
    }
}

bool DScenesTableDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    setObjectValue(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags DScenesTableDataSource::flags(const QModelIndex& index) const {
    // Selectable, or the selection model holds no row and the table paints
    // none highlighted.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.isValid() && shouldEditTableColumn(index.column(), index.row())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant DScenesTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"", "Scene", "Dur", "Timecode", "Trigger", "AF"};
    return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QString();
}

void DScenesTableDataSource::reload() {
    beginResetModel();
    endResetModel();
}
