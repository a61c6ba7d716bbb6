#include "servers/prefs/PxRemoteControlList.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/runloop/Clock.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "servers/prefs/PexaCameraSetupView.h"
#include "servers/prefs/PxPrefEditorView.h"
#include "servers/prefs/PxPrefsLayout.h"
#include "runtime/PexaEths.h"
#include "servers/status/PxOStatusSockets.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/OverlayView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using namespace pxprefs;

namespace {

bool gComparingNow = false;
constexpr double kTopBar = 52; // the controls' line, then the lists' server names
constexpr double kHelpHeight = 34;

QColor Theme(platform::PlColorRef c, QColor fallback) {
    return c ? ui::ToQColor(c) : fallback;
}
DkTheme* T() {
    return DkTheme::defaultTheme();
}
QColor RowColour(size_t row) {
    DkTheme* t = T();
    return t ? Theme(t->alternatingRowColor(row % 2 == 1), QColor(40, 40, 40)) : QColor(40, 40, 40);
}
QColor TextColour() {
    return T() ? Theme(T()->textColor(), Qt::white) : Qt::white;
}
QColor Highlight() {
    return T() ? Theme(T()->cellHighlightColor(), QColor(60, 80, 120)) : QColor(60, 80, 120);
}
QColor BoxFill() {
    return T() ? Theme(T()->boxFillColor(), QColor(30, 30, 30)) : QColor(30, 30, 30);
}
QColor HeaderBorder() {
    return T() ? Theme(T()->tableHeaderCellBorderColor(), QColor(90, 90, 90)) : QColor(90, 90, 90);
}
const QColor kSearchBlue(0, 0, 0x77);
const QColor kTooltip(255, 255, 190);

PlString TextOf(const PlObject& o) {
    return o.isString() ? PlString::cast(o) : o.description();
}

QString Q(const PlString& s) {
    return QString::fromStdString(s.str());
}

// The height of the view an entry is edited in; 0 for an entry edited in
// its own row.
double EditorHeight(EditorKind kind) {
    switch (kind) {
    case EditorKind::kEffect: return 36;
    case EditorKind::kAlignment:
    case EditorKind::kStringList: return 96;
    case EditorKind::kCamera: return 230;
    default: return 0;
    }
}

// The server's name as the operator knows it: its user-defined name or its
// name, without the default prefix.
PlString ScreenNameForPexaWithName(PxO_Control_Status* s, const PlString& name) {
    PexaObject* p = s ? s->pexaObjectForName(name) : nullptr;
    const PlString user = p ? p->userDefinedName() : PlString();
    return screenNameForPexaName(user.length() != 0 ? user : name);
}

bool SameServerName(const PlString& a, const PlString& b) {
    if (a.isNil() || b.isNil()) return false;
    return screenNameForPexaName(a).isEqual(screenNameForPexaName(b));
}

// This computer's network ports for the troubleshooting texts.
std::vector<TroublePort> OwnPorts() {
    std::vector<TroublePort> ports;
    for (const PexaEthRef& eth : PexaEths::getEths()) {
        if (!eth || eth->entry()->mIPAddr == 0) continue;
        ports.push_back({eth->entry()->mIPAddr, eth->entry()->mSubnetMask, eth->uiName(), eth->entry()->bsdName});
    }
    return ports;
}

// The disclosure triangle, pointing down when open, right when closed.
void DrawDisclosure(QPainter& p, bool open, QPointF at) {
    QPolygonF triangle;
    if (open)
        triangle << QPointF(0, 2) << QPointF(8, 2) << QPointF(4, 8);
    else
        triangle << QPointF(2, 0) << QPointF(2, 8) << QPointF(8, 4);
    p.save();
    p.translate(at);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(100, 100, 100));
    p.drawPolygon(triangle);
    p.restore();
}

void DrawButton(QPainter& p, const QRectF& r, const QString& title, bool hover, bool pressed) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, pressed ? QColor(90, 90, 90) : hover ? QColor(75, 75, 75) : QColor(55, 55, 55));
    p.setPen(QColor(120, 120, 120));
    p.drawPath(path);
    p.setPen(TextColour());
    p.drawText(r, Qt::AlignCenter, title);
}

// The compare pop-up brings its server list up to date just before it opens.
class ComparePopUp final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> willPopUp;
    void showPopup() override {
        if (willPopUp) willPopUp();
        QComboBox::showPopup();
    }
};

} // namespace

// ---- The views ---------------------------------------------------------------------------

PxRemoteControlListView::PxRemoteControlListView(PxRemoteControlList* controller)
    : QWidget(nullptr), controller_(controller) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PxRemoteControlListView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    controller_->drawRect(p, event->rect());
}

void PxRemoteControlListView::mousePressEvent(QMouseEvent* event) {
    controller_->listMousePressed(event->position(), event->button());
}

void PxRemoteControlListView::mouseMoveEvent(QMouseEvent* event) {
    controller_->listMouseMoved(event->position());
}

void PxRemoteControlListView::leaveEvent(QEvent*) {
    controller_->listMouseMoved(QPointF(-1, -1));
}

PxCopyingControls::PxCopyingControls(PxRemoteControlList* delegate) : QWidget(nullptr), delegate_(delegate) {
    setMouseTracking(true);
}

void PxCopyingControls::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    delegate_->drawCopyingControls(p, event->rect());
}

void PxCopyingControls::mousePressEvent(QMouseEvent* event) {
    PxRemoteControlList* right = delegate_->rightServerComparison();
    if (!right || right->cannotCompareOrEdit() || event->button() != Qt::LeftButton) return;
    mouseDownPt_ = event->position();
    mouseDownKey_ = delegate_->prefAtLocation(mouseDownPt_);
    pressedButton_ = 0;
    if (mouseDownKey_.isNil() || !delegate_->canCopyLeftSideToRightSide(mouseDownKey_)) return;
    const double x = mouseDownPt_.x();
    if (x > copyToLeftRect.left() && x < copyToLeftRect.right()) pressedButton_ = 1;
    if (x > copyToRightRect.left() && x < copyToRightRect.right()) pressedButton_ = 2;
    QWidget::update();
}

void PxCopyingControls::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressedButton_;
    pressedButton_ = 0;
    const PlString key = delegate_->prefAtLocation(event->position());
    const double x = event->position().x();
    const bool inLeft = x > copyToLeftRect.left() && x < copyToLeftRect.right();
    const bool inRight = x > copyToRightRect.left() && x < copyToRightRect.right();
    if (pressed != 0 && !key.isNil() && key.isEqual(mouseDownKey_) && delegate_->canCopyLeftSideToRightSide(key)) {
        if (pressed == 1 && inLeft) delegate_->copyToLeftSide(key);
        if (pressed == 2 && inRight) delegate_->copyToRightSide(key);
    }
    mouseDownKey_ = nullptr;
    QWidget::update();
}

void PxCopyingControls::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    const bool left = x > copyToLeftRect.left() && x < copyToLeftRect.right();
    const bool right = x > copyToRightRect.left() && x < copyToRightRect.right();
    const PlString key = delegate_->prefAtLocation(event->position());
    if (left == hoverLeft_ && right == hoverRight_ && key.isEqual(hoverKey_)) return;
    hoverLeft_ = left;
    hoverRight_ = right;
    hoverKey_ = key;
    const bool copyable = !key.isNil() && delegate_->canCopyLeftSideToRightSide(key);
    delegate_->updateHelpTextForKey(key, copyable && left, copyable && right);
    QWidget::update();
}

