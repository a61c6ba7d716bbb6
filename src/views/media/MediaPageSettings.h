#pragma once
// The settings sheet of one media library page: the cell's width and
// height, the column count, the catalogue subject the page is built from
// (or none, for a page of the operator's own) and the server folder number.
// Its controls carry the tags the page view reads when it closes (1 width,
// 2 height, 3 columns, 4 subject, 5 page number). Main thread only.

#include "platform/foundation/Foundation.h"
#include "views/media/MediaLibView.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QSpinBox;

class MediaPageSettingsSheet final : public QDialog {
public:
    // The title of the subject pop-up's first entry: a page of one's own.
    static QString noSubjectTitle() { return QStringLiteral("None"); }

    // Filled from the page; `subjects` are the catalogue's subjects the
    // pop-up offers after the first entry.
    MediaPageSettingsSheet(const platform::PlDictionary& page, const QStringList& subjects, QWidget* parent = nullptr);

    // What the controls hold now.
    MediaLibView::PageSettings settings() const;
    // The control with the tag, or null.
    QWidget* controlWithTag(int tag) const;

private:
    QSpinBox* width_;
    QSpinBox* height_;
    QSpinBox* columns_;
    QComboBox* subject_;
    QSpinBox* page_;
};
