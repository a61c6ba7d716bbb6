#include "views/browser/BrowserController.h"

#include "fixtures/EditingFadeMode.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureServices.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"
#include "fixtures/PlaythreadLockGuard.h"
#include "platform/foundation/Foundation.h"
#include "platform/runloop/MainThread.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PexaObject.h"
#include "ui/draw/Drawing.h"
#include "ui/fixturemenu/FixtureContextMenu.h"
#include "ui/windows/OverlayView.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/util/ViewUtil.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace browser {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

BrowserController* sInstance = nullptr;

constexpr double kHeaderWidth = 112;

QString Q(const PlString& s) { return s.isNil() ? QString() : QString::fromUtf8(s.UTF8String()); }

// The tasks hold this as their target; it outlives no controller.
class BrowserMidiTarget final : public platform::PlBase, public MidiProtocol {
public:
    explicit BrowserMidiTarget(BrowserController& c) : c_(c) {}
    void midiControlParam(const PlObject& value, const PlDictionary& task) override { c_.midiControlParam(value, task); }
    PlDictionary midiTaskForControlName(const PlString& name, const PlDictionary& item) override {
        return c_.midiTaskForControlName(name, item);
    }
    const void* midiTaskOwner() const override { return &c_; }
    std::string className() const override { return "BrowserController"; }

private:
    BrowserController& c_;
};

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

PexaImage* ImageOf(const PlObject& o) { return o.isNil() ? nullptr : o.as<PexaImage>().get(); }

}  // namespace

double BrowserTileWidthFor(double width, bool dual) {
    if (dual && width < 78) return width + kBrowserTileWidth;
    if (!dual && width > 78) return kBrowserTileWidth;
    return width;
}

// ---- Tiles ----

BrowserCollectionViewItem::BrowserCollectionViewItem(FixtureCell* fixture) : fixture_(fixture) {
    setDefaultSize(QSizeF(kBrowserTileWidth, kBrowserRowHeight));
    setRepresentedObject();
}

void BrowserCollectionViewItem::setRepresentedObject() {
    thumbIncrement_ = statusIncrement_ = -1;
    if (!fixture_) {
        platform::PlLog(platform::PlLogLevel::Error, "error: BrowserCollectionViewItem FixtureCell not setup properly");
        return;
    }
    if (fixture_->pxFixId() == kPxFixIdShowController)
        title_ = QStringLiteral("OSC\nShow Ctrl");
    else if (fixture_->isBackup())
        title_ = QStringLiteral("%1\n(backup)").arg(Q(fixture_->shortName()));
    else
        title_ = Q(fixture_->shortName());
    cell_.setRepresentedObject(fixture_);
    cell_.setString(title_);
}

bool BrowserCollectionViewItem::updateDesiredSize(bool dualNow) {
    if (dualNow == dual_) return false;
    dual_ = dualNow;
    cell_.setIsDualImage(dualNow);
    const double width = BrowserTileWidthFor(desiredSize().width(), dualNow);
    if (width == desiredSize().width()) return false;
    setDesiredSize(QSizeF(width, desiredSize().height()));
    if (collectionView()) collectionView()->setNeedsLayout();
    return true;
}

bool BrowserCollectionViewItem::updateDisplay(int thumbCounter, int statusCounter, bool dualNow, bool* sizeChanged) {
    if (sizeChanged) *sizeChanged = false;
    bool redraw = false;
    if (thumbCounter == thumbIncrement_) {
        // Nothing new to draw, but a look at the picture keeps it wanted from
        // the server: a paused layer whose status never moves still gets its
        // pictures while its tile is in view.
        if (fixture_) {
            if (PexaImage* image = ImageOf(fixture_->thumbnail())) image->cg_image();
            if (dual_)
                if (PexaImage* image = ImageOf(fixture_->thumbnail2())) image->cg_image();
        }
    } else {
        if (updateDesiredSize(dualNow)) {
            if (sizeChanged) *sizeChanged = true;
            return false;
        }
        // The first picture a tile gets is noted (scripts and tests read it).
        if (thumbCounter > 0 && thumbIncrement_ <= 0 && fixture_)
            platform::PlLog(platform::PlLogLevel::Debug,
                            "browser tile of '" + fixture_->fixtureName().str() + "' has a live picture");
        thumbIncrement_ = thumbCounter;
        redraw = true;
    }
    if (statusCounter != statusIncrement_) {
        statusIncrement_ = statusCounter;
        redraw = true;
    }
    return redraw;
}

bool BrowserCollectionViewItem::lookChanged() {
    BrowserDetailCell::Look now = cell_.look(isSelected());
    if (looked_ && now == look_) return false;
    look_ = std::move(now);
    looked_ = true;
    return true;
}

QString BrowserCollectionViewItem::toolTip() const { return fixture_ ? Q(fixture_->fixtureName()) : QString(); }

// ---- The container ----

BrowserView::BrowserView(BrowserController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("BrowserView"));
    auto strip = [this](const char* name, FPCollectionView*& view) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QString::fromLatin1(name));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidgetResizable(false);
        QPalette p = scroll->palette();
        p.setColor(QPalette::Window, QColor(30, 30, 32));
        scroll->setPalette(p);
        scroll->viewport()->setAutoFillBackground(true);
        scroll->viewport()->setPalette(p);
        view = new FPCollectionView;
        view->setTarget(&controller_);
        scroll->setWidget(view);
        return scroll;
    };
    serverScroll_ = strip("serverStrip", servers_);
    layerScroll_ = strip("layerStrip", layers_);
    servers_->setMaxNumberOfColumns(50);
    layers_->setMaxNumberOfColumns(58);
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("selectedServerView"));
    name_ = new QLabel(header_);
    name_->setObjectName(QStringLiteral("selectedServerLabel"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setGeometry(4, 4, static_cast<int>(kHeaderWidth) - 8, 26);
    caption_ = new QLabel(QStringLiteral("Layers"), header_);
    caption_->setObjectName(QStringLiteral("layersLabel"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setGeometry(4, 30, static_cast<int>(kHeaderWidth) - 8, 14);
    QPalette text = name_->palette();
    text.setColor(QPalette::WindowText, QColor(220, 220, 220));
    name_->setPalette(text);
    text.setColor(QPalette::WindowText, QColor(154, 154, 154));
    caption_->setPalette(text);
    add_ = new QPushButton(QStringLiteral("+"), header_);
    add_->setObjectName(QStringLiteral("addFixtureButton"));
    add_->setGeometry(4, 44, 22, 16);
    delete_ = new QPushButton(QStringLiteral("-"), header_);
    delete_->setObjectName(QStringLiteral("deleteFixtureButton"));
    delete_->setGeometry(28, 44, 22, 16);
    group_ = new QPushButton(header_);
    group_->setObjectName(QStringLiteral("groupPaletteButton"));
    group_->setFlat(true);
    group_->setGeometry(static_cast<int>(kHeaderWidth) / 2 - 31, 4, 60, 36);
    group_->hide();
    QObject::connect(add_, &QPushButton::clicked, this, [this] {
        if (controller_.hasView()) controller_.updateDisplay();
    });
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(40, 40, 44));
    setPalette(p);
}

void BrowserView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_.performAdditionalLayout(nullptr);
}

void BrowserView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), ui::ToQColor(DkThemePexa::instance()->tableBackgroundColor()));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    ui::FrameRect(painter, QRectF(rect()), PexaHelmarColorCategory::darkStrokeColor());
}