void PxCopyingControls::leaveEvent(QEvent*) {
    hoverLeft_ = hoverRight_ = false;
    hoverKey_ = nullptr;
    delegate_->updateHelpTextForKey(nullptr, false, false);
    QWidget::update();
}

// ---- Making the editors ----------------------------------------------------------------

bool PxRemoteControlList::sIsComparingNow() {
    return gComparingNow;
}

PxRemoteControlList* PxRemoteControlList::create(PxO_Control_Status* status, QWidget* parent) {
    setupLayout();
    auto* left = new PxRemoteControlList(status, false, parent);
    auto* right = new PxRemoteControlList(status, true, left);
    left->right_ = right;
    right->left_ = left;
    right->hide();
    // The right list and the strip live in the left editor's scrolled area,
    // so the two lists' rows stay side by side.
    QWidget* rows = left->scroll_->widget();
    right->view_->setParent(rows);
    left->strip_ = new PxCopyingControls(left);
    left->strip_->setParent(rows);
    right->helpText_->setParent(left);
    right->header_->setParent(left);
    left->setFixtureName(nullptr);
    right->setFixtureName(nullptr);
    left->setupCompareMenu();
    left->stopComparing();
    left->resize();
    return left;
}

PxRemoteControlList::PxRemoteControlList(PxO_Control_Status* status, bool right, QWidget* parent)
    : QWidget(parent), status_(status), isRightSideComparison_(right) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BoxFill());
    pal.setColor(QPalette::WindowText, TextColour());
    setPalette(pal);

    header_ = new QWidget(this);
    nameField_ = new QLabel(header_);
    nameField_->setObjectName("nameField");
    nameField_->setPalette(pal);
    if (!right) {
        searchField_ = new QLineEdit(header_);
        searchField_->setPlaceholderText("Search");
        QObject::connect(searchField_, &QLineEdit::returnPressed, this, [this] { search(PlString(searchField_->text().toStdString())); });
        gear_ = new QToolButton(header_);
        gear_->setText(QString::fromUtf8("\u2699"));
        gear_->setAutoRaise(true);
        QObject::connect(gear_, &QToolButton::clicked, this, [this] {
            QMenu menu("Prefs Menu");
            QAction* regular = menu.addAction("Regular Font Size");
            QAction* small = menu.addAction("Small Font Size");
            regular->setCheckable(true);
            small->setCheckable(true);
            (sLayout().small ? small : regular)->setChecked(true);
            // The Remote window's commands, every one of them offered here.
            std::vector<std::pair<QAction*, int>> commands;
            if (!commands_.empty()) {
                menu.addSeparator();
                QMenu* send = menu.addMenu("Send Command");
                for (const auto& [title, tag] : commands_) {
                    if (tag == 0) {
                        send->addSeparator();
                        continue;
                    }
                    commands.emplace_back(send->addAction(QString::fromStdString(title)), tag);
                }
            }
            QAction* chosen = menu.exec(gear_->mapToGlobal(QPoint(0, gear_->height())));
            if (chosen == regular) menuAction(1);
            if (chosen == small) menuAction(2);
            for (const auto& [action, tag] : commands)
                if (chosen == action && sendCommand_) sendCommand_(tag);
        });
        auto* popup = new ComparePopUp(header_);
        popup->willPopUp = [this] { startupPxO_Control_Status(); };
        comparePopup_ = popup;
        QObject::connect(comparePopup_, &QComboBox::activated, this, [this](int i) { comparePopUpChosen(i); });
        compareButton_ = new QPushButton("Compare", header_);
        compareButton_->setCheckable(true);
        QObject::connect(compareButton_, &QPushButton::clicked, this, [this](bool on) { compareButtonClicked(on); });
    }

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(true);
    QPalette rp = rows->palette();
    rp.setColor(QPalette::Window, T() ? Theme(T()->emptyTableColor(), QColor(25, 25, 25)) : QColor(25, 25, 25));
    rows->setPalette(rp);
    scroll_->setWidget(rows);
    scroll_->setWidgetResizable(false);
    view_ = new PxRemoteControlListView(this);
    view_->setParent(rows);
    if (right) scroll_->hide();

    helpText_ = new QLabel(this);
    helpText_->setWordWrap(true);
    QPalette hp = helpText_->palette();
    hp.setColor(QPalette::WindowText, kTooltip);
    helpText_->setPalette(hp);

    checkbox_ = new QCheckBox(view_);
    checkbox_->hide();
    QObject::connect(checkbox_, &QCheckBox::clicked, this, [this](bool on) {
        if (!loadingControl_) setNewPrefValue(PlString(on ? "1" : "0"), selectedPrefName_);
    });
    textField_ = new QLineEdit(view_);
    textField_->setAlignment(Qt::AlignRight);
    textField_->hide();
    QObject::connect(textField_, &QLineEdit::editingFinished, this, [this] { commitInlineText(); });
    listSelector_ = new QComboBox(view_);
    listSelector_->hide();
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "kPexaPref_IncrNotification", PlObject(),
        [this](const platform::PlNotification& n) { pref_IncrNotification(n.userInfo().intForKey("type")); });
    QObject::connect(listSelector_, &QComboBox::activated, this, [this](int index) {
        const PlDictionary entry = entryForKey(dictionary_, selectedPrefName_);
        if (entry.isNil() || index < 0) return;
        const PopupChoices choices = loadPopupValues(entry);
        if (static_cast<size_t>(index) >= choices.items.size()) return;
        setNewPrefValue(popupChoiceValue(entry, choices.items[static_cast<size_t>(index)]), selectedPrefName_);
    });
}

PxRemoteControlList::~PxRemoteControlList() {
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    if (!isRightSideComparison_ && gComparingNow) gComparingNow = false;
}

PxO_Control_Status* PxRemoteControlList::status() const {
    return status_ ? status_ : PxO_Control_Status::current();
}

PexaObject* PxRemoteControlList::shownServer() const {
    PxO_Control_Status* s = status();
    if (!s || fixtureName_.isNil() || fixtureName_.length() == 0) return nullptr;
    return s->pexaObjectForName(fixtureName_);
}

void PxRemoteControlList::post(const PlDictionary& request) {
    request.setObject(fixtureName_.isNil() ? PlString("") : fixtureName_, "fixtureName");
    platform::PlNotificationCenter::defaultCenter().postNotificationName("PexaRemoteNotification", PlObject(), request);
}

// ---- Layout -----------------------------------------------------------------------------

