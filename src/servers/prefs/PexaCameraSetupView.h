#pragma once
// The editor of a server's live video input: the settings dictionary of the
// preference whose entry names the camera-settings editor. It shows the
// source type (capture card input, system video source or none), the video
// format, margins, a substitute image and quarter-size capture, tells the
// preference editor after each change, and shows the server's description
// of the detected input, flagging a detected format that differs from the
// chosen one. Main thread only.

#include "platform/foundation/Foundation.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PexaCameraSetupView : public QWidget {
public:
    // Control tags (each sends its action through actionProc).
    enum Tag {
        kClose = 1,
        kSourceType = 2,
        kCardInput = 3,
        kSystemSource = 4,
        kFormat = 5,
        kLeftMargin = 6,
        kRightMargin = 7,
        kTopMargin = 8,
        kBottomMargin = 9,
        kShowSubstitute = 11,
        kSubstitutePath = 12,
        kQuarterSize = 13,
    };
    struct VideoFormat {
        const char* title;
        const char* code; // four characters
    };
    static const std::vector<VideoFormat>& videoFormats();
    static uint32_t codeValue(const char* code);

    explicit PexaCameraSetupView(QWidget* parent = nullptr);

    void setDictionary(const platform::PlDictionary& dictionary);
    const platform::PlDictionary& dictionary() const { return dictionary_; }
    void setTitle(const QString& title);
    QString title() const;
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool changed() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }
    const platform::PlString& sourceKey() const { return sourceKey_; }
    void setSourceKey(const platform::PlString& key) { sourceKey_ = key; }
    bool needsRefresh() const { return needsRefresh_; }
    void setNeedsRefresh(bool needs) { needsRefresh_ = needs; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws) { drawsBackground_ = draws; update(); }
    int intValue() const { return 0; }
    // Called after each change with the view (the preference editor's commit).
    void setAction(std::function<void(PexaCameraSetupView&)> action) { action_ = std::move(action); }

    // Grows from a strip through the middle of the source to the target frame.
    void revealFromRect(const QRect& source, const QRect& target);

    // The control's change, as its tag says (what the controls call).
    void actionProc(int tag);

    QComboBox* sourceTypePopUp() const { return sourceType_; }
    QComboBox* formatPopUp() const { return format_; }
    QComboBox* systemSourcePopUp() const { return systemSource_; }
    QComboBox* cardInputPopUp() const { return cardInput_; }
    QLineEdit* marginField(int tag) const;
    QCheckBox* substituteCheckBox() const { return substitute_; }
    QCheckBox* quarterSizeCheckBox() const { return quarterSize_; }
    QLineEdit* substitutePathField() const { return substitutePath_; }
    QLabel* statusText() const { return status_; }
    bool formatMarkedAsMismatch() const { return formatMismatch_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void adjustForType(const QString& type);
    void showDescription();
    void report();

    platform::PlDictionary dictionary_;
    QLabel* titleText_ = nullptr;
    QPushButton* close_ = nullptr;
    QComboBox* sourceType_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* systemSource_ = nullptr;
    QComboBox* cardInput_ = nullptr;
    QLineEdit* margins_[4] = {}; // left, right, top, bottom
    QCheckBox* substitute_ = nullptr;
    QLineEdit* substitutePath_ = nullptr;
    QCheckBox* quarterSize_ = nullptr;
    QRect revealedFrom_;
    bool changed_ = false;
    int tag_ = 998;
    platform::PlString sourceKey_;
    bool drawsBackground_ = false;
    bool needsRefresh_ = false;
    bool formatMismatch_ = false;
    bool filling_ = false;
    std::function<void(PexaCameraSetupView&)> action_;
};