// ---- The controller ----

BrowserController::BrowserController(BrowserServices services)
    : services_(std::move(services)), model_(services_.playthreadLock) {
    model_.setHost(this);
    sInstance = this;
}

BrowserController::~BrowserController() {
    if (sInstance == this) sInstance = nullptr;
    if (view_) {
        view_->serverStrip().setTarget(nullptr);
        view_->layerStrip().setTarget(nullptr);
        delete view_.data();
    }
}

BrowserController* BrowserController::instance() { return sInstance; }

BrowserView& BrowserController::view(QWidget* parent) {
    if (!view_) {
        view_ = new BrowserView(*this, parent);
        // A new strip shows nothing of the model yet.
        mirrored_ = false;
        tileLinesKey_.reset();
        headerShown_ = false;
        QObject::connect(&view_->addButton(), &QPushButton::clicked, view_, [this] {
            addButtonUsed_ = true;
            dismissOverlay();
            view_->addButton().setDown(false);
            if (services_.addFixture) services_.addFixture();
        });
        QObject::connect(&view_->deleteButton(), &QPushButton::clicked, view_, [this] { deleteFixture(); });
        updateFixtures(roots_);
    }
    return *view_;
}

FixtureCell* BrowserController::fixtureFor(BrowserTileRef tile) const {
    if (tile.server < 0 || tile.server >= static_cast<int>(roots_.size())) return nullptr;
    FixtureCell* server = roots_[static_cast<std::size_t>(tile.server)];
    if (tile.child < 0) return server;
    return server ? server->child(tile.child) : nullptr;
}

int BrowserController::serverIndexOf(FixtureCell* fixture) const {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i] == fixture) return static_cast<int>(i);
    return -1;
}

BrowserTileRef BrowserController::tileFor(FixtureCell* fixture) const {
    if (!fixture) return {};
    if (!fixture->isChild()) return {serverIndexOf(fixture), -1};
    FixtureCell* parent = fixture->parentCell();
    const int server = serverIndexOf(parent);
    if (server < 0) return {};
    for (int i = 0; i < parent->numChildren(); ++i)
        if (parent->child(i) == fixture) return {server, i};
    return {};
}

void BrowserController::updateFixtures(const std::vector<FixtureCell*>& roots) {
    ++rebuilds_;
    liveModelsValid_ = false;
    const bool wasEmpty = roots_.empty();
    roots_ = roots;
    {
        std::lock_guard guard(playRootsLock_);
        playRoots_ = roots;
    }
    rootSignature_.clear();
    std::vector<BrowserServerInfo> infos;
    layerRows_ = 1;
    for (FixtureCell* f : roots_) {
        BrowserServerInfo info;
        const int children = f ? f->numChildren() : 0;
        rootSignature_.emplace_back(f, children);
        for (int i = 0; i < children; ++i)
            if (FixtureCell* c = f->child(i)) info.children.push_back(c->channelSpec());
        if (children > 17) layerRows_ = 2;
        if (f) {
            info.isServer = f->pxFixId() == kPxFixIdServer;
            info.deprecatedV3 = f->isDeprecatedPExaV3();
            info.outputMasters = f->numOutputMasterChildren();
        }
        infos.push_back(std::move(info));
    }
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        FixtureCell* f = roots_[i];
        if (!f) continue;
        if (f->isBackup()) {
            const int p = serverIndexOf(f->primaryServerCell());
            infos[i].primary = p == static_cast<int>(i) ? -1 : p;
        }
        for (FixtureCell* b : f->backupServerCells()) {
            const int bi = serverIndexOf(b);
            if (bi >= 0 && bi != static_cast<int>(i)) infos[i].backups.push_back(bi);
        }
    }
    model_.setServers(std::move(infos));
    boundLayerServer_ = -2;
    if (view_) {
        std::vector<std::unique_ptr<FPCollectionViewItem>> items;
        for (FixtureCell* f : roots_) items.push_back(std::make_unique<BrowserCollectionViewItem>(f));
        view_->serverStrip().setItems(std::move(items));
        view_->serverStrip().setMaxNumberOfRows(static_cast<uint64_t>(layerRows_));
        view_->layerStrip().setMaxNumberOfRows(static_cast<uint64_t>(layerRows_));
    }
    // The first server with children is selected when the strip fills; its
    // panel waits for the operator (opening it here would take the keyboard
    // from the window the show opened with).
    if (wasEmpty)
        for (FixtureCell* f : roots_)
            if (f && f->numChildren() > 0) {
                selectShownFixture(f);
                break;
            }
    model_.serverStripSelectionChanged(model_.selectedServers());
    mirrorStrips();
    layoutNeeded_ = true;
    performAdditionalLayout(nullptr);
}

void BrowserController::rebuildLayerStrip() {
    if (!view_) return;
    const int bound = model_.boundServer();
    if (bound == boundLayerServer_) return;
    boundLayerServer_ = bound;
    std::vector<std::unique_ptr<FPCollectionViewItem>> items;
    FixtureCell* server = fixtureFor({bound, -1});
    bool newRowSet = false;
    if (server)
        for (int i = 0; i < server->numChildren(); ++i) {
            auto item = std::make_unique<BrowserCollectionViewItem>(server->child(i));
            if (layerRows_ >= 2 && !newRowSet && server->child(i) && server->child(i)->isLayer()) {
                item->setStartNewRow(true);
                newRowSet = true;
            }
            items.push_back(std::move(item));
        }
    view_->layerStrip().setItems(std::move(items));
    view_->layerStrip().performLayout();
    const bool shown = server && server->numChildren() > 0;
    view_->layerScroll().setVisible(shown);
    view_->header().setVisible(shown || model_.isGroupSelected());
    layoutNeeded_ = true;
}

void BrowserController::mirrorStrips() {
    if (!view_) return;
    mirroring_ = true;
    rebuildLayerStrip();
    view_->serverStrip().mirrorSelection(model_.selectedServers());
    view_->layerStrip().mirrorSelection(model_.selectedChildren());
    mirroring_ = false;
    mirroredGeneration_ = model_.stripsGeneration();
    mirrored_ = true;
    showHeader();
    // A tile whose selection changed marked itself, and the display tick
    // repaints each tile whose look changed: the strips are not repainted
    // whole on every tick.
}

void BrowserController::showHeader() {
    if (!view_) return;
    const bool group = model_.isGroupSelected();
    view_->nameLabel().setVisible(!group);
    view_->layersLabel().setVisible(!group);
    view_->groupButton().setVisible(group);
    if (group) {
        const QString title = QStringLiteral("Group %1").arg(model_.selectionCopy().groupPaletteID);
        if (view_->groupButton().text() != title) view_->groupButton().setText(title);
    }
    showHeaderName();
}