void PxRemoteControlList::resize() {
    const PxPrefsLayoutTable& t = sLayout();
    const bool comparing = gComparingNow && right_;
    const double listWidth = comparing ? t.listScrollWidthComparing : t.listScrollWidthAlone;
    header_->setGeometry(0, 0, static_cast<int>(comparing ? t.listScrollWidthComparing : 701), static_cast<int>(kTopBar));
    nameField_->setGeometry(6, 6, 150, 18);
    if (!isRightSideComparison_) nameField_->setGeometry(26, 30, static_cast<int>(t.listViewWidth) - 30, 18);
    if (searchField_) {
        searchField_->setGeometry(162, 4, 120, 22);
        gear_->setGeometry(288, 4, 24, 22);
        double buttonX = t.compareButtonX;
        double popupX = t.comparePopupX;
        if (gear_->geometry().right() + 1 > buttonX) {
            buttonX = gear_->geometry().right() + 1;
            popupX = std::max(popupX, buttonX + 80 + 8);
        }
        compareButton_->setGeometry(static_cast<int>(buttonX), 4, 80, 22);
        // Wide enough for its first item in the font it is drawn with (the
        // pop-up's frame and arrow take about 36 px), within the strip.
        const int wanted = std::max(170, comparePopup_->fontMetrics().horizontalAdvance(QStringLiteral("Compare to Other Pexa...")) + 36);
        // Where its first item would be cut at its place, it moves left, up
        // to the compare button, or to the button's place while it is hidden.
        const double leftmost = compareButton_->isHidden() ? buttonX : buttonX + 80 + 8;
        if (popupX + wanted + 4 > header_->width()) popupX = std::max(leftmost, double(header_->width() - wanted - 4));
        const int room = std::max(170, header_->width() - static_cast<int>(popupX) - 4);
        comparePopup_->setGeometry(static_cast<int>(popupX), 4, std::min(wanted, room), 22);
    }
    if (isRightSideComparison_) return;
    scroll_->setGeometry(0, static_cast<int>(kTopBar), static_cast<int>(listWidth),
                         std::max(100, height() - static_cast<int>(kTopBar + kHelpHeight)));
    helpText_->setGeometry(4, height() - static_cast<int>(kHelpHeight), static_cast<int>(t.listViewWidth), static_cast<int>(kHelpHeight));
    if (right_) {
        right_->header_->setGeometry(static_cast<int>(t.rightSideOffset), 28, static_cast<int>(t.listViewWidth), 22);
        right_->nameField_->setGeometry(26, 2, static_cast<int>(t.listViewWidth) - 30, 18);
        right_->helpText_->setGeometry(static_cast<int>(t.rightSideOffset), height() - static_cast<int>(kHelpHeight),
                                       static_cast<int>(t.listViewWidth), static_cast<int>(kHelpHeight));
        right_->header_->setVisible(comparing);
        right_->helpText_->setVisible(comparing);
        right_->view_->setVisible(comparing);
        strip_->setVisible(comparing);
        strip_->copyToLeftRect = copyToLeftRect(t);
        strip_->copyToRightRect = copyToRightRect(t);
    }
    setMinimumSize(pxprefs::minimumSize(t, comparing).toSize());
    recalculateHeight();
    if (right_) right_->recalculateHeight();
}

void PxRemoteControlList::recalculateHeight() {
    const PxPrefsLayoutTable& t = sLayout();
    double y = 0;
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlDictionary entry = entryForKey(dictionary_, TextOf(k));
        double h = t.rowHeight;
        if (!entry.isNil()) h = std::max(h, EditorHeight(editorFor(entry)));
        if (!entry.isNil()) {
            entry.setObject(PlNumber::numberWithInt(static_cast<int>(h)), "_height");
            entry.setObject(PlNumber::numberWithInt(static_cast<int>(y)), "_yorigin");
        }
        y += h;
    }
    if (isRightSideComparison_) {
        placeEditorViews();
        view_->setGeometry(static_cast<int>(t.rightSideOffset), 0, static_cast<int>(t.listViewWidth),
                           std::max(1, static_cast<int>(y)));
        if (left_) left_->recalculateHeight();
        return;
    }
    double h = y;
    if (right_ && gComparingNow) h = std::max(h, static_cast<double>(right_->view_->height()));
    h = std::max({h, static_cast<double>(scroll_->viewport()->height()), 1.0});
    QWidget* rows = scroll_->widget();
    const double width = gComparingNow && right_ ? t.rightSideOffset + t.listViewWidth : t.listViewWidth;
    rows->setGeometry(0, 0, static_cast<int>(width), static_cast<int>(h));
    view_->setGeometry(0, 0, static_cast<int>(t.listViewWidth), static_cast<int>(h));
    if (right_) {
        right_->view_->setGeometry(static_cast<int>(t.rightSideOffset), 0, static_cast<int>(t.listViewWidth),
                                   static_cast<int>(h));
        strip_->setGeometry(static_cast<int>(t.listViewWidth), 0, static_cast<int>(t.copyingStripWidth),
                            static_cast<int>(h));
    }
    placeEditorViews();
    if (!scrollItemToVisible_.isNil() && scrollItemToVisible_.isEqual(selectedPrefName_)) {
        const QRectF r = rowRect(selectedPrefName_);
        scroll_->ensureVisible(static_cast<int>(r.center().x()), static_cast<int>(r.center().y()), 0,
                               static_cast<int>(r.height()));
        scrollItemToVisible_ = nullptr;
    }
    setNeedsDisplayAll();
}

void PxRemoteControlList::placeEditorViews() {
    if (selectedPrefName_.isNil()) return;
    const PlDictionary entry = entryForKey(dictionary_, selectedPrefName_);
    if (entry.isNil()) return;
    const double height = EditorHeight(editorFor(entry));
    if (editorView_) editorView_->setGeometry(editorFrame(selectedPrefName_, entry, height));
    if (cameraView_ && cameraView_->isVisible()) cameraView_->setGeometry(editorFrame(selectedPrefName_, entry, height));
}

void PxRemoteControlList::setNeedsDisplayAll() {
    if (isRightSideComparison_ && left_) {
        left_->setNeedsDisplayAll();
        return;
    }
    view_->update();
    if (right_) right_->view_->update();
    if (strip_) strip_->update();
}

void PxRemoteControlList::menuAction(int tag) {
    useLayout(tag == 2);
    platform::PlUserDefaults::standardUserDefaults()->setBool(tag == 2, kPrefsUseSmallFont);
    hideInlineControls();
    resize();
}

PlString PxRemoteControlList::prefAtLocation(QPointF point) const {
    double y = 0;
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlDictionary entry = entryForKey(dictionary_, TextOf(k));
        y += entry.isNil() ? sLayout().rowHeight : entry.doubleForKey("_height");
        if (y > point.y()) return TextOf(k);
    }
    return nullptr;
}

QRectF PxRemoteControlList::rowRect(const PlString& key) const {
    double y = 0;
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlDictionary entry = entryForKey(dictionary_, TextOf(k));
        const double h = entry.isNil() ? sLayout().rowHeight : entry.doubleForKey("_height");
        if (TextOf(k).isEqual(key)) return {0, y, sLayout().listViewWidth, h};
        y += h;
    }
    return {};
}

// ---- Drawing ----------------------------------------------------------------------------

QRectF PxRemoteControlList::visibleListRect() const {
    const PxRemoteControlList* host = isRightSideComparison_ && left_ ? left_ : this;
    const QWidget* port = host->scroll_->viewport();
    const double top = host->scroll_->verticalScrollBar()->value();
    return {0, top, static_cast<double>(view_->width()), static_cast<double>(port->height())};
}

void PxRemoteControlList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isRightSideComparison_) resize();
}

