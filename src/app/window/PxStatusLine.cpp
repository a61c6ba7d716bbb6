#include "app/window/PxStatusLine.h"

void PxStatusLine::set(const QString& text, const QColor& color) {
    if (text == text_ && color == color_) return;
    if (text != text_) link_ = {};
    text_ = text;
    color_ = color;
    ++changes_;
}

void PxStatusLine::showStatusText(const QString& text, std::optional<QColor> color, std::uint64_t nowMs,
                                  const Link& link) {
    isWarning_ = false;
    bool attributed = color.has_value();
    QColor shown = color.value_or(defaultColor());
    if (!attributed) {
        if (text.contains(QLatin1String("warning"), Qt::CaseInsensitive)) {
            shown = warningColor();
            isWarning_ = true;
            flash_ = 10;
            attributed = true;
        } else if (text.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            shown = errorColor();
            flash_ = 10;
            attributed = true;
        }
    } else if (text.startsWith(QLatin1String("Warning"))) {
        isWarning_ = true;
        flash_ = 10;
    } else if (text.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        flash_ = 10;
    }
    rightAligned_ = false;
    set(text, shown);
    const Link kept = !link.words.isEmpty() && !link.address.isEmpty() && text.contains(link.words) ? link : Link{};
    if (kept != link_) {
        link_ = kept;
        ++changes_;
    }
    if (text.isEmpty())
        until_ = nowMs - 1;
    else
        until_ = nowMs + (attributed ? 10000 : 5000);
}

void PxStatusLine::tick(std::uint64_t nowMs, float progress, const QString& progressText, const QString& toolTip,
                        std::optional<QColor> toolTipColor) {
    if (flash_ > 0) --flash_;
    const bool hasProgress = progress != 0;
    if (!progressKnown_ || hasProgress != showProgress_) {
        progressKnown_ = true;
        showProgress_ = hasProgress;
        rightAligned_ = hasProgress;
        if (hasProgress) set(progressText, defaultColor());
        ++changes_;
    }
    if (hasProgress) {
        // The bar and its text follow every step of the fetch.
        if (progress != progress_ || progressText != text_) {
            progress_ = progress;
            if (progressText != text_) set(progressText, defaultColor());
            ++changes_;
        }
        return;
    }
    bool refresh = false;
    if (until_ != 0 && nowMs > until_) {
        until_ = 0;
        set(QString(), defaultColor());
        refresh = true;
    }
    if (toolTipUntil_ > 1) refresh = true;
    if (flash_ != 0 && until_ != 0) set(text_, flash_ % 2 ? (isWarning_ ? warningColor() : errorColor()) : flashColor());
    if (!refresh) return;
    showToolTip(nowMs, true, toolTip, toolTipColor);
}

void PxStatusLine::toolTipChanged(std::uint64_t nowMs, const QString& toolTip, std::optional<QColor> toolTipColor) {
    showToolTip(nowMs, false, toolTip, toolTipColor);
}

void PxStatusLine::showToolTip(std::uint64_t nowMs, bool refresh, const QString& toolTip,
                               std::optional<QColor> toolTipColor) {
    if (showProgress_ || until_ != 0) return;
    if (!toolTip.isEmpty()) {
        toolTipUntil_ = 0;
        if (refresh && text_ == toolTip) return;
        rightAligned_ = false;
        set(toolTip, toolTipColor.value_or(PxStatusLine::toolTipColor()));
        return;
    }
    if (!refresh && toolTipUntil_ == 1) return;
    if (toolTipUntil_ == 0) {
        toolTipUntil_ = nowMs + 250;
    } else if (toolTipUntil_ > 1 && nowMs > toolTipUntil_) {
        toolTipUntil_ = 1;
        set(QString(), defaultColor());
    }
}