void BrowserController::showHeaderName() {
    if (!view_ || model_.isGroupSelected()) return;
    FixtureCell* server = fixtureFor({model_.boundServer(), -1});
    if (!server) return;
    // This runs on every tick (a server renamed in its panel tells no one):
    // the name is taken as text only when its bytes or the label's size
    // moved.
    const PlString held = !server->fixtureNamePrefix().str().empty() ? server->fixtureNamePrefix() : server->shortName();
    const std::string& source = held.str();
    const QSize frame = view_->nameLabel().size();
    if (headerShown_ && source == headerSource_ && frame == fittedFrame_) return;
    headerShown_ = true;
    headerSource_ = source;
    // The longest names step the font down, never below 9 points.
    const QString name = QString::fromStdString(source);
    static std::vector<QFont> fonts;
    if (fonts.empty())
        for (int size = 0; size <= 15; ++size) {
            QFont f = view_->nameLabel().font();
            f.setPointSize(std::max(size, 1));
            fonts.push_back(f);
        }
    // Measuring the name in each size lays its text out: done again only
    // when the name or the label's size changed, not on every tick.
    if (name != fittedName_ || frame != fittedFrame_) {
        fittedName_ = name;
        fittedFrame_ = frame;
        fittedSize_ = 15;
        while (fittedSize_ > 9) {
            const QSize text = QFontMetrics(fonts[static_cast<std::size_t>(fittedSize_)]).size(0, name);
            if (text.width() <= frame.width() && text.height() <= frame.height()) break;
            --fittedSize_;
        }
    }
    const int size = fittedSize_;
    // Set only when different: a label set even to its own text or font
    // lays out and repaints again, and this runs on every tick.
    if (view_->nameLabel().font() != fonts[static_cast<std::size_t>(size)])
        view_->nameLabel().setFont(fonts[static_cast<std::size_t>(size)]);
    if (view_->nameLabel().text() != name) view_->nameLabel().setText(name);
}

double BrowserController::browserHeight() const {
    const double scroller = showScrollers_ ? 15 : 0;
    return layerRows_ * kBrowserRowHeight + scroller;
}

void BrowserController::performAdditionalLayout(FPCollectionView* caller) {
    if (!view_ || inLayout_) return;
    inLayout_ = true;
    FPCollectionView& servers = view_->serverStrip();
    FPCollectionView& layers = view_->layerStrip();
    if (servers.needsLayout()) servers.performLayout();
    if (layers.needsLayout()) layers.performLayout();
    const int width = view_->width();
    const int height = static_cast<int>(browserHeight());
    int serverWidth = static_cast<int>(servers.scrollSize().width());
    if (serverWidth > width / 2) serverWidth = width / 2;
    const int headerX = serverWidth + 1;
    const int layerX = headerX + static_cast<int>(kHeaderWidth) + 1;
    const int right = width - 1;
    const int layerWant = static_cast<int>(layers.scrollSize().width());
    const bool scrollers = right < layerWant + layerX;
    const bool changed = scrollers != showScrollers_;
    showScrollers_ = scrollers;
    const int layerWidth = std::max(0, scrollers ? right - layerX : layerWant);
    view_->serverScroll().setGeometry(0, 1, std::max(serverWidth, 0), height);
    view_->header().setGeometry(headerX, 0, static_cast<int>(kHeaderWidth), height + 1);
    view_->layerScroll().setGeometry(layerX, 1, caller == nullptr && !scrollers ? layerWidth : layerWidth, height);
    view_->setMinimumHeight(static_cast<int>(browserHeightWithMargin()));
    if (changed) view_->updateGeometry();
    inLayout_ = false;
}

int BrowserController::updateDisplay() {
    if (!view_) return 0;
    if (layoutNeeded_) {
        layoutNeeded_ = false;
        view_->serverStrip().performLayout();
        view_->layerStrip().performLayout();
        performAdditionalLayout(nullptr);
    }
    if (refreshNeeded_) {
        // A patch change may have renamed a fixture or made it a backup.
        for (FPCollectionView* strip : {&view_->serverStrip(), &view_->layerStrip()})
            for (int i = 0; i < strip->count(); ++i)
                static_cast<BrowserCollectionViewItem*>(strip->item(i))->setRepresentedObject();
    }
    refreshNeeded_ = false;
    const TileLinesKey tiles{ScreenGeometryGeneration(),
                             view_->serverStrip().layoutGeneration(),
                             view_->layerStrip().layoutGeneration(),
                             FixtureCell::rootsGeneration(),
                             FixtureCell::frameLinksGeneration(),
                             view_->serverStrip().count(),
                             view_->layerStrip().count(),
                             roots_.size()};
    if (tileLinesKey_ != tiles) {
        tileLinesKey_ = tiles;
        logTilePositions();
        logServerTiles();
    }
    addServerPrompt(services_.nowMs ? services_.nowMs() : SteadyMs());
    int marked = 0;
    for (FPCollectionView* strip : {&view_->serverStrip(), &view_->layerStrip()}) {
        QScrollArea& scroll = strip == &view_->serverStrip() ? view_->serverScroll() : view_->layerScroll();
        const QRect visible(-strip->pos(), scroll.viewport()->size());
        for (int i = 0; i < strip->count(); ++i) {
            auto* item = static_cast<BrowserCollectionViewItem*>(strip->item(i));
            FixtureCell* f = item->fixture();
            if (!f || !item->frame().intersects(visible)) continue;
            bool sizeChanged = false;
            // The picture count is taken only with new pictures: working it
            // out asks the server status of every tile in view on every tick.
            const int thumbs = f->thumbIncrementValue();
            const bool dual = item->picturesMoved(thumbs) ? f->isDualImage_V3() : item->isDualImage();
            const bool moved = item->updateDisplay(thumbs, f->statusIncrement(), dual, &sizeChanged);
            // Both are asked, so that each keeps what it last saw.
            const bool looks = item->lookChanged();
            if ((moved || looks) && !sizeChanged) {
                strip->redrawItem(i);
                ++marked;
            }
            if (sizeChanged) layoutNeeded_ = true;
        }
    }
    return marked;
}

void BrowserController::logTilePositions() {
    // Whenever the tiles settle somewhere else on screen: a script that
    // drives the window by pointer reads where they are.
    if (!IsOnScreen(*view_) || view_->layerStrip().count() == 0) return;
    // A strip's tiles are placed in it without transformation: its origin
    // on screen is found once, not up the widget tree for every tile on
    // every tick; and while neither origin nor either strip's layout moved,
    // no tile can have moved either.
    const StripsOnScreen now = stripsOnScreen();
    if (now == tilePositionsAt_) return;
    tilePositionsAt_ = now;
    std::vector<QPoint> where;
    for (FPCollectionView* strip : {&view_->serverStrip(), &view_->layerStrip()}) {
        const QPoint origin = strip == &view_->serverStrip() ? now.serverOrigin : now.layerOrigin;
        for (int i = 0; i < strip->count(); ++i) where.push_back(origin + strip->item(i)->frame().center().toPoint());
    }
    if (where == loggedTilePositions_) return;
    loggedTilePositions_ = where;
    std::string text = "browser tiles on screen:";
    std::size_t k = 0;
    for (FPCollectionView* strip : {&view_->serverStrip(), &view_->layerStrip()}) {
        text += strip == &view_->serverStrip() ? " servers" : "; layers";
        for (int i = 0; i < strip->count(); ++i, ++k)
            text += " " + std::to_string(where[k].x()) + "," + std::to_string(where[k].y());
    }
    platform::PlLog(platform::PlLogLevel::Debug, text);
}