void PxRemoteControlList::drawRect(QPainter& p, const QRectF& dirty) {
    const PxPrefsLayoutTable& t = sLayout();
    const QRectF visible = visibleListRect();
    if (!dictionary_.isNil()) {
        double top = 0;
        size_t row = 0;
        for (const PlObject& k : sortedKeys(dictionary_)) {
            const PlString key = TextOf(k);
            top += drawControl(p, visible, entryForKey(dictionary_, key), key, row++, top);
        }
        if (top < view_->height()) p.fillRect(QRectF(0, top, view_->width(), view_->height() - top), BoxFill());
        p.setPen(HeaderBorder());
        p.drawLine(QPointF(21.5, visible.top()), QPointF(21.5, visible.bottom()));
        if (!cannotCompareOrEdit_) return;
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor dim = BoxFill();
        dim.setAlphaF(0.5);
        p.fillRect(dirty, dim);
        p.restore();
    } else {
        p.fillRect(dirty, BoxFill());
    }
    if (serverStatus_.empty()) return;
    QFont f = p.font();
    f.setPointSizeF(t.small ? 10 : 13);
    p.setFont(f);
    const QString text = QString::fromStdString(serverStatus_);
    const QRectF bounds = p.fontMetrics().boundingRect(visible.toRect(), Qt::AlignCenter, text);
    const QRectF box = bounds.adjusted(-20, -20, 20, 20);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, QColor(0, 0, 0, 204));
    p.setPen(Qt::yellow);
    p.drawText(bounds, Qt::AlignCenter, text);
}

double PxRemoteControlList::drawControl(QPainter& p, const QRectF& visible, const PlDictionary& entry,
                                        const PlString& key, size_t row, double top) {
    const PxPrefsLayoutTable& t = sLayout();
    const PxPrefsRowGeometry g = rowGeometry(t);
    const double height = entry.isNil() ? t.rowHeight : std::max(t.rowHeight, entry.doubleForKey("_height"));
    const QRectF r(0, top, t.listViewWidth, height);
    const bool shown = r.intersects(visible);
    if (!entry.isNil()) entry.setObject(PlString(shown ? "1" : "0"), "visible");
    if (!shown) return height;
    const bool match = searchMatchRows_.count(row) != 0;
    QFont font = p.font();
    if (entry.isNil()) {
        p.fillRect(r, RowColour(row));
        font.setPointSizeF(13 + 2);
        font.setBold(true);
        p.setFont(font);
        const QRectF nameRect(g.name.left() - (t.small ? 2 : 0), top + g.name.top() - 3, t.nameColumnWidth, t.rowHeight);
        QString title = Q(key);
        if (match) {
            p.fillRect(QRectF(nameRect.topLeft(), QSizeF(p.fontMetrics().horizontalAdvance(title), nameRect.height() - 4)), kSearchBlue);
        }
        // A group's title is read, not a disabled control: the theme's
        // disabled grey melts into the row (under 2:1).
        p.setPen(ui::ToQColor(PexaHelmarColorCategory::dimTextColor()));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop, title);
        return height;
    }
    const bool selected = key.isEqual(selectedPrefName_);
    p.fillRect(r, selected ? Highlight() : RowColour(row));
    font.setBold(false);
    font.setPointSizeF(t.small ? 9 : 11);
    p.setFont(font);
    QString name = Q(displayAlias(entry));
    if (name.isEmpty()) name = Q(key);
    const bool nameMatch = match && name.contains(Q(searchText_), Qt::CaseInsensitive);
    if (match && !nameMatch) name += " (match!)";
    const double nameRight = std::max(t.nameColumnWidth - 110 * sWidthFactor() - 4, 26.0 + p.fontMetrics().horizontalAdvance(name));
    const QRectF nameRect(g.name.left(), top + g.name.top(), nameRight - g.name.left(), g.name.height());
    if (match) {
        const int at = nameMatch ? static_cast<int>(name.indexOf(Q(searchText_), 0, Qt::CaseInsensitive)) : static_cast<int>(name.indexOf("(match!)"));
        const int len = nameMatch ? static_cast<int>(searchText_.length()) : 8;
        const double x0 = nameRect.right() - p.fontMetrics().horizontalAdvance(name) + p.fontMetrics().horizontalAdvance(name.left(at));
        p.fillRect(QRectF(x0, nameRect.top(), p.fontMetrics().horizontalAdvance(name.mid(at, len)), nameRect.height()), kSearchBlue);
    }
    p.setPen(TextColour());
    p.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter, name);
    double nameEnd = nameRect.right();
    if (height > t.rowHeight) {
        DrawDisclosure(p, selected, QPointF(nameEnd + 4, top + (t.small ? 2 : 6)));
        nameEnd += 4 + 8;
    }

    if (!entry.containsKey("_value")) return height;
    if (canReset(entry, !cannotCompareOrEdit_)) {
        const QRectF reset = g.reset.translated(0, top);
        DrawButton(p, reset, QString(QChar(0x2022)), key.isEqual(mouseHoverKey_), key.isEqual(resetMouseDownKey_));
    }
    if (selected && (checkbox_->isVisible() || textField_->isVisible() || listSelector_->isVisible() ||
                     (editorView_ && editorView_->isVisible()) || (cameraView_ && cameraView_->isVisible())))
        return height;
    const PrefType type = drawnTypeOf(entry);
    const bool sound = isHeldValueSound(entry);
    if (isPopupEntry(entry) && sound) {
        const PopupChoices c = loadPopupValues(entry);
        const double w = static_cast<int>(110 * sWidthFactor());
        const QRectF pr(t.listViewWidth - w - 1, top + (t.small ? 0 : 2), w, t.rowHeight - 4);
        DrawButton(p, pr, c.selected >= 0 ? QString::fromStdString(c.items[static_cast<size_t>(c.selected)].title) : QString(), false, false);
        if (c.titleYellow) {
            p.setPen(Qt::yellow);
            p.drawText(pr, Qt::AlignCenter, QString::fromStdString(c.items[static_cast<size_t>(c.selected)].title));
        }
        return height;
    }
    if (type == PrefType::kBool && sound) {
        const QRectF box = g.checkbox.translated(0, top).adjusted(2, 3, -2, -5);
        p.setPen(QColor(150, 150, 150));
        p.setBrush(QColor(20, 20, 20));
        p.drawRoundedRect(box, 2, 2);
        if (entry.objectForKey("_value").boolValue()) {
            p.setPen(QPen(TextColour(), 2));
            p.drawLine(box.topLeft() + QPointF(2, box.height() / 2), box.center() + QPointF(-1, box.height() / 2 - 2));
            p.drawLine(box.center() + QPointF(-1, box.height() / 2 - 2), box.topRight() + QPointF(-2, 2));
        }
        p.setBrush(Qt::NoBrush);
        return height;
    }
    const double w = inlineWidth(entry) * sWidthFactor();
    QRectF cell(t.listViewWidth - 3 - w, top + g.valueArea.top(), w, g.valueArea.height());
    const QString text = Q(displayText(entry));
    // A long text in a tall row goes one row lower, as wide as it needs,
    // rather than being cut short under the name.
    if (text.length() > 20 && height > t.rowHeight) {
        const double textWidth = p.fontMetrics().horizontalAdvance(text);
        const double wide = std::min(textWidth + 8, cell.right());
        if (textWidth > cell.width() - 10 || cell.right() - wide < nameEnd)
            cell = QRectF(cell.right() - wide, cell.top() + t.rowHeight, wide, cell.height());
    }
    // A value that cannot be shown says so in words, which a cell sized for
    // a number cut down to its last letters: the words take the room they
    // need to the left, up to the name.
    if (!sound) {
        const double wanted = p.fontMetrics().horizontalAdvance(text) + 8;
        if (wanted > cell.width()) cell.setLeft(std::max(nameEnd + 4, cell.right() - wanted));
    }
    if (entry.containsKey("_editor") == false || type != PrefType::kStr) p.fillRect(cell, Qt::black);
    p.setPen(sound ? TextColour() : QColor(255, 90, 90));
    p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text, Qt::ElideLeft, static_cast<int>(cell.width() - 4)));
    return height;
}

