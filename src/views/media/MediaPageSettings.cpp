/*
 * Builds a dialog from a page dictionary and hands back the operator's choices as a plain settings
 * value. The constructor reads the page once, brings its numbers into the range of each control
 * and offers the subjects without repeats. The page itself is never written to: whoever opened the
 * dialog calls settings() and applies the result. Index 0 of the subject list means no subject,
 * and both the enabling of the folder number and the returned title depend on that position.
 */
#include "views/media/MediaPageSettings.h"

#include "platform/foundation/PlGeometry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The tag is stored twice, as a property that controlWithTag() looks up and in the object name,
// where tag 3 becomes "tag3". The parent owns the box.
QSpinBox* SpinBox(int tag, int low, int high, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(std::clamp(value, low, high));
    box->setProperty("tag", tag);
    box->setObjectName(QStringLiteral("tag%1").arg(tag));
    return box;
}

// Clamping before rounding keeps the result within an int. Infinite and undefined values become 0,
// and halves go away from zero: 94.5 gives 95.
int Rounded(double v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))) : 0; }

} // namespace

MediaPageSettingsSheet::MediaPageSettingsSheet(const platform::PlDictionary& page, const QStringList& subjects,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Media Library Page Settings"));
    setObjectName(QStringLiteral("mediaPageSettings"));
    const platform::PlDictionary p = page.isNil() ? platform::PlDictionary::dictionary() : page;
    const platform::PlSize cell = platform::PlSizeFromString(p.stringForKey("CellSize").str());
    const platform::PlSize grid = platform::PlSizeFromString(p.stringForKey("GridSize").str());
    // A page without sizes shows the sizes a new page starts with.
    width_ = SpinBox(1, 20, 2000, cell.width > 0 ? Rounded(cell.width) : 100, this);
    height_ = SpinBox(2, 20, 2000, cell.height > 0 ? Rounded(cell.height) : 95, this);
    columns_ = SpinBox(3, 0, 100, Rounded(grid.width), this);
    // Qt shows this text in place of the number when the box is at its minimum, here 0.
    columns_->setSpecialValueText(QStringLiteral("Automatic"));
    subject_ = new QComboBox(this);
    subject_->setProperty("tag", 4);
    subject_->setObjectName(QStringLiteral("tag4"));
    subject_->addItem(noSubjectTitle());
    // Empty titles and repeats are dropped. The first entry is already in the list, so a catalogue
    // subject with that same title is dropped as well.
    for (const QString& s : subjects)
        if (!s.isEmpty() && subject_->findText(s) < 0) subject_->addItem(s);
    const QString stored = QString::fromStdString(p.stringForKey("LibrarySubject").str());
    // Pages made from the catalogue carry the library type "1". With 0 the stored subject is
    // ignored and the list stays on its first entry.
    const bool built = p.objectForKey("LibraryType").intValue() != 0;
    if (built && !stored.isEmpty()) {
        // A subject the catalogue no longer offers is kept, not lost.
        if (subject_->findText(stored) < 0) subject_->addItem(stored);
        subject_->setCurrentIndex(subject_->findText(stored));
    }
    // A number outside the range is moved to the nearest end, so 1200 shows as 999.
    page_ = SpinBox(5, 0, 999, p.objectForKey("PageNumber").intValue(), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Cell width:"), width_);
    form->addRow(QStringLiteral("Cell height:"), height_);
    form->addRow(QStringLiteral("Columns:"), columns_);
    form->addRow(QStringLiteral("Server subject:"), subject_);
    form->addRow(QStringLiteral("Server folder number:"), page_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The page number means something only for a page built from a subject.
    auto follow = [this] { page_->setEnabled(subject_->currentIndex() != 0); };
    connect(subject_, &QComboBox::currentIndexChanged, this, follow);
    // The subject was chosen before the signal was connected, so the first state of the page box
    // has to be set by hand.
    follow();
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

MediaLibView::PageSettings MediaPageSettingsSheet::settings() const {
    MediaLibView::PageSettings s;
    s.cellWidth = width_->value();
    s.cellHeight = height_->value();
    s.columns = columns_->value();
    s.subjectIndex = subject_->currentIndex();
    // The first entry's title is only a label, so it is returned as an empty string and not as a
    // subject.
    s.subjectTitle = s.subjectIndex == 0 ? QString() : subject_->currentText();
    s.pageNumber = page_->value();
    return s;
}

QWidget* MediaPageSettingsSheet::controlWithTag(int tag) const {
    // The casts give the list one element type, as the controls are of two different classes.
    for (QWidget* w : {static_cast<QWidget*>(width_), static_cast<QWidget*>(height_), static_cast<QWidget*>(columns_),
                       static_cast<QWidget*>(subject_), static_cast<QWidget*>(page_)})
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}
