#pragma once
// The state of the main window's status line: the message with its colour,
// expiry and flashing, the media library's progress and the tool tips that
// show while nothing else does. It is plain state driven by the display
// ticks and an injected clock, so the window only copies it into its fields.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

class PxStatusLine {
public:
    // Colours of the line (the default is the field's text colour).
    static QColor defaultColor() { return QColor(220, 220, 220); }
    static QColor warningColor() { return QColor(255, 255, 0); }
    static QColor errorColor() { return QColor(255, 0, 0); }
    static QColor flashColor() { return QColor(255, 128, 0); }
    static QColor toolTipColor() { return QColor(255, 255, 204); }

    // Words of the message that lead somewhere when clicked.
    struct Link {
        QString words;
        QString address;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // A message. `color` set: an attributed text in that colour (it stays
    // 10 s); unset: a plain text, coloured yellow or red and flashing when it
    // holds "warning" or "error" in any case (then also 10 s), else 5 s.
    // A link whose words the text holds stays with the text while it shows.
    void showStatusText(const QString& text, std::optional<QColor> color, std::uint64_t nowMs, const Link& link = {});

    // One display tick (`updateInfoBar:` with the controller). `progress`
    // is the media library's (0: none), `progressText` what it says, the
    // tool tip the main window's current one (empty: none).
    void tick(std::uint64_t nowMs, float progress, const QString& progressText, const QString& toolTip,
              std::optional<QColor> toolTipColor);
    // The main window's tool tip changed (`updateInfoBar:` with the window).
    void toolTipChanged(std::uint64_t nowMs, const QString& toolTip, std::optional<QColor> toolTipColor);

    const QString& text() const { return text_; }
    // The shown text's link (empty words: none).
    const Link& link() const { return link_; }
    const QColor& color() const { return color_; }
    bool rightAligned() const { return rightAligned_; }
    bool progressShown() const { return showProgress_; }
    float progress() const { return progress_; }
    bool isWarning() const { return isWarning_; }
    int flashCount() const { return flash_; }
    std::uint64_t messageUntil() const { return until_; }
    // Bumped on every change of what the field shows.
    std::uint64_t changeCount() const { return changes_; }

private:
    void set(const QString& text, const QColor& color);
    void showToolTip(std::uint64_t nowMs, bool refresh, const QString& toolTip, std::optional<QColor> toolTipColor);

    QString text_;
    Link link_;
    QColor color_ = defaultColor();
    bool rightAligned_ = false;
    std::uint64_t until_ = 0;
    int flash_ = 0;
    bool isWarning_ = false;
    std::uint64_t toolTipUntil_ = 0;
    bool showProgress_ = false;
    bool progressKnown_ = false;
    float progress_ = 0;
    std::uint64_t changes_ = 0;
};
