#pragma once
// The cue inspector's window: the item's three title lines, the help text
// and the preset caption over the table of parameter lines, and the button
// that removes the selected line. It shows what the inspector holds and
// hands every edit to it.

#include <QWidget>

class CueInspector;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CueInspectorWindow final : public QWidget {
public:
    explicit CueInspectorWindow(CueInspector& inspector, QWidget* parent = nullptr);
    ~CueInspectorWindow() override;
    // Shows what the inspector holds now.
    void refresh();
    QTableWidget& table() { return *table_; }
    QLineEdit& titleLine(int line) { return *labels_[line]; }
    QPushButton& deleteRowButton() { return *delete_; }

protected:
    // The title lines' keys: a full line hands typing on, Escape gives up.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void commitTitle(bool close);
    // The typed table cell or title line is committed.
    void endEditing();
    void logPlaces() const;

    CueInspector& inspector_;
    QLineEdit* labels_[3] = {};
    QLabel* help_ = nullptr;
    QLabel* caption_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool refreshing_ = false;
    bool editing_ = false;
};