void PxRemoteControlList::drawCopyingControls(QPainter& p, const QRectF& dirty) {
    p.fillRect(dirty, BoxFill());
    if (dictionary_.isNil() || !right_ || right_->dictionary_.isNil()) return;
    const PxPrefsLayoutTable& t = sLayout();
    double top = 0;
    size_t row = 0;
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlString key = TextOf(k);
        const PlDictionary entry = entryForKey(dictionary_, key);
        const double h = entry.isNil() ? t.rowHeight : entry.doubleForKey("_height");
        const QRectF r(0, top, strip_->width(), h);
        if (r.intersects(dirty)) {
            QColor c = RowColour(row);
            c = QColor::fromRgbF(c.redF() * 0.7f, c.greenF() * 0.7f, c.blueF() * 0.7f);
            p.fillRect(r, c);
            if (canCopyLeftSideToRightSide(key)) {
                const bool down = strip_->pressedButton_ != 0 && key.isEqual(strip_->mouseDownKey_);
                DrawButton(p, strip_->copyToLeftRect.translated(0, top), QString(QChar(0x2190)) + "apply",
                           strip_->hoverLeft_ && key.isEqual(strip_->hoverKey_), down && strip_->pressedButton_ == 1);
                DrawButton(p, strip_->copyToRightRect.translated(0, top), "apply" + QString(QChar(0x2192)),
                           strip_->hoverRight_ && key.isEqual(strip_->hoverKey_), down && strip_->pressedButton_ == 2);
            }
        }
        top += h;
        ++row;
    }
}

void PxRemoteControlList::setServerStatus(const std::string& text) {
    if (text == serverStatus_) return;
    serverStatus_ = text;
    setNeedsDisplayAll();
}

// ---- Feeding ----------------------------------------------------------------------------

void PxRemoteControlList::setDictionary(const PlDictionary& dictionary) {
    const bool changed = !dictionary.isIdenticalTo(dictionary_);
    dictionary_ = dictionary;
    orderDictionary(dictionary_);
    hideInlineControls();
    recalculateHeight();
    if (changed && !selectedPrefName_.isNil()) {
        selectPref(selectedPrefName_, false);
        scrollItemToVisible_ = nullptr;
    }
    recalculateHeight();
}

void PxRemoteControlList::setFixtureName(const PlString& name) {
    fixtureName_ = name;
    const QString shown = name.isNil() || name.length() == 0 ? QString() : Q(name);
    nameField_->setText(shown);
    if (!isRightSideComparison_) {
        if (gComparingNow && right_ &&
            (name.isNil() || name.length() == 0 || name.isEqual(right_->fixtureName_)))
            stopComparing();
        setWindowTitle(shown.isEmpty() ? QString("- No Pexa Selected -") : shown);
        if (comparePopup_) setupCompareMenu();
    }
}

void PxRemoteControlList::updateFromServers() {
    PxO_Control_Status* s = status();
    bool serversChanged = false;
    if (s && (s->changes() & (kPexaChangedAddress | kPexaChangedStatus | kPexaChangedInterfaces | kPexaChangedNames))) {
        serversChanged = true;
        toServerListDataSource_ = PlArray::mutableArrayWithArray(s->currentNames());
        for (const PlObject& n : toServerListDataSource_)
            if (PexaObject* p = s->pexaObjectForName(TextOf(n))) p->setActive(true);
        setupCompareMenu();
        // The server compared with before comes back, unless it is the one
        // this list now shows: a server is never compared with itself.
        if (!gComparingNow && !lastComparedServer_.isNil() && comparePopup_->currentIndex() <= 0 &&
            !SameServerName(lastComparedServer_, fixtureName_))
            startComparing(lastComparedServer_);
    }
    vMajor_ = vMinor_ = 0;
    cannotCompareOrEdit_ = true;
    const bool haveName = !fixtureName_.isNil() && fixtureName_.length() != 0;
    PexaObject* pexa = shownServer();
    if (haveName && !pexa) OvPrintf("yo no pexa\n");
    if (pexa) {
        pexa->getVMajor(&vMajor_, &vMinor_);
        if ((pexa->changes() & kPexaChangedPrefs) || !dictionary_.objectForKey(kSortedKeys).isArray()) {
            if (!pexa->prefsDict().isNil() && pexa->prefsDict().count() != 0) setDictionary(pexa->prefsDict());
            pexa->clearChanges(kPexaChangedPrefs);
        }
    }
    const bool haveDictionary = !dictionary_.isNil() && dictionary_.count() != 0;
    std::string message = serverStatusMessage(haveName, pexa && pexa->address() != 0, vMajor_, vMinor_, haveDictionary);
    if (!message.empty() && pexa && pexa->address() != 0)
        if (const auto why = troubleShootStrForPexa(pexa, false)) message += "\n" + *why;
    cannotCompareOrEdit_ = !message.empty();
    if (cannotCompareOrEdit_) hideInlineControls();
    setServerStatus(message);
    // The editor view edits the value it was given: when the server's answer
    // has put another in its place, the view shows that one.
    if (!cannotCompareOrEdit_ && editorView_ && !selectedPrefName_.isNil()) {
        const PlDictionary entry = entryForKey(dictionary_, selectedPrefName_);
        if (!entry.isNil() && entry.objectForKey("_value").get() != editedValues_.get())
            selectPref(selectedPrefName_, false);
    }
    if (gComparingNow && right_) {
        updateRightServerComparison(s ? s->pexaObjectForName(right_->fixtureName_) : nullptr, serversChanged);
    } else if (right_) {
        right_->setServerStatus({});
    }
    updateValues();
    if (right_) right_->updateValues();
}

void PxRemoteControlList::updateValues() {
    int asked = 0;
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlString key = TextOf(k);
        const PlDictionary entry = entryForKey(dictionary_, key);
        if (entry.isNil() || entry.stringForKey("visible").str() != "1") continue;
        if (entry.containsKey("_value") && !entry.containsKey("_needs_refresh")) continue;
        entry.removeObjectForKey("_needs_refresh");
        refreshPref(key);
        if (++asked == 7) break;
    }
}

void PxRemoteControlList::refreshPref(const PlString& key) {
    if (dictionary_.isNil() || key.isNil()) return;
    post(PlDictionary::mutableDictionaryWith({{"type", PlNumber::numberWithInt(1)}, {"prefName", key}}));
}

void PxRemoteControlList::pref_IncrNotification(int type) {
    for (const PlObject& k : sortedKeys(dictionary_)) {
        const PlString key = TextOf(k);
        const PlDictionary entry = entryForKey(dictionary_, key);
        if (entry.isNil() || !prefIncrMatches(entry, type)) continue;
        const bool selected = key.isEqual(selectedPrefName_);
        if (selected || entry.stringForKey("visible").str() == "1") {
            refreshPref(key);
            if (selected) selectPref(key, false);
        } else {
            entry.setObject(PlString("1"), "_needs_refresh");
        }
    }
}

