#pragma once

// The window side of the two OSC tabs of the preferences: the "OSC" tab
// (the settings' controls by tag, the status text, the services table and
// the help window) over OscPrefs, and the "Keyboard Macros" tab (the macro
// table and its reset) over OscKeyboardMacros. Each tab page is built on
// first use (setupTab), in the program's theme; main thread only.

#include <QAbstractTableModel>
#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The services the OSC tab lists, as a table.
class OscServicesModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();
};

class OscPrefsTab final : public QWidget {
public:
    explicit OscPrefsTab(QWidget* parent = nullptr);
    // Puts a new tab page, labelled "OSC", into the tab widget.
    static OscPrefsTab* setupTab(QTabWidget* tabs);

    // Reads the settings into the controls.
    void updatePrefs();
    // The status text and the services table, when they changed.
    void periodicUpdate();
    // Opens the help window ("OSC Syntax Examples").
    void showHelp();

    QWidget* control(int tag) const;
    QWidget* settingsBox() const { return settingsBox_; }
    QLabel* statusField() const { return status_; }
    QTableView* servicesTable() const { return services_; }
    QPlainTextEdit* helpWindow() const { return help_; }

private:
    void actionProc(int tag);

    std::map<int, QWidget*> controls_;
    QWidget* settingsBox_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* services_ = nullptr;
    OscServicesModel model_;
    QPlainTextEdit* help_ = nullptr;
    bool updating_ = false;
};

// The macro table: columns "Path", "Number", "Keyboard".
class OscMacrosModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();
};

class OscKeyboardMacrosTab final : public QWidget {
public:
    explicit OscKeyboardMacrosTab(QWidget* parent = nullptr);
    // Puts a new tab page, labelled "Keyboard Macros", into the tab widget.
    static OscKeyboardMacrosTab* setupTab(QTabWidget* tabs);
    void updatePrefs();
    void resetToDefaults();
    QTableView* tableView() const { return table_; }
    OscMacrosModel& model() { return model_; }

private:
    QTableView* table_ = nullptr;
    OscMacrosModel model_;
};