BrowserController::StripsOnScreen BrowserController::stripsOnScreen() const {
    return {view_->serverStrip().mapToGlobal(QPoint(0, 0)), view_->layerStrip().mapToGlobal(QPoint(0, 0)),
            view_->serverStrip().layoutGeneration(), view_->layerStrip().layoutGeneration(),
            view_->serverStrip().count(), view_->layerStrip().count()};
}

void BrowserController::logServerTiles() {
    // Each server tile by name whenever one settles elsewhere, with or
    // without a server's layers open: the strip's order is the servers'.
    if (!view_->isVisible()) return;
    FPCollectionView& strip = view_->serverStrip();
    const QPoint origin = strip.mapToGlobal(QPoint(0, 0));
    const int n = std::min(strip.count(), static_cast<int>(roots_.size()));
    // Nothing moved and no server took another name (read in place, not
    // copied): the lines would be the same.
    if (origin == serverTilesOrigin_ && strip.layoutGeneration() == serverTilesLayout_ &&
        n == static_cast<int>(loggedServerTiles_.size())) {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = roots_[static_cast<std::size_t>(i)]->fixtureName().str() ==
                   loggedServerTiles_[static_cast<std::size_t>(i)].first;
        if (same) return;
    }
    serverTilesOrigin_ = origin;
    serverTilesLayout_ = strip.layoutGeneration();
    std::vector<std::pair<std::string, QPoint>> tiles;
    for (int i = 0; i < n; ++i)
        tiles.emplace_back(roots_[static_cast<std::size_t>(i)]->fixtureName().str(),
                           origin + strip.item(i)->frame().center().toPoint());
    if (tiles == loggedServerTiles_) return;
    loggedServerTiles_ = tiles;
    for (const auto& [name, at] : tiles)
        platform::PlLog(platform::PlLogLevel::Debug, "browser server tile '" + name + "' at " + std::to_string(at.x()) +
                                                         "," + std::to_string(at.y()));
}

void BrowserController::addServerPrompt(uint64_t now) {
    QPushButton& add = view_->addButton();
    if (!roots_.empty() || addButtonUsed_ || tipShown_) {
        if (flashOn_) add.setDown(false);
        flashOn_ = false;
        return;
    }
    if (flashStart_ == 0) flashStart_ = now;
    if (now - lastFlash_ < 1000) return;
    lastFlash_ = now;
    if (now - flashStart_ > 5000) {
        tipShown_ = true;
        add.setDown(false);
        flashOn_ = false;
        showAddServerTip();
        return;
    }
    flashOn_ = !flashOn_;
    add.setDown(flashOn_);
}

void BrowserController::showAddServerTip() {
    OverlayView* tip =
        OverlayView::addOverlayViewWithTitle(QStringLiteral("Hit the '+' button to add an Pexa media server"),
                                             &view_->addButton());
    if (!tip) return;
    tip->setObjectName(QStringLiteral("addServerTip"));
    tip->addButtonWithTitle(QStringLiteral("Quick Start Guide"), 0, [this] { quickStartGuide(); });
    tip->addButtonWithTitle(QStringLiteral("Tip of the Day"), 1, [this] {
        if (services_.tipOfTheDay) services_.tipOfTheDay();
    });
    tip->addButtonWithTitle(QStringLiteral("Cancel"), 2, [this] { dismissOverlay(); });
    // Where its buttons stand once it is laid out and mapped: a script that
    // drives the program by pointer reads it here.
    QPointer<OverlayView> shown(tip);
    RunWhenOnScreen(*tip, tip, [shown] {
        if (!shown) return;
        std::string where;
        for (ui::DkHUDButton* b : shown->buttons()) {
            const QPoint at = b->mapToGlobal(b->rect().center());
            where += (where.empty() ? "" : ", ") + b->cell().title().toStdString() + " at " + std::to_string(at.x()) +
                     "," + std::to_string(at.y());
        }
        platform::PlLog(platform::PlLogLevel::Info, "add-server tip shown: " + where);
    });
}

void BrowserController::quickStartGuide() {
    dismissOverlay();
    if (services_.userManual) services_.userManual();
}

void BrowserController::dismissOverlay() {
    if (view_ && cancelOverlayView(view_->window()))
        platform::PlLog(platform::PlLogLevel::Info, "browser: overlay panels put away");
}

// ---- Selection ----

std::vector<FixtureCell*> BrowserController::selectedFixtureCellsWithOptions(uint8_t options) const {
    std::vector<FixtureCell*> out;
    for (BrowserTileRef t : model_.selectedTiles(options))
        if (FixtureCell* f = fixtureFor(t)) out.push_back(f);
    return out;
}