// ---- Selection and editing --------------------------------------------------------------

void PxRemoteControlList::hideInlineControls() {
    loadingControl_ = true;
    checkbox_->hide();
    textField_->hide();
    listSelector_->hide();
    loadingControl_ = false;
}

void PxRemoteControlList::selectPref(const PlString& key, bool allowScroll) {
    if (cannotCompareOrEdit_) {
        selectedPrefName_ = nullptr;
        selectedPrefDict_ = nullptr;
        hideInlineControls();
        return;
    }
    const PlDictionary entry = entryForKey(dictionary_, key);
    if (entry.isNil()) return;
    // The live-input editor goes; when another entry takes its place the
    // server is asked again for what it edited (the same entry selected again
    // as a new dictionary arrives asks for nothing, or each answer would ask
    // once more).
    if (cameraView_ && cameraView_->isVisible()) {
        cameraView_->hide();
        if (!cameraKey_.isNil() && cameraKey_.str() != key.str()) refreshPref(cameraKey_);
    }
    if (editorView_) {
        editorView_->hide();
        editorView_->deleteLater();
        editorView_ = nullptr;
    }
    hideInlineControls();
    selectedPrefName_ = PlString(key.str());
    selectedPrefDict_ = entry;
    if (allowScroll) scrollItemToVisible_ = selectedPrefName_;
    const EditorKind kind = editorFor(entry);
    if (kind == EditorKind::kEffect || kind == EditorKind::kAlignment || kind == EditorKind::kStringList) {
        const PlString editedKey = selectedPrefName_;
        PxPrefEditorView::Hooks hooks;
        hooks.send = [this, editedKey](const PlObject& value) { setNewPrefValue(value, editedKey); };
        hooks.remoteCommand = [this](int group, int index) {
            post(PlDictionary::mutableDictionaryWith({{"type", PlNumber::numberWithInt(6)},
                                                      {"group", PlNumber::numberWithInt(group)},
                                                      {"index", PlNumber::numberWithInt(index)}}));
        };
        editorView_ = new PxPrefEditorView(kind, std::move(hooks), view_);
        editorView_->setEntry(entry);
        editedValues_ = entry.objectForKey("_value");
        editorView_->setGeometry(editorFrame(key, entry, EditorHeight(kind)));
        editorView_->show();
        editorView_->raise();
    }
    if (kind == EditorKind::kCamera) {
        if (!cameraView_) {
            cameraView_ = new PexaCameraSetupView(view_);
            cameraView_->setDrawsBackground(true);
            cameraView_->setAutoFillBackground(true);
            cameraView_->setAction([this](PexaCameraSetupView& v) {
                if (cameraKey_.isNil()) return;
                setNewPrefValue(PlObject(v.dictionary()), cameraKey_);
                if (v.needsRefresh()) {
                    refreshPref(cameraKey_);
                    v.setNeedsRefresh(false);
                }
            });
        }
        cameraKey_ = selectedPrefName_;
        cameraView_->setTitle(Q(entry.stringForKey("_alias").isNil() ? key : entry.stringForKey("_alias")));
        cameraView_->setDictionary(entry.dictionaryForKey("_value"));
        cameraView_->setGeometry(editorFrame(key, entry, EditorHeight(kind)));
        cameraView_->show();
        cameraView_->raise();
    }
    recalculateHeight();
}

QRect PxRemoteControlList::editorFrame(const PlString& key, const PlDictionary& entry, double height) const {
    // Its own row, as tall as the view, right of the name and its triangle
    // (3 points down in the regular layout, staying inside the row).
    const PxPrefsLayoutTable& t = sLayout();
    const QRectF row = rowRect(key);
    const QFontMetricsF metrics(view_->font());
    QString name = Q(displayAlias(entry));
    if (name.isEmpty()) name = Q(key);
    const double nameEnd =
        std::max(t.nameColumnWidth - 110 * sWidthFactor() - 4, 26.0 + metrics.horizontalAdvance(name)) + 4 + 8 + 4;
    const double width = std::max(t.listViewWidth * 0.6, t.listViewWidth - nameEnd);
    const double dy = t.small ? 0 : 3;
    return QRectF(t.listViewWidth - width, row.top() + dy, width, std::max(1.0, height - dy)).toRect();
}

void PxRemoteControlList::showInlineControl(const PlString& key, const PlDictionary& entry) {
    const PxPrefsLayoutTable& t = sLayout();
    const PxPrefsRowGeometry g = rowGeometry(t);
    const QRectF row = rowRect(key);
    if (!isHeldValueSound(entry)) return; // an unsound value is shown, never edited in place
    loadingControl_ = true;
    if (isPopupEntry(entry)) {
        const PopupChoices c = loadPopupValues(entry);
        listSelector_->clear();
        for (const PopupItem& item : c.items) listSelector_->addItem(QString::fromStdString(item.title));
        listSelector_->setCurrentIndex(c.selected);
        const double w = static_cast<int>(110 * sWidthFactor());
        listSelector_->setGeometry(static_cast<int>(t.listViewWidth - w - 1), static_cast<int>(row.top() + (t.small ? 0 : 1)),
                                   static_cast<int>(w), static_cast<int>(t.rowHeight - 2));
        listSelector_->show();
    } else if (drawnTypeOf(entry) == PrefType::kBool) {
        checkbox_->setChecked(entry.objectForKey("_value").boolValue());
        checkbox_->setGeometry(g.checkbox.translated(0, row.top()).toRect());
        checkbox_->show();
    } else if (editorFor(entry) == EditorKind::kNone &&
               (drawnTypeOf(entry) == PrefType::kInt || drawnTypeOf(entry) == PrefType::kFloat ||
                drawnTypeOf(entry) == PrefType::kStr)) {
        const double w = inlineWidth(entry) * sWidthFactor();
        textField_->setText(Q(displayText(entry)));
        textField_->setGeometry(static_cast<int>(t.listViewWidth - 3 - w), static_cast<int>(row.top() + g.valueArea.top() - 2),
                                static_cast<int>(w), static_cast<int>(g.valueArea.height() + 4));
        textField_->show();
        textField_->setFocus();
        textField_->selectAll();
    }
    loadingControl_ = false;
    view_->update();
}

void PxRemoteControlList::commitInlineText() {
    if (loadingControl_ || !textField_->isVisible() || selectedPrefName_.isNil()) return;
    const PlDictionary entry = entryForKey(dictionary_, selectedPrefName_);
    const PlString text(textField_->text().toStdString());
    if (entry.isNil() || text.isEqual(displayText(entry))) return;
    setNewPrefValue(text, selectedPrefName_);
}

void PxRemoteControlList::setNewPrefValue(const PlObject& value, const PlString& key) {
    if (value.isNil() || key.isNil()) return;
    const PlDictionary entry = entryForKey(dictionary_, key);
    if (entry.isNil()) return;
    lastRefusal_.clear();
    if (const auto message = rangeMessage(value, entry)) {
        showRangeMessage(*message, key);
        return;
    }
    // A value that is not of the preference's type never goes to a server:
    // neither the operator's nor one a server sent (copied or reset).
    if (!isValueSoundForType(value, entry)) {
        showRangeMessage(PlString::stringWithFormat("New value '%@' is not valid for '%@'.", TextOf(value), key).str(), key);
        OvLogNoFlood(kOvLogWarning, "[Preferences] value '%s' for '%s' refused: not of type %s",
                     TextOf(value).UTF8String(), key.UTF8String(), entry.stringForKey("_type").UTF8String());
        return;
    }
    PlObject stored = value;
    const PrefType t = typeOf(entry);
    if ((t == PrefType::kSArray || t == PrefType::kDict) && value.isString())
        stored = PlString::cast(value).propertyList().deepMutableCopy();
    else if (t == PrefType::kSArray || t == PrefType::kDict)
        stored = value.deepMutableCopy();
    entry.setObject(stored, "_value");
    post(PlDictionary::mutableDictionaryWith(
        {{"type", PlNumber::numberWithInt(2)}, {"prefName", key}, {"prefValue", TextOf(stored)}}));
    setNeedsDisplayAll();
}

