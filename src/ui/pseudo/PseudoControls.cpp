#include "ui/pseudo/PseudoControls.h"

#include "ui/cells/CellControls.h"
#include "ui/text/VEditableTextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

bool IsPseudoControlWidget(const QWidget* widget) {
    return dynamic_cast<const ui::DkCellControl*>(widget) || widget->property("pseudoControl").toBool();
}

bool IsEditingControl(const QWidget* widget) {
    if (dynamic_cast<const ui::VEditableTextField*>(widget)) return true;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return !edit->isReadOnly();
    return qobject_cast<const QComboBox*>(widget) || widget->property("pseudoEditingControl").toBool();
}