std::vector<FixtureCell*> BrowserController::selectedFixtureCells(bool includeServers) {
    const uint8_t options = includeServers ? 2 : 0;
    const bool main = services_.isMainThread ? services_.isMainThread() : true;
    if (main) return selectedFixtureCellsWithOptions(options);
    // Off the main thread (OSC on the play thread): the locked copy of the
    // selection and the roots' snapshot, never the strips.
    const DSelection sel = model_.selectionCopy();
    std::vector<FixtureCell*> roots;
    {
        std::lock_guard guard(playRootsLock_);
        roots = playRoots_;
    }
    std::vector<FixtureCell*> out;
    auto add = [&out](FixtureCell* f) {
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    for (DChannelSpec spec = sel.firstChannelSpec(); spec.parentID != 0; spec = sel.nextChannelSpec(spec)) {
        const std::size_t index = spec.parentID - 1;
        FixtureCell* f = index < roots.size() ? roots[index] : nullptr;
        if (!f) continue;
        if (f->isBackup() && f->primaryServerCell()) f = f->primaryServerCell();
        if (f->numChildren() > 0) {
            if (includeServers) add(f);
            add(f->childForChannelSpec(spec));
        } else {
            add(f);
        }
    }
    return out;
}

std::vector<FixtureCell*> BrowserController::selectedParents() const {
    std::vector<FixtureCell*> out;
    for (FixtureCell* f : selectedFixtureCellsWithOptions(0)) {
        FixtureCell* p = f->isChild() && f->parentCell() ? f->parentCell() : f;
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

FixtureCell* BrowserController::firstSelectedFixtureCell() const { return fixtureFor(model_.firstSelectedTile()); }

FixtureCell* BrowserController::currentShownFixtureCell() { return fixtureFor(model_.currentShownTile()); }

bool BrowserController::isFixtureShown(FixtureCell* fixture) const {
    const BrowserTileRef t = tileFor(fixture);
    return t.server >= 0 && model_.isTileShown(t);
}

void BrowserController::updateSelectedFixture(FixtureCell* fixture) {
    // A fixture just patched has no tile until the strips catch up with
    // the patch: they do so first, not at the next tick.
    refreshRoots();
    selectShownFixture(fixture);
}

void BrowserController::selectShownFixture(FixtureCell* fixture) {
    const BrowserTileRef t = tileFor(fixture);
    if (t.server < 0) return;
    // The fixture is opening its own panel: the selection follows it, and
    // no other panel is opened in its place.
    const bool was = suppressPanels_;
    suppressPanels_ = true;
    model_.updateSelectedFixture(t);
    suppressPanels_ = was;
    mirrorStrips();
}

void BrowserController::selectFixtureFromMenu(const std::string& title) {
    model_.selectFromMenu(title, services_.nowMs ? services_.nowMs() : SteadyMs());
    mirrorStrips();
}

void BrowserController::selectGroup(const std::vector<FixtureCell*>& fixtures, uint16_t paletteID) {
    std::vector<BrowserTileRef> tiles;
    for (FixtureCell* f : fixtures) {
        const BrowserTileRef t = tileFor(f);
        if (t.server >= 0) tiles.push_back(t);
    }
    model_.selectGroup(tiles, paletteID);
    mirrorStrips();
}

std::vector<FixtureCell*> BrowserController::editTargetsFor(FixtureCell* fixture) {
    const std::vector<FixtureCell*> selected = selectedFixtureCellsWithOptions(0);
    if (!fixture) return {};
    if (std::find(selected.begin(), selected.end(), fixture) == selected.end()) return {fixture};
    std::vector<FixtureCell*> same;
    for (FixtureCell* f : selected)
        if (f->pxFixId() == fixture->pxFixId()) same.push_back(f);
    return same;
}

// ---- Collection view target ----

void BrowserController::selectionChanged(FPCollectionView* view, const std::vector<int>& now, const std::vector<int>&) {
    if (mirroring_ || !view_) return;
    if (view == &view_->serverStrip())
        model_.serverStripSelectionChanged(now);
    else if (view == &view_->layerStrip())
        model_.layerStripSelectionChanged(now);
    else {
        platform::PlLog(platform::PlLogLevel::Error, "error: unexpected selectionChanged in BrowserController collectionView");
        return;
    }
    mirrorStrips();
}

void BrowserController::reselectItem(FPCollectionView* view, int index, QPointF pos) {
    if (!view_) return;
    if (view == &view_->serverStrip()) {
        // The "fix" button of a selected server tile's status band. The
        // reselection shows the server's panel, which takes the keys: the
        // dialog comes after it, so that it opens in front.
        auto* item = static_cast<BrowserCollectionViewItem*>(view->item(index));
        auto* fix = item && pos.y() > 26 && pos.y() < 50 && item->cell().clickableWarningButton() ? item->fixture() : nullptr;
        model_.reselectServer(index);
        mirrorStrips();
        if (fix) showConfigurationDialog(*fix);
        return;
    } else {
        model_.reselectChild(index);
    }
    mirrorStrips();
}

void BrowserController::drawItem(FPCollectionView* view, int index, QPainter& painter, const QRectF& frame) {
    auto* item = static_cast<BrowserCollectionViewItem*>(view->item(index));
    if (!item) return;
    BrowserDetailCell& cell = item->cell();
    if (!cell.isFixtureShown) cell.isFixtureShown = [this](FixtureCell* f) { return isFixtureShown(f); };
    cell.setState(item->isSelected() ? 1 : 0);
    cell.drawInteriorWithFrame(painter, frame, view);
}

void BrowserController::contextMenu(FPCollectionView* view, int index, QPoint globalPos) {
    if (!view_ || index < 0) return;
    const BrowserTileRef tile =
        view == &view_->serverStrip() ? BrowserTileRef{index, -1} : BrowserTileRef{model_.boundServer(), index};
    FixtureCell* f = fixtureFor(tile);
    if (!f) return;
    // The fixture's own menu; a command runs on the fixture when chosen.
    std::unique_ptr<QMenu> menu(rightClickMenu(*f, kFixtureMenuWithControllerItems, view_));
    if (menu) menu->exec(globalPos);
}

PlObject BrowserController::freshImage(bool ownPicture) {
    auto fresh = [this](FixtureCell* fixture, const PxReqV4& request) -> PlObject {
        if (!fixture) return nullptr;
        if (services_.freshImageOf) return services_.freshImageOf(fixture, request);
        auto* live = dynamic_cast<PexaObject*>(fixture->pexaObject().get());
        return live ? live->freshImageWithRequest(request) : PlObject();
    };
    PxReqV4 request{};
    if (FixtureCell* f = firstSelectedFixtureCell()) {
        FixtureCell* asking = f->isLayer() && !ownPicture && f->parentCell() ? f->parentCell() : f;
        request = asking->imageRequestValue();
        if (PlObject picture = fresh(f, request); !picture.isNil()) return picture;
    }
    // A layer's own picture is not stood in for by a master's.
    if (request.type == 0x8000) return nullptr;
    for (FixtureCell* root : roots_)
        if (PlObject picture = fresh(root, PxReqV4{0x4000, 0, 0}); !picture.isNil()) return picture;
    return nullptr;
}

platform::PlData BrowserController::freshImageData(bool ownPicture) {
    const PlObject picture = freshImage(ownPicture);
    auto* image = dynamic_cast<PexaImage*>(picture.get());
    return image ? image->imageData() : platform::PlData();
}

void BrowserController::deleteFixture() {
    const std::vector<int> selected = model_.selectedServers();
    if (selected.empty()) return;
    if (FixtureCell* f = fixtureFor({selected.front(), -1})) showDeleteDialog(*f);
}

namespace {

QString DragMime() { return QStringLiteral("application/x-") + kPxOConsoleCueDataType; }

}  // namespace

bool BrowserController::writeItemsWithIndexes(FPCollectionView* view, const std::vector<int>& indexes, QMimeData& mime) {
    if (!view_ || indexes.empty()) return false;
    const BrowserStrip strip = view == &view_->serverStrip() ? BrowserStrip::Servers : BrowserStrip::Layers;
    PlArray list = PlArray::mutableArray();
    for (int i : indexes) list.addObject(PlNumber::numberWithInt(i));
    PlDictionary drag = PlDictionary::mutableDictionaryWith({{"dragSourceFixtureIndexes", list}});
    std::optional<int> oneLayer;
    if (BrowserIsSeveralFixtureDrag(model_, strip, indexes, &oneLayer)) {
        // The receiver takes the values when it is dropped.
        if (oneLayer) drag.setObject(PlNumber::numberWithInt(*oneLayer), "draggingOneLayerForMultipleServers");
        drag.setObject(PlString("1"), "kControlSaveTiming");
        drag.setObject(PlNumber::numberWithInt(kCueDragSeveralFixtures), "PxDragDataType");
    } else {
        const BrowserTileRef tile = strip == BrowserStrip::Servers ? BrowserTileRef{model_.primaryOf(indexes.front()), -1}
                                                                   : BrowserTileRef{model_.boundServer(), indexes.front()};
        FixtureCell* f = fixtureFor(tile);
        if (!f) return false;
        const platform::PlRef<PxCueData> data = f->getCueStoreData(0);
        if (!data) return false;
        drag.setObject(PlObject(data), "SingleCueData");
        drag.setObject(f->fixtureName(), "CueDescription");
        drag.setObject(f->fixtureName(), "Title");
        drag.setObject(PlNumber::numberWithInt(f->pxFixId()), "FixID");
        drag.setObject(PlNumber::numberWithInt(kCueDragOneFixture), "PxDragDataType");
    }
    const platform::PlData payload = PxCueDragData::encode(drag);
    if (payload.isNil()) return false;
    mime.setData(DragMime(), QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<int>(payload.length())));
    return true;
}

FixtureCell* BrowserController::dragSourceFixture() const {
    if (!view_) return nullptr;
    if (const int i = view_->serverStrip().dragPressIndex(); i >= 0) return fixtureFor({i, -1});
    if (const int i = view_->layerStrip().dragPressIndex(); i >= 0) return fixtureFor({model_.boundServer(), i});
    return nullptr;
}

BrowserDrag BrowserController::readDrag(const QMimeData& mime, QObject* source, PlDictionary* dict) const {
    BrowserDrag drag;
    const QByteArray bytes = mime.data(DragMime());
    const PlDictionary d = bytes.isEmpty() ? PlDictionary()
                                           : PxCueDragData::decode(platform::PlData::dataWithBytes(
                                                 reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<std::size_t>(bytes.size())));
    if (dict) *dict = d;
    if (d.isNil()) {
        drag.readable = false;
        return drag;
    }
    drag.kind = d.intForKey("PxDragDataType");
    const PlObject indexes = d.objectForKey("dragSourceFixtureIndexes");
    if (indexes.isArray())
        for (const PlObject& o : indexes.asArray().objects())
            if (o.isNumber()) drag.sourceIndexes.push_back(o.intValue());
    if (d.objectForKey("draggingOneLayerForMultipleServers").isNumber())
        drag.oneLayer = d.intForKey("draggingOneLayerForMultipleServers");
    // A drag from one of the strips has the pressed tile's fixture as source.
    if (view_ && source) {
        FPCollectionView* from = nullptr;
        if (source == &view_->serverStrip()) from = &view_->serverStrip();
        if (source == &view_->layerStrip()) from = &view_->layerStrip();
        if (from && from->dragPressIndex() >= 0) {
            drag.sourceIsFixture = true;
            drag.source = from == &view_->serverStrip() ? BrowserTileRef{from->dragPressIndex(), -1}
                                                        : BrowserTileRef{model_.boundServer(), from->dragPressIndex()};
            return drag;
        }
    }
    if (FixtureCell* f = PxCueDragSource::current()) {
        drag.sourceIsFixture = true;
        const BrowserTileRef tile = tileFor(f);
        if (tile.server >= 0) drag.source = tile;
    }
    return drag;
}

void BrowserController::dragStarted(FPCollectionView* view, int pressIndex) {
    if (!view_) return;
    const BrowserTileRef tile = view == &view_->serverStrip() ? BrowserTileRef{pressIndex, -1}
                                                              : BrowserTileRef{model_.boundServer(), pressIndex};
    PxCueDragSource::note(fixtureFor(tile));
}

void BrowserController::dragEnded(FPCollectionView*) { PxCueDragSource::note(nullptr); }

void BrowserController::edit(const std::string& undoName, const std::function<void()>& block) {
    if (services_.undoableEdit) {
        services_.undoableEdit(undoName, block);
        return;
    }
    if (services_.prepareForApplyEdits) services_.prepareForApplyEdits();
    block();
    if (services_.applyEdits) services_.applyEdits();
}

Qt::DropAction BrowserController::validateDrop(FPCollectionView* view, const QMimeData& mime, QObject* source, int index) {
    if (!view_) return Qt::IgnoreAction;
    const BrowserStrip strip = view == &view_->serverStrip() ? BrowserStrip::Servers : BrowserStrip::Layers;
    return BrowserValidateDrop(model_, strip, index, readDrag(mime, source, nullptr)) ? Qt::CopyAction
                                                                                     : Qt::IgnoreAction;
}

bool BrowserController::acceptDrop(FPCollectionView* view, const QMimeData& mime, QObject* source, int index) {
    if (!view_) return false;
    const BrowserStrip strip = view == &view_->serverStrip() ? BrowserStrip::Servers : BrowserStrip::Layers;
    PlDictionary dict;
    const BrowserDrag drag = readDrag(mime, source, &dict);
    const BrowserDropPlan plan = BrowserPlanDrop(model_, strip, index, drag);
    return performDrop(plan, dict);
}

bool BrowserController::performDrop(const BrowserDropPlan& plan, const PlDictionary& dict) {
    if (!plan.accepted) return false;
    const int flags = (!dict.isNil() && dict.containsKey("kControlSaveTiming")) ? 14 : 6;
    const int fromOtherFixture = flags | 0x200000;
    const platform::PlRef<PxCueData> single =
        dict.isNil() ? platform::PlRef<PxCueData>() : dict.objectForKey("SingleCueData").as<PxCueData>();
    const int kind = dict.isNil() ? 0 : dict.intForKey("PxDragDataType");
    // Copies between fixtures are one unnamed edit; an item applied to
    // fixtures is one edit named for the drop.
    const bool copying = kind == kCueDragSeveralFixtures;
    if (!copying || !plan.copies.empty()) edit(copying ? std::string() : std::string("Manual Change drag/drop"), [&] {
        for (const auto& [from, to] : plan.copies) {
            FixtureCell* r = fixtureFor(from);
            FixtureCell* u = fixtureFor(to);
            if (!r || !u) continue;
            platform::PlRef<PxCueData> data =
                u->filterCueUsingCueAsFilter(r->getCueStoreData(0).get(), u->getCueStoreData(0).get(), 0);
            if (data && single) data = u->filterCueUsingCueAsFilter(data.get(), single.get(), 0);
            if (data) u->executeData(data.get(), false, fromOtherFixture);
        }
        for (BrowserTileRef tile : plan.receivers) {
            FixtureCell* f = fixtureFor(tile);
            if (!f) continue;
            switch (kind) {
            case kCueDragOneFixture:
                if (single) {
                    const platform::PlRef<PxCueData> data =
                        f->filterCueUsingCueAsFilter(single.get(), f->getCueStoreData(0).get(), 0);
                    if (data) f->executeData(data.get(), false, fromOtherFixture);
                }
                break;
            case kCueDragMediaItem: {
                const PlDictionary item = dict.dictionaryForKey("paletteItem");
                if (!item.isNil() && !item.dictionaryForKey("RawMediaLibItem").isNil() &&
                    dict.stringForKey("kMediaTabCueValName").length() > 0)
                    f->recallPaletteItem(item, dict.stringForKey("kMediaTabCueValName"), 6);
                break;
            }
            case kCueDragPreset:
                // The drag may come from another program: a number no preset can
                // be is recalled as no preset, never as the one it wraps to.
                f->recallPreset(dict.intForKey("paletteItemID"), 6, nullptr);
                break;
            case kCueDragPalette:
                f->recallPaletteItem(dict.dictionaryForKey("paletteItem"), PlString(), 6);
                break;
            case kCueDragOneScene: {
                const PlObject id = dict.objectForKey("SceneUniqueID");
                if (id.isNumber()) f->recallScene(PlString(std::to_string(static_cast<uint32_t>(id.longLongValue()))), 10);
                break;
            }
            default:
                break;
            }
        }
    });
    auto nameOf = [this](BrowserTileRef t, bool suffix) {
        FixtureCell* f = fixtureFor(t);
        if (!f) return QString();
        return Q(suffix ? f->fixtureNameSuffix() : f->fixtureName());
    };
    if (services_.statusText) switch (plan.report) {
        case BrowserDropPlan::Report::CopiedOfSelected:
            services_.statusText(QStringLiteral("Note: copied %1 of %2 selected fixtures.\nCopied from %3 to %4.")
                                     .arg(plan.copied)
                                     .arg(plan.of)
                                     .arg(nameOf(plan.from, false), nameOf(plan.to, false)),
                                 plan.copied < plan.of);
            break;
        case BrowserDropPlan::Report::NothingCopied:
            services_.statusText(
                QStringLiteral("Note: nothing was copied to '%1' because no matching layers on '%2' were selected!")
                    .arg(nameOf(plan.to, false), nameOf(plan.from, false)),
                true);
            break;
        case BrowserDropPlan::Report::ServersCopied:
            services_.statusText(QStringLiteral("Note: %1 servers copied '%2' to '%3'")
                                     .arg(plan.copied)
                                     .arg(nameOf(plan.from, true), nameOf(plan.to, true)),
                                 false);
            break;
        case BrowserDropPlan::Report::NothingMatched:
            services_.statusText(
                QStringLiteral("Note: nothing was copied to because no matching layer or master was found!"), true);
            break;
        case BrowserDropPlan::Report::None:
            break;
        }
    return true;
}

// ---- Selection host ----

void BrowserController::showFixtureController(BrowserTileRef tile) {
    if (suppressPanels_) return;
    if (FixtureCell* f = fixtureFor(tile)) f->showFixtureController(false);
}

void BrowserController::stripsChanged() {
    if (view_) {
        view_->serverStrip().update();
        view_->layerStrip().update();
    }
}

BrowserEncoderNote BrowserEncoderNoteFor(uint8_t hold, int selectedChannels) {
    BrowserEncoderNote note;
    if (hold != kHoldRelative && hold != kHoldFan) return note;
    note.show = true;
    if (hold == kHoldFan && selectedChannels <= 2) {
        note.text = QStringLiteral("Note: 'Fan' does cool stuff only when 3 or more layers are selected, and you drag "
                                   "the numeric value field.");
        note.yellow = true;
        note.linkWords = QStringLiteral("cool stuff");
    } else if (selectedChannels < 2) {
        note.text = QStringLiteral("Note: 'relatiVe' preserves relative offsets between layers when you have MULTIPLE "
                                   "layers selected, and you drag the numeric value field.");
        note.yellow = true;
    }
    return note;
}

void BrowserController::updateEncoderWarnings() {
    if (!services_.editingHold || !services_.statusText) return;
    const DSelection sel = model_.selectionCopy();
    int channels = 0;
    for (DChannelSpec spec = sel.firstChannelSpec(); spec.parentID != 0; spec = sel.nextChannelSpec(spec)) ++channels;
    const BrowserEncoderNote note = BrowserEncoderNoteFor(services_.editingHold(), channels);
    if (!note.show) return;
    if (!note.linkWords.isEmpty() && services_.fanHelpStatusText)
        services_.fanHelpStatusText(note.text, note.yellow, note.linkWords);
    else
        services_.statusText(note.text, note.yellow);
}

void BrowserController::selectionChanged() {
    updateEncoderWarnings();
    platform::PlNotificationCenter::defaultCenter().postNotificationName("Channel Selection Changed", PlObject());
}

// ---- Remote ----

MidiProtocol* BrowserController::midiTarget() {
    if (midiTarget_.isNil()) midiTarget_ = PlObject(platform::PlMake<BrowserMidiTarget>(*this));
    return dynamic_cast<MidiProtocol*>(midiTarget_.get());
}

PlDictionary BrowserController::midiTaskForControlName(const PlString& name, const PlDictionary& item) {
    midiTarget();
    PlDictionary task = item.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::mutableDictionaryWithDictionary(item);
    task.setObject(midiTarget_, "Target");
    if (!item.isNil() && item.stringForKey("Object").str() == "SelectedFixtures") {
        if (midiFeedbackTasks_.isNil()) midiFeedbackTasks_ = PlArray::mutableArray();
        midiFeedbackTasks_.addObject(task);
        return task;
    }
    const BrowserButton button = BrowserButtonForName(name.isNil() ? std::string() : name.str());
    if (button.kind == BrowserButton::None) return nullptr;
    const int control = item.isNil() ? 0 : item.intForKey("Control");
    if (!model_.setButtonControl(button, control))
        platform::PlLog(platform::PlLogLevel::Warning,
                        "MIDI patch: the selection button \"" + name.str() + "\" has no place for feedback");
    return task;
}

void BrowserController::midiControlParam(const PlObject& value, const PlDictionary& task) {
    bool runs = true;
    const bool allowed = services_.allowTriggerOnPlayThread ? services_.allowTriggerOnPlayThread(&runs) : true;
    if (!runs) return;
    const bool main = services_.isMainThread ? services_.isMainThread() : false;
    const int v = value.isNumber() ? value.intValue() : 127;
    if (allowed && !main) {
        if (task.stringForKey("Object").str() == "SelectedFixtures")
            triggerSelectedFixtures(v, task, false);
        else
            model_.remoteChangeSelection(BrowserButtonForName(task.stringForKey("Parameter").str()), v != 0, false);
        return;
    }
    PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(task);
    copy.setObject(PlNumber::numberWithInt(v), "Value");
    if (main) {
        midiTriggerMainThread(copy);
        return;
    }
    platform::PerformOnMainThread([this, copy] {
        if (sInstance == this) midiTriggerMainThread(copy);
    });
}

void BrowserController::midiTriggerMainThread(const PlDictionary& task) {
    const int v = task.intForKey("Value");
    if (task.stringForKey("Object").str() == "SelectedFixtures") {
        triggerSelectedFixtures(v, task, true);
        return;
    }
    model_.remoteChangeSelection(BrowserButtonForName(task.stringForKey("Parameter").str()), v != 0, true);
    if (model_.selectionCopy().changed)
        updateMidiFeedbackTasks(services_.midiFeedbackOn && services_.midiFeedbackOn(),
                                services_.oscFeedbackOn && services_.oscFeedbackOn());
}

void BrowserController::triggerSelectedFixtures(int value, const PlDictionary& task, bool onMainThread) {
    if (onMainThread && !firstSelectedFixtureCell()) {
        const uint64_t now = services_.nowMs ? services_.nowMs() : SteadyMs();
        if (now - lastNoSelectionNotice_ > 100) {
            lastNoSelectionNotice_ = now;
            if (services_.statusText) services_.statusText(QStringLiteral("No fixtures selected. Ignoring MIDI trigger"), false);
        }
        return;
    }
    if (onMainThread && services_.prepareForApplyEdits) services_.prepareForApplyEdits();
    const DSelection sel = onMainThread ? model_.selectionCopy() : model_.playthreadSelection();
    std::vector<FixtureCell*> roots;
    {
        std::lock_guard guard(playRootsLock_);
        roots = playRoots_;
    }
    const bool hasChild = task.containsKey("ChildIndex");
    const int childIndex = task.intForKey("ChildIndex");
    const bool master = task.stringForKey("MasterParameter").length() > 0;
    uint32_t skipServer = 0;
    for (DChannelSpec spec = sel.firstChannelSpec(); spec.parentID != 0; spec = sel.nextChannelSpec(spec)) {
        if (spec.parentID == skipServer) continue;
        const std::size_t index = spec.parentID - 1;
        FixtureCell* f = index < roots.size() ? roots[index] : nullptr;
        if (!f) continue;
        if (hasChild) {
            skipServer = spec.parentID;
            if (childIndex >= 0 && childIndex < f->numChildren())
                if (FixtureCell* c = f->child(childIndex)) c->midiTriggerSelectedFixtures(value, task);
            continue;
        }
        if (spec.layerIdx >= 0) {
            if (spec.layerIdx < f->numLayerChildren())
                if (FixtureCell* layer = f->layerForNum(spec.layerIdx + 1)) layer->midiTriggerSelectedFixtures(value, task);
        } else if (spec.masterIdx == 0 && master) {
            if (FixtureCell* g = f->globalMaster()) g->midiTriggerSelectedFixtures(value, task);
            const DChannelSpec next = sel.nextChannelSpec(spec);
            if (next.parentID == spec.parentID) {
                skipServer = spec.parentID;
                static const PlString* note = new PlString(
                    "MIDI: When both Master and Layer(s) are selected, only the Master fixture gets triggered");
                if (onMainThread) {
                    if (services_.statusText) services_.statusText(Q(*note), true);
                } else {
                    PostStatusTextFromPlayThread(note, kStatusTextYellow);
                }
            }
        }
    }
    if (onMainThread && services_.applyEdits) services_.applyEdits();
}

void BrowserController::resetMidiFeedbackTasks(bool midi, bool) {
    if (midi) midiFeedbackTasks_ = nullptr;
}

void BrowserController::updateMidiFeedbackTasks(bool midi, bool osc) {
    struct Sink final : BrowserFeedbackSink {
        BrowserServices& s;
        explicit Sink(BrowserServices& services) : s(services) {}
        void controlChange(int control, int value, int channel) override {
            if (s.outputCC) s.outputCC(control, value, channel);
        }
        void oscFeedback(const std::string& path, float value) override {
            if (s.sendOsc) s.sendOsc(path, value);
        }
    } sink(services_);
    BrowserSelectionModel::FeedbackPass pass;
    pass.midi = midi;
    pass.osc = osc;
    pass.oscRefresh = services_.oscRefresh && services_.oscRefresh();
    pass.midiOutputIncrement = services_.midiOutputIncrement ? services_.midiOutputIncrement() : 0;
    const bool considered = model_.updateFeedback(pass, sink);
    if (considered) gOscLastSelectionChangeTime.store(services_.nowMs ? services_.nowMs() : SteadyMs());
    // The strips follow the model when it moved, not on every tick.
    if (!mirrored_ || model_.stripsGeneration() != mirroredGeneration_)
        mirrorStrips();
    else
        showHeaderName();
    if (!midi && !osc) return;
    if (midi) sendParameterFeedback(model_.lastPassWasFullRefresh());
    if (osc && services_.refreshOscFeedbackCache) services_.refreshOscFeedbackCache();
}

FixtureCell* BrowserController::parameterFeedbackTarget() {
    // In scene mode the panel's fixture is the one being edited.
    PxOControllerInterface* controller = InstalledFixtureServices().controller;
    if (controller && controller->isInSceneMode()) return currentShownFixtureCell();
    return firstSelectedFixtureCell();
}

void BrowserController::sendParameterFeedback(bool full) {
    if (midiFeedbackTasks_.isNil() || !services_.outputCC) return;
    FixtureCell* target = parameterFeedbackTarget();
    if (!target || target->numChildren() > 0) return;
    for (const PlObject& o : midiFeedbackTasks_.objects()) {
        PlDictionary task = o.asDictionary();
        FixtureCell* f = target;
        if (task.containsKey("ChildIndex")) {
            FixtureCell* parent = target->parentCell();
            const int c = task.intForKey("ChildIndex");
            f = parent && c >= 0 && c < parent->numChildren() ? parent->child(c) : nullptr;
        }
        if (!f) continue;
        const bool master = f->isGlobalMaster() || f->isOutputMaster();
        const PlString name = master ? task.stringForKey("MasterParameter") : task.stringForKey("Parameter");
        if (name.isNil() || name.length() == 0) continue;
        const int value = f->midiFeedbackVal(name);
        if (!full && task.containsKey("PrevFeedbackVal") && task.intForKey("PrevFeedbackVal") == value) continue;
        services_.outputCC(task.intForKey("Control") & 0xff, value, task.intForKey("MidiChannelIdx") & 0xff);
        task.setObject(PlNumber::numberWithInt(value), "PrevFeedbackVal");
    }
}

// ---- Ticks ----

void BrowserController::showDataLoaded() { updateTick(); }

void BrowserController::updateTick() {
    refreshRoots();
    refreshLiveStatus();
    updateDisplay();
    updateMidiFeedbackTasks(services_.midiFeedbackOn && services_.midiFeedbackOn(),
                            services_.oscFeedbackOn && services_.oscFeedbackOn());
}

bool BrowserController::wantsSteadyTicks() {
    return (services_.midiFeedbackOn && services_.midiFeedbackOn()) ||
           (services_.oscFeedbackOn && services_.oscFeedbackOn());
}

bool BrowserController::rootChildCountsChanged() const {
    if (rootSignature_.size() != roots_.size()) return true;
    for (const auto& [f, children] : rootSignature_)
        if (f && f->numChildren() != children) return true;
    return false;
}

void BrowserController::refreshRoots() {
    if (!services_.fixtures) return;
    // Walking every fixture touches each one's memory (well over a thousand
    // at a few hundred universes) only to find the same roots: the walk
    // waits for the list's generation to move or a root to gain or lose a
    // child.
    const bool generations = static_cast<bool>(services_.fixturesGeneration);
    const uint64_t generation = generations ? services_.fixturesGeneration() : 0;
    if (generations && fixturesWalked_ && generation == fixturesGeneration_ && !rootChildCountsChanged()) return;
    std::vector<FixtureCell*> roots;
    std::vector<std::pair<FixtureCell*, int>> signature;
    for (FixtureCell* f : services_.fixtures())
        if (f && !f->isChild()) {
            roots.push_back(f);
            signature.emplace_back(f, f->numChildren());
        }
    if (signature != rootSignature_) updateFixtures(roots);
    fixturesGeneration_ = generation;
    fixturesWalked_ = generations;
}

void BrowserController::refreshLiveStatus() {
    // A server's model is found by its address in the status registry; the
    // answer stands until the registry's generation moves or the fixture is
    // given another location, so the lookups are kept between ticks.
    const bool generations = static_cast<bool>(services_.liveModelsGeneration);
    const uint64_t generation = generations ? services_.liveModelsGeneration() : 0;
    const bool stale = !generations || !liveModelsValid_ || generation != liveModelsGeneration_ ||
                       liveModels_.size() != roots_.size();
    if (stale) liveModels_.assign(roots_.size(), LiveModel{});
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        FixtureCell* f = roots_[i];
        if (!f) continue;
        LiveModel& live = liveModels_[i];
        const NetworkLocationInterface* location = f->netLocation();
        const uint32_t address = location ? location->ipAddress() : 0;
        if (stale || live.location != location || live.address != address) {
            live.location = location;
            live.address = address;
            live.model = f->pexaObject();
        }
        if (auto* model = dynamic_cast<PexaObjectModel*>(live.model.get())) f->updatePexaObject(model);
    }
    liveModelsGeneration_ = generation;
    liveModelsValid_ = generations;
}

}  // namespace browser