void PxRemoteControlList::showRangeMessage(const std::string& message, const PlString& key) {
    lastRefusal_ = message;
    textField_->hide();
    QWidget* anchor = textField_;
    const QRectF row = rowRect(key);
    auto* marker = new QWidget(view_);
    marker->setGeometry(static_cast<int>(sLayout().listViewWidth - 100), static_cast<int>(row.top()), 100,
                        static_cast<int>(std::max(1.0, row.height())));
    anchor = marker;
    if (OverlayView* panel = OverlayView::addOverlayViewWithTitle(QString::fromStdString(message), anchor))
        panel->addOkButton();
    marker->deleteLater();
    if (!selectedPrefName_.isNil()) selectPref(selectedPrefName_, false);
    setNeedsDisplayAll();
}

void PxRemoteControlList::resetToDefault() {
    const PlString key = resetMouseDownKey_;
    resetMouseDownKey_ = nullptr;
    const PlDictionary entry = entryForKey(dictionary_, key);
    if (entry.isNil() || !entry.containsKey("_value")) return;
    const PlObject dflt = entry.objectForKey("_dflt");
    if (!isValueValid(dflt, entry)) {
        VLog::LogFmt(2, "[Preferences] invalid property list default value '%s' for '%s'", dflt.description().UTF8String(),
                     key.UTF8String());
        return;
    }
    if (!isValueEqual(dflt, entry)) setNewPrefValue(dflt, key);
}

void PxRemoteControlList::listMousePressed(QPointF point, Qt::MouseButton button) {
    if (cannotCompareOrEdit_ || button != Qt::LeftButton) return;
    scrollItemToVisible_ = nullptr;
    resetMouseDownKey_ = nullptr;
    const PlString key = prefAtLocation(point);
    const PxPrefsRowGeometry g = rowGeometry(sLayout());
    if (point.x() >= g.reset.left() && point.x() <= g.reset.right()) {
        const PlDictionary entry = entryForKey(dictionary_, key);
        if (!entry.isNil() && entry.containsKey("_dflt") && !isValueValid(entry.objectForKey("_dflt"), entry)) {
            VLog::LogFmt(2, "[Preferences] invalid property list default value '%s' for '%s'",
                         entry.objectForKey("_dflt").description().UTF8String(), key.UTF8String());
        } else if (!entry.isNil() && canReset(entry, true)) {
            resetMouseDownKey_ = key;
            auto* menu = new QMenu(view_);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(Q(entry.stringForKey("_alias")))->setEnabled(false);
            menu->addSeparator();
            QObject::connect(menu->addAction("Reset to default"), &QAction::triggered, this, [this] { resetToDefault(); });
            menu->popup(view_->mapToGlobal(point.toPoint()));
        }
        if (!key.isNil()) refreshPref(key);
        setNeedsDisplayAll();
        return;
    }
    if (key.isNil()) return;
    const PlDictionary entry = entryForKey(dictionary_, key);
    if (entry.isNil()) return; // a header is never selected
    selectPref(key, true);
    refreshPref(key);
    if (!key.isEqual(selectedPrefName_)) return;
    showInlineControl(key, entry);
    if (checkbox_->isVisible() && checkbox_->geometry().contains(point.toPoint())) {
        checkbox_->setChecked(!checkbox_->isChecked());
        setNewPrefValue(PlString(checkbox_->isChecked() ? "1" : "0"), key);
    }
}

void PxRemoteControlList::listMouseMoved(QPointF point) {
    const PxPrefsRowGeometry g = rowGeometry(sLayout());
    const PlString key = point.x() >= g.reset.left() && point.x() <= g.reset.right() ? prefAtLocation(point) : PlString();
    if (key.isEqual(mouseHoverKey_) || (key.isNil() && mouseHoverKey_.isNil())) return;
    mouseHoverKey_ = key;
    helpText_->clear();
    const PlDictionary entry = entryForKey(dictionary_, key);
    if (!entry.isNil() && canReset(entry, !cannotCompareOrEdit_))
        helpText_->setText(Q(PlString::stringWithFormat("reset preference to default value\ndefault:\t'%@'\ncurrent:\t'%@'",
                                                        entry.objectForKey("_dflt"), entry.objectForKey("_value"))));
    view_->update();
}

// ---- Search -----------------------------------------------------------------------------

void PxRemoteControlList::search(const PlString& text) {
    const size_t before = searchMatchRows_.size();
    searchMatchRows_.clear();
    searchText_ = text;
    if (text.isNil() || text.length() == 0) {
        setNeedsDisplayAll();
        return;
    }
    const SearchResult r = pxprefs::search(dictionary_, selectedPrefName_, text);
    searchMatchRows_.insert(r.rows.begin(), r.rows.end());
    if (!r.firstEntryKey.isNil()) {
        OvPrintf("scrollItemToVisible %s\n", r.firstEntryKey.UTF8String());
        scrollItemToVisible_ = r.firstEntryKey;
        selectPref(r.firstEntryKey, true);
        refreshPref(r.firstEntryKey);
    }
    if (before != searchMatchRows_.size()) setNeedsDisplayAll();
    view_->update();
}

void PxRemoteControlList::findNext() {
    search(searchText_);
}

// ---- Comparing --------------------------------------------------------------------------

PlString PxRemoteControlList::compareToPexaName() const {
    return gComparingNow && right_ ? right_->fixtureName_ : PlString();
}

void PxRemoteControlList::setupCompareMenu() {
    if (!comparePopup_) return;
    const QString remembered = comparePopup_->currentText();
    comparePopup_->clear();
    comparePopup_->addItem("Compare to Other Pexa...");
    comparePopup_->addItem("None");
    PxO_Control_Status* s = status();
    const double now = platform::CurrentAbsoluteTime();
    for (const PlObject& n : toServerListDataSource_) {
        const PlString name = TextOf(n);
        if (SameServerName(name, fixtureName_)) continue;
        PexaObject* p = s ? s->pexaObjectForName(name) : nullptr;
        QString title = Q(name);
        const PlString user = p ? p->userDefinedName() : PlString();
        if (user.length() != 0 && !user.isEqual(name)) title = QString("%1 (%2)").arg(title, Q(user));
        if (!p || p->generalStatusArrived() == 0 || now - p->generalStatusArrived() >= 5.0) {
            const auto why = p ? troubleShootStrForPexa(p, true) : std::nullopt;
            title = QString("%1 (%2)").arg(title, why ? QString::fromStdString(*why) : QString("App Running?"));
        }
        comparePopup_->addItem(title, Q(name));
        if (pexaNameMatchesMenuItemTitle(name, remembered.toStdString()))
            comparePopup_->setCurrentIndex(comparePopup_->count() - 1);
    }
    compareButton_->setVisible(gComparingNow);
}

bool PxRemoteControlList::pexaNameMatchesMenuItemTitle(const PlString& name, const std::string& title) {
    if (name.isNil() || name.length() == 0) return false;
    const std::string& n = name.str();
    if (title == n) return true;
    return title.size() > n.size() && title.compare(0, n.size(), n) == 0 && title.compare(n.size(), 2, " (") == 0;
}

void PxRemoteControlList::startupPxO_Control_Status() {
    if (isRightSideComparison_) return;
    if (PxO_Control_Status* s = status()) {
        toServerListDataSource_ = PlArray::mutableArrayWithArray(s->currentNames());
        for (const PlObject& n : toServerListDataSource_)
            if (PexaObject* p = s->pexaObjectForName(TextOf(n))) p->setActive(true);
    }
    setupCompareMenu();
}

void PxRemoteControlList::compareButtonClicked(bool on) {
    if (on)
        startupPxO_Control_Status();
    else
        stopComparing();
}

std::optional<std::string> PxRemoteControlList::troubleShootStrForPexa(PexaObject* pexa, bool shortString) const {
    if (!pexa) return std::nullopt;
    TroubleServer server;
    server.displayName = ScreenNameForPexaWithName(status(), pexa->name()).str();
    server.address = pexa->address();
    server.local = pexa->address() == 0x7F000001 || PexaNetworkInterface::networkInterface().isLocalAddress(pexa->address());
    server.detectionInterface = pexa->ethIfNameString().isNil() ? std::string() : pexa->ethIfNameString().str();
    server.ownMask = pexa->otherSideSubnetMask();
    server.multipleInterfaces =
        pexa->multipleInterfaces() != 0 && platform::CurrentAbsoluteTime() - pexa->multipleInterfaces() > 4.0;
    return troubleShootText(server, OwnPorts(), shortString);
}

void PxRemoteControlList::comparePopUpChosen(int index) {
    PlString name;
    if (index >= 2) {
        const std::string title = comparePopup_->itemText(index).toStdString();
        for (const PlObject& n : toServerListDataSource_) {
            const PlString candidate = TextOf(n);
            if (!SameServerName(candidate, fixtureName_) && pexaNameMatchesMenuItemTitle(candidate, title))
                name = candidate;
        }
    }
    startComparing(name);
    if (!gComparingNow) comparePopup_->setCurrentIndex(0);
}

void PxRemoteControlList::startComparing(const PlString& name) {
    if (isRightSideComparison_ || !right_) return;
    PxO_Control_Status* s = status();
    PexaObject* pexa = s && !name.isNil() ? s->pexaObjectForName(name) : nullptr;
    if (name.isNil() || name.length() == 0) {
        stopComparing();
        lastComparedServer_ = nullptr;
        return;
    }
    if (!pexa || SameServerName(name, fixtureName_)) {
        stopComparing();
        return;
    }
    pexa->setActive(true);
    if (!gComparingNow) {
        gComparingNow = true;
        compareButton_->setVisible(true);
        compareButton_->setChecked(true);
        resize();
        QWidget* w = window();
        if (w && w->width() < minimumWidth() + 4) w->resize(minimumWidth() + 4, w->height());
    }
    right_->setFixtureName(name);
    updateRightServerComparison(pexa, true);
    lastComparedServer_ = right_->fixtureName_;
    for (int i = 2; i < comparePopup_->count(); ++i)
        if (comparePopup_->itemData(i).toString() == Q(name)) comparePopup_->setCurrentIndex(i);
}

void PxRemoteControlList::stopComparing() {
    if (isRightSideComparison_ || !right_) return;
    const bool was = gComparingNow;
    gComparingNow = false;
    if (comparePopup_) comparePopup_->setCurrentIndex(0);
    if (compareButton_) {
        compareButton_->blockSignals(true);
        compareButton_->setChecked(false);
        compareButton_->blockSignals(false);
        compareButton_->hide();
    }
    right_->fixtureName_ = nullptr;
    right_->nameField_->clear();
    right_->dictionary_ = nullptr;
    right_->serverStatus_.clear();
    (void)was;
    resize();
}

void PxRemoteControlList::updateRightServerComparison(PexaObject* pexa, bool force) {
    if (!right_) return;
    if (pexa && (force || (pexa->changes() & kPexaChangedPrefs))) {
        if (!pexa->prefsDict().isNil() && pexa->prefsDict().count() != 0) right_->setDictionary(pexa->prefsDict());
        pexa->clearChanges(kPexaChangedPrefs);
    }
    right_->vMajor_ = right_->vMinor_ = 0;
    if (pexa) pexa->getVMajor(&right_->vMajor_, &right_->vMinor_);
    const bool haveDictionary = !right_->dictionary_.isNil() && right_->dictionary_.count() != 0;
    std::string message =
        serverStatusMessage(true, pexa && pexa->address() != 0, right_->vMajor_, right_->vMinor_, haveDictionary);
    if (!message.empty() && pexa && pexa->address() != 0)
        if (const auto why = troubleShootStrForPexa(pexa, false)) message += "\n" + *why;
    if (message.empty())
        message = compareMessage(vMajor_, vMinor_, right_->vMajor_, right_->vMinor_, sortedKeys(dictionary_),
                                 sortedKeys(right_->dictionary_));
    right_->cannotCompareOrEdit_ = !message.empty();
    right_->setServerStatus(message);
    recalculateHeight();
}

bool PxRemoteControlList::canCopyLeftSideToRightSide(const PlString& key) const {
    if (!right_ || cannotCompareOrEdit_ || right_->cannotCompareOrEdit_ || key.isNil()) return false;
    const PlDictionary l = entryForKey(dictionary_, key), r = entryForKey(right_->dictionary_, key);
    if (l.isNil() || r.isNil() || !l.containsKey("_value") || !r.containsKey("_value")) return false;
    // A value that fails its type is neither offered nor taken.
    if (!isHeldValueSound(l) || !isHeldValueSound(r)) return false;
    return !isValueEqual(r.objectForKey("_value"), l);
}

void PxRemoteControlList::copyToLeftSide(const PlString& key) {
    if (!canCopyLeftSideToRightSide(key)) return;
    setNewPrefValue(entryForKey(right_->dictionary_, key).objectForKey("_value").deepMutableCopy(), key);
    refreshAfterCopy(key);
}

void PxRemoteControlList::copyToRightSide(const PlString& key) {
    if (!canCopyLeftSideToRightSide(key)) return;
    right_->setNewPrefValue(entryForKey(dictionary_, key).objectForKey("_value").deepMutableCopy(), key);
    refreshAfterCopy(key);
}

void PxRemoteControlList::refreshAfterCopy(const PlString& key) {
    for (PxRemoteControlList* side : {this, right_}) {
        side->refreshPref(key);
        if (key.isEqual(side->selectedPrefName_)) side->selectPref(key, false);
    }
    setNeedsDisplayAll();
}

void PxRemoteControlList::updateHelpTextForKey(const PlString&, bool copyLeft, bool copyRight) {
    helpText_->clear();
    if (right_) right_->helpText_->clear();
    if (copyLeft) helpText_->setText("set preference from other pexa");
    if (copyRight && right_) right_->helpText_->setText("set preference from other pexa");
}
