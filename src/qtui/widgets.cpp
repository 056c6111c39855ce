/*
 * Makes the Qt widget for each control of the model, paints the ones that need their own drawing,
 * and carries the model's changes over to them. Creation picks the widget by the control's type;
 * the sync function then applies one kind of change at a time and calls itself where one property
 * affects another. Clicks go the other way, from the Qt signal to the model control the handler
 * holds. Those handlers and some widgets keep plain pointers to controls, so a widget must be
 * detached before its control goes away.
 */
#include "qtui/widgets_p.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <string>
#include <unordered_map>

#include "forms/forms.h"
#include "qtui/convert_p.h"
#include "qtui/formview_p.h"
#include "qtui/gridview_p.h"
#include "qtui/icons_p.h"
#include "qtui/input_p.h"
#include "qtui/qtdriver.h"

namespace orcev {

// The model counts whole characters, QString counts UTF-16 units, and a character outside the
// basic plane takes two. In "a", such a character, "b", character position 2 is unit 3. Positions
// past the end give the length, negative ones 0; the final limit also covers a text that ends in
// half a pair.
int ToUtf16Pos(const QString& s, int chars) {
    int pos = 0;
    for (int c = 0; c < chars && pos < s.size(); ++c) pos += s.at(pos).isHighSurrogate() ? 2 : 1;
    return std::min<int>(pos, int(s.size()));
}

// The way back from ToUtf16Pos(): unit 3 of that same text is position 2. A unit in the middle of
// a pair counts the whole character, so unit 2 gives 2 as well.
int ToCharPos(const QString& s, int utf16) {
    int chars = 0;
    for (int pos = 0; pos < utf16 && pos < s.size(); ++chars)
        pos += s.at(pos).isHighSurrogate() ? 2 : 1;
    return chars;
}

// ---- Panel ------------------------------------------------------------------

namespace {

// Draws `width` rings one pixel thick and shrinks the caller's rectangle by each, so what is drawn
// next lies inside the bevel. A width of 2 turns 0..99 into 2..97. bvSpace takes the room without
// drawing; bvNone takes none.
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width, const QPalette& pal) {
    if (cut == TBevelCut::bvNone)
        return;
    QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    if (cut == TBevelCut::bvLowered)
        std::swap(light, dark);
    for (int i = 0; i < width; ++i) {
        if (cut != TBevelCut::bvSpace) {
            p.setPen(light);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            // Drawn after the light edges, so the corners they share come out dark.
            p.setPen(dark);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        r.adjust(1, 1, -1, -1);
    }
}

// Gives the horizontal part only; callers add the vertical flag themselves.
Qt::Alignment ToQtAlignment(TAlignment a) {
    switch (a) {
        case TAlignment::taLeftJustify:
            return Qt::AlignLeft;
        case TAlignment::taRightJustify:
            return Qt::AlignRight;
        case TAlignment::taCenter:
            return Qt::AlignHCenter;
    }
    // Reached only by a value outside the enumeration.
    return Qt::AlignLeft;
}

}  // namespace

// Works from the outside in: outer bevel, border, inner bevel, caption. Each step uses the
// rectangle the one before has left. The values are read from the panel at every paint, so a
// change needs no more than update().
void TPanelWidget::paintEvent(QPaintEvent*) {
    if (!panel_)
        return;
    QPainter p(this);
    QRect r = rect().adjusted(0, 0, -1, -1);
    DrawBevel(p, r, panel_->BevelOuter(), panel_->BevelWidth(), palette());
    r.adjust(panel_->BorderWidth(), panel_->BorderWidth(), -panel_->BorderWidth(),
             -panel_->BorderWidth());
    DrawBevel(p, r, panel_->BevelInner(), panel_->BevelWidth(), palette());
    if (!panel_->Caption().empty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(ToQtAlignment(panel_->Alignment()) | Qt::AlignVCenter),
                   Q(panel_->Caption()));
    }
}

// ---- Field text -------------------------------------------------------------

TFieldTextWidget::TFieldTextWidget(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Not transparent, as on the old platform: it fills its background with
    // its parent's colour, so a change of its text paints only it.
    setAutoFillBackground(true);
}

void TFieldTextWidget::paintEvent(QPaintEvent* e) {
    // One line at the top, without a frame, enabled (as a field's text
    // shows): drawn from its layout. Anything else as the label draws it.
    const QString t = text();
    if (t.isEmpty() || wordWrap() || frameShape() != QFrame::NoFrame || margin() != 0 ||
        indent() > 0 || !isEnabled() || !(alignment() & Qt::AlignTop) ||
        t.contains(QLatin1Char('\n'))) {
        QLabel::paintEvent(e);
        return;
    }
    // The kept layouts are found by text alone, so those made in another font must go before the
    // lookup.
    if (shownFont_ != font()) {
        shown_.clear();
        shownFont_ = font();
    }
    auto it = shown_.find(t);
    if (it == shown_.end()) {
        // A full store is emptied as a whole, which bounds its memory without tracking use. The
        // iterator is set anew by the insert, so clearing does not leave it dangling.
        if (shown_.size() >= kKeptLayouts)
            shown_.clear();
        it = shown_.insert(t, LaidOutLine(t, font()));
    }
    const QStaticText& shown = *it;
    const QRect r = contentsRect();
    const qreal width = shown.size().width();
    // Swaps left and right for a right-to-left layout, as the label's own drawing would.
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    // QRect's right() is the last pixel inside, hence the 1 added. In a rectangle from 0, 100
    // wide, a text of 30 starts at 70 when right-aligned and at 35 when centred.
    const qreal x = a & Qt::AlignRight     ? r.right() + 1 - width
                    : a & Qt::AlignHCenter ? r.left() + (r.width() - width) / 2
                                           : r.left();
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawStaticText(QPointF(x, r.top()), shown);
}

// ---- Edit -------------------------------------------------------------------

TEditWidget::TEditWidget(QWidget* parent) : QLineEdit(parent) {
    // The widget only displays. Without focus, menu, drag and drop or input method, Qt has no way
    // to change the text behind the model's back.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFrame(true);
    setTextMargins(0, 0, 0, 0);
}

// ---- Page control -----------------------------------------------------------

TPageWidget::TPageWidget(TPageControl* pc, QWidget* parent) : QWidget(parent), pc_(pc) {
    tabs_ = new QTabBar(this);
    tabs_->setFocusPolicy(Qt::NoFocus);
    // paintEvent() draws the frame under the tabs itself, so the bar's own base line would double
    // it.
    tabs_->setDrawBase(false);
    // The tab bar's own scroll buttons, named for a screen reader in the
    // users' language.
    for (auto* b : tabs_->findChildren<QToolButton*>()) {
        if (b->objectName() == QLatin1String("ScrollLeftButton"))
            b->setAccessibleName("Rolar para a esquerda");
        if (b->objectName() == QLatin1String("ScrollRightButton"))
            b->setAccessibleName("Rolar para a direita");
    }
}

// Builds the whole bar anew from the model, so it can be called after any change of pages,
// captions, active page or size.
void TPageWidget::SyncTabs() {
    if (!pc_)
        return;
    // Emptying and filling the bar moves its current tab; no listener should take that for a
    // choice of the user.
    QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    int current = -1;
    for (int i = 0; i < pc_->PageCount(); ++i) {
        TTabSheet* page = pc_->Pages(i);
        if (!page->TabVisible())
            continue;
        // Hidden pages get no tab, so tab and page numbers may differ: with the second of three
        // pages hidden, the third is tab 1. The page is kept in the tab's data for that reason.
        int at = tabs_->addTab(Q(page->Caption()));
        tabs_->setTabData(at, QVariant::fromValue<void*>(page));
        if (page == pc_->ActivePage())
            current = at;
    }
    if (current >= 0)
        tabs_->setCurrentIndex(current);
    // The bar is placed by hand, not by a Qt layout, which is why a change of bounds has to call
    // SyncTabs() too.
    tabs_->setGeometry(0, 0, width(), tabs_->sizeHint().height());
    // The model lays the pages out; a single tab that fills the control (a
    // page control used as a frame) is still shown, as on the old platform.
    tabs_->setVisible(tabs_->count() > 0);
}

void TPageWidget::paintEvent(QPaintEvent*) {
    // The frame around the pages, under the tabs, as tab widgets draw it.
    QPainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel above the foot of the tabs, so they join: a bar 24 high puts it
    // at 23.
    const int top = tabs_->isVisible() ? tabs_->height() : 0;
    frame.rect = rect().adjusted(0, top - 1, 0, 0);
    frame.tabBarSize = tabs_->isVisible() ? tabs_->size() : QSize();
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
}

// ---- Creation ---------------------------------------------------------------

QWidget* CreateControlWidget(TFormView& view, TControl* control, QWidget* parent) {
    // The casts also match derived types and the first match wins, so a type must be tested before
    // any of its bases. The general cases stand last for the same reason.
    QWidget* w = nullptr;
    if (false) {
    } else if (auto* grid = dynamic_cast<TDBGrid*>(control)) {
        w = CreateGridWidget(view, grid, parent);
    } else if (dynamic_cast<TDBText*>(control)) {
        w = new TFieldTextWidget(parent);
    } else if (auto* nav = dynamic_cast<TDBNavigator*>(control)) {
        w = CreateNavigatorWidget(view, nav, parent);
    } else if (dynamic_cast<TCustomEdit*>(control)) {
        w = new TEditWidget(parent);
    } else if (dynamic_cast<TButton*>(control)) {
        auto* b = new QPushButton(parent);
        // The handler keeps the view by reference and the control as a plain pointer;
        // DetachWidget() cuts the connection before they can go stale.
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [&view, control] { ClickFromWidget(view, control); });
        w = b;
    } else if (dynamic_cast<TSpeedButton*>(control)) {
        auto* b = new QToolButton(parent);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [&view, control] { ClickFromWidget(view, control); });
        w = b;
    } else if (dynamic_cast<TRadioButton*>(control)) {
        auto* b = new QRadioButton(parent);
        // Qt would otherwise uncheck the sibling buttons itself. Which one is checked is for the
        // model to say, through TChange::Checked.
        b->setAutoExclusive(false);
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [&view, control] { ClickFromWidget(view, control); });
        w = b;
    } else if (dynamic_cast<TCheckBox*>(control)) {
        auto* b = new QCheckBox(parent);
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [&view, control] { ClickFromWidget(view, control); });
        w = b;
    } else if (dynamic_cast<TLabel*>(control)) {
        w = new QLabel(parent);
    } else if (auto* panel = dynamic_cast<TPanel*>(control)) {
        w = new TPanelWidget(panel, parent);
    } else if (dynamic_cast<TGroupBox*>(control)) {
        w = new QGroupBox(parent);
    } else if (auto* pc = dynamic_cast<TPageControl*>(control)) {
        auto* pw = new TPageWidget(pc, parent);
        // Sent only for a user's press, not when SyncTabs() changes the current tab, so the
        // rebuild cannot come back here.
        QObject::connect(pw->Tabs(), &QTabBar::tabBarClicked, pw, [&view, pw](int index) {
            auto* page = static_cast<TTabSheet*>(pw->Tabs()->tabData(index).value<void*>());
            // Null when the press hit the bar beside the tabs: the index is then -1 and has no
            // data.
            if (!page)
                return;
            TPageControl* owner = page->PageControl();
            // Goes through Deliver() like every user action, so nothing happens while a blocking
            // call is under way.
            view.Driver().Deliver([owner, page] { owner->SetActivePage(page); });
            // The model may have kept its page, so the bar is read back from it rather than from
            // the click.
            pw->SyncTabs();
        });
        w = pw;
    } else if (auto* sb = dynamic_cast<TScrollBox*>(control)) {
        auto* f = new QFrame(parent);
        (void)sb;
        w = f;
    } else if (dynamic_cast<TSplitter*>(control)) {
        auto* f = new QFrame(parent);
        w = f;
    } else if (dynamic_cast<TImage*>(control)) {
        w = new QLabel(parent);
    } else if (dynamic_cast<TWinControl*>(control)) {
        w = new QFrame(parent);
    } else {
        w = new QWidget(parent);
    }
    // Set last, for all kinds at once, including the widgets the grid and navigator functions
    // made.
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

// Cuts every tie from the widget to the model and leaves the widget itself alive. Null is
// accepted. Any new kind of widget that holds a control must be cut loose here too.
void DetachWidget(QWidget* widget) {
    if (!widget)
        return;
    if (auto* p = dynamic_cast<TPanelWidget*>(widget))
        p->Detach();
    if (auto* pw = dynamic_cast<TPageWidget*>(widget))
        pw->Detach();
    // The search below goes through all levels, so detaching a container also silences the buttons
    // of the controls inside it.
    DetachDataWidget(widget);
    // The click handlers of buttons hold the control: cut them off.
    for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
        QObject::disconnect(b, nullptr, nullptr, nullptr);
    // findChildren() does not return the widget it starts from, so a button needs its own turn.
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        QObject::disconnect(b, nullptr, nullptr, nullptr);
    if (auto* pw = dynamic_cast<TPageWidget*>(widget))
        QObject::disconnect(pw->Tabs(), nullptr, nullptr, nullptr);
}

// The number is registered on the first call and stays the same afterwards. Each registration
// gives a new one, so sender and receiver must both ask here.
QEvent::Type BeforePaintEvent() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A grid may name another widget to take the focus in its place; other widgets take it themselves.
QWidget* FocusTarget(QWidget* widget) {
    if (!widget)
        return nullptr;
    if (QWidget* t = GridFocusTarget(widget))
        return t;
    return widget;
}

// ---- Properties -------------------------------------------------------------

namespace {

// Leaves an equal colour alone, because setting a palette makes the widget handle a change and
// repaint.
void SetRole(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    if (p.color(role) == c)
        return;
    p.setColor(role, c);
    w->setPalette(p);
}

// A glyph's image, read once: a button shows its glyph again at every
// change of its enabled state, and a glyph that is no image file would be
// looked for on disk each time. Kept as images, which may outlive the
// application object (pixmaps may not).
const QImage& GlyphSheet(const std::string& glyph) {
    // Nothing is ever dropped, so an image changed on disk shows only after a restart. Failed
    // reads are kept as null images. References handed out stay valid, as the map does not move
    // its elements when it grows.
    static std::unordered_map<std::string, QImage> read;
    auto it = read.find(glyph);
    if (it == read.end())
        it = read.emplace(glyph, QImage(Q(glyph))).first;
    return it->second;
}

// The sheet holds images of equal width side by side, the enabled one first and the disabled one
// second. With two glyphs on a 32 by 16 sheet each is 16 wide, and the disabled one is cut from x
// 16. A sheet with one image is used for both states. The result is null for an empty name or an
// unreadable file.
QPixmap LoadGlyph(const std::string& glyph, int numGlyphs, bool enabled) {
    if (glyph.empty())
        return {};
    const QImage& sheet = GlyphSheet(glyph);
    if (sheet.isNull())
        return {};
    QPixmap all = QPixmap::fromImage(sheet);
    if (numGlyphs <= 1)
        return all;
    int w = all.width() / numGlyphs;
    int index = !enabled && numGlyphs >= 2 ? 1 : 0;
    return all.copy(index * w, 0, w, all.height());
}

// What a button's hint and name say it does.
QString CommandOf(const TControl* c) {
    return ShortHint(c->Hint()) + " " + Q(c->Name());
}

}  // namespace

// `w` must be the widget made for `c`: the casts to Qt types below rest on that pairing. Grids and
// navigators get the change first, and what they do not take falls through to the general code.
void SyncControlWidget(TFormView& view, TControl* c, QWidget* w, TChange what) {
    if (auto* grid = dynamic_cast<TDBGrid*>(c)) {
        if (SyncGridWidget(view, grid, w, what))
            return;
    }
    if (auto* nav = dynamic_cast<TDBNavigator*>(c)) {
        if (SyncNavigatorWidget(view, nav, w, what))
            return;
    }
    switch (what) {
        case TChange::Bounds: {
            // Only a left-justified label may grow, since the extra room is added on the right and
            // would shift centred or right-justified text.
            QRect r(view.S(c->Left()), view.S(c->Top()), view.S(c->Width()), view.S(c->Height()));
            // A label that sizes itself to its text gets the room its text
            // takes in the face shown here, which may be wider than the old one.
            if (auto* l = dynamic_cast<TLabel*>(c);
                l && l->AutoSize() && l->Alignment() == TAlignment::taLeftJustify)
                r.setWidth(std::max(r.width(), w->sizeHint().width()));
            // Before SyncTabs(), which reads the new width.
            w->setGeometry(r);
            if (auto* pw = dynamic_cast<TPageWidget*>(w))
                pw->SyncTabs();
            break;
        }
        // A tab sheet must also be the one showing; by Visible() alone the sheets would lie on top
        // of each other.
        case TChange::Visible:
            if (auto* sheet = dynamic_cast<TTabSheet*>(c))
                w->setVisible(sheet->Visible() && sheet->Showing());
            else
                w->setVisible(c->Visible());
            break;
        case TChange::Enabled: {
            w->setEnabled(c->Enabled());
            // Buttons with a glyph show its disabled image.
            if (auto* sb = dynamic_cast<TSpeedButton*>(c))
                SyncControlWidget(view, sb, w, TChange::Style);
            break;
        }
        case TChange::Hint:
            w->setToolTip(c->ShowHint() ? ShortHint(c->Hint()) : QString());
            // The hint is part of what CommandOf() answers, so for a button without text it can
            // change the icon or symbol.
            if (dynamic_cast<TSpeedButton*>(c) && c->Text().empty())
                SyncControlWidget(view, c, w, TChange::Style);
            break;
        case TChange::Font: {
            w->setFont(ToQFont(c->Font()));
            QColor text = ToQColor(c->Font().Color, QApplication::palette());
            // Labels, edits and buttons each paint their text with another of these roles; setting
            // all three spares a test of the type.
            SetRole(w, QPalette::WindowText, text);
            SetRole(w, QPalette::Text, text);
            SetRole(w, QPalette::ButtonText, text);
            // Another face changes the width an auto-sized label needs.
            if (dynamic_cast<TLabel*>(c))
                SyncControlWidget(view, c, w, TChange::Bounds);
            break;
        }
        case TChange::Color: {
            QColor back = ToQColor(c->Color(), QApplication::palette());
            // The background role depends on how the widget paints: edits fill with Base, buttons
            // with Button, the rest with Window. That last one shows only if the widget fills its
            // background, hence the switch.
            if (dynamic_cast<TCustomEdit*>(c)) {
                SetRole(w, QPalette::Base, back);
            } else if (auto* l = dynamic_cast<TLabel*>(c)) {
                w->setAutoFillBackground(!l->Transparent());
                SetRole(w, QPalette::Window, back);
            } else if (dynamic_cast<TButton*>(c) || dynamic_cast<TSpeedButton*>(c)) {
                SetRole(w, QPalette::Button, back);
            } else if (dynamic_cast<TWinControl*>(c)) {
                w->setAutoFillBackground(true);
                SetRole(w, QPalette::Window, back);
            }
            break;
        }
        case TChange::Text: {
            const QString text = Q(c->Text());
            if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
                auto* le = static_cast<QLineEdit*>(w);
                // setText() moves the caret and drops the selection even for equal text, so it is
                // called only for a real change.
                if (le->text() != text)
                    le->setText(text);
                // The selection is applied after the text, because its positions are worked out in
                // the text the widget holds.
                SyncControlWidget(view, edit, w, TChange::Selection);
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                // An image is shown in a QLabel as well, and setting a text would throw its
                // picture away.
                if (!dynamic_cast<TImage*>(c))
                    l->setText(text);
                if (dynamic_cast<TLabel*>(c))
                    SyncControlWidget(view, c, w, TChange::Bounds);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                if (auto* sb = dynamic_cast<TSpeedButton*>(c); sb && text.isEmpty())
                    SyncControlWidget(view, sb, w, TChange::Style);
                else
                    b->setText(text);
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                g->setTitle(text);
            } else if (dynamic_cast<TTabSheet*>(c)) {
                // A sheet does not show its caption itself; the tab bar of the page control around
                // it does.
                if (auto* pw = dynamic_cast<TPageWidget*>(w->parentWidget()))
                    pw->SyncTabs();
            } else {
                // What is left, such as a panel, reads its caption while painting.
                w->update();
            }
            break;
        }
        case TChange::Selection:
            if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
                auto* le = static_cast<QLineEdit*>(w);
                const QString text = le->text();
                // Start and end are converted apart, since a length in characters is not one in
                // UTF-16 units. With start 1 and length 1 over a character of two units, they
                // become 1 and 3, a Qt selection of length 2.
                int start = ToUtf16Pos(text, edit->SelStart());
                int end = ToUtf16Pos(text, edit->SelStart() + edit->SelLength());
                if (end > start) {
                    // The caret sits at the end of the selection, as typing leaves it.
                    le->setSelection(start, end - start);
                } else {
                    le->deselect();
                    le->setCursorPosition(start);
                }
            }
            break;
        case TChange::ReadOnly:
            // The Qt edit never edits by itself; read-only only changes its look.
            break;
        case TChange::Checked:
            // setChecked() does not send clicked, so the change does not return to the model as a
            // user's click.
            if (auto* r = dynamic_cast<TRadioButton*>(c))
                static_cast<QAbstractButton*>(w)->setChecked(r->Checked());
            else if (auto* k = dynamic_cast<TCheckBox*>(c))
                static_cast<QAbstractButton*>(w)->setChecked(k->Checked());
            break;
        case TChange::ActivePage:
            if (auto* pw = dynamic_cast<TPageWidget*>(w))
                pw->SyncTabs();
            // The change may come for a sheet as well as for its page control; each updates what
            // it can reach.
            if (auto* sheet = dynamic_cast<TTabSheet*>(c))
                w->setVisible(sheet->Visible() && sheet->Showing());
            if (auto* pc = dynamic_cast<TPageControl*>(c)) {
                // Every page is set, since the one left must hide as the new one shows. Pages
                // without a widget yet are skipped.
                for (int i = 0; i < pc->PageCount(); ++i)
                    if (QWidget* pw2 = view.WidgetFor(pc->Pages(i)))
                        pw2->setVisible(pc->Pages(i)->Visible() && pc->Pages(i)->Showing());
            }
            break;
        case TChange::Items:
            if (auto* pw = dynamic_cast<TPageWidget*>(w))
                pw->SyncTabs();
            break;
        case TChange::Style:
            // Field text takes only its alignment here and leaves at once, so its background fill
            // stays as the constructor set it.
            if (auto* t = dynamic_cast<TDBText*>(c)) {
                static_cast<QLabel*>(w)->setAlignment(ToQtAlignment(t->Alignment()) | Qt::AlignTop);
                break;
            }
            if (auto* l = dynamic_cast<TLabel*>(c)) {
                auto* ql = static_cast<QLabel*>(w);
                ql->setAlignment(ToQtAlignment(l->Alignment()) | Qt::AlignTop);
                ql->setAutoFillBackground(!l->Transparent());
            } else if (auto* sb = dynamic_cast<TSpeedButton*>(c)) {
                auto* b = static_cast<QToolButton*>(w);
                b->setAutoRaise(sb->Flat());
                // The face is chosen in this order: the button's own glyph, then, only without
                // text, the icon of its command, and last its text or a symbol. Enabled, Hint and
                // Text changes come back here so the choice stays right.
                QPixmap glyph = LoadGlyph(sb->Glyph(), sb->NumGlyphs(), c->EffectiveEnabled());
                if (!glyph.isNull()) {
                    b->setIcon(QIcon(glyph));
                    b->setIconSize(glyph.size());
                    b->setToolButtonStyle(c->Text().empty() ? Qt::ToolButtonIconOnly
                                                            : Qt::ToolButtonTextBesideIcon);
                } else if (QIcon icon = c->Text().empty() ? CommandIcon(CommandOf(c)) : QIcon();
                           !icon.isNull()) {
                    // Without a glyph of its own: the icon of its command.
                    b->setIcon(icon);
                    // 16 pixels of the model, scaled for the screen; a glyph of the button's own
                    // keeps the size of its image.
                    b->setIconSize(QSize(view.S(16), view.S(16)));
                    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
                } else {
                    // Clears what an earlier glyph or command may have left.
                    b->setIcon(QIcon());
                    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
                    b->setText(c->Text().empty() ? CommandSymbol(CommandOf(c)) : Q(c->Text()));
                }
            } else if (auto* panel = dynamic_cast<TPanel*>(c)) {
                (void)panel;
                w->update();
            } else if (auto* sbox = dynamic_cast<TScrollBox*>(c)) {
                auto* f = static_cast<QFrame*>(w);
                f->setFrameStyle(sbox->BorderStyle() == TBorderStyle::bsSingle
                                     ? (QFrame::StyledPanel | QFrame::Sunken)
                                     : QFrame::NoFrame);
            } else if (auto* sp = dynamic_cast<TSplitter*>(c)) {
                auto* f = static_cast<QFrame*>(w);
                f->setFrameStyle(sp->Beveled() ? (QFrame::Panel | QFrame::Raised)
                                               : QFrame::NoFrame);
                // A splitter docked left or right is an upright bar and is dragged sideways.
                bool vertical = sp->Align() == TAlign::alLeft || sp->Align() == TAlign::alRight;
                f->setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
            } else if (auto* img = dynamic_cast<TImage*>(c)) {
                auto* pic = static_cast<QLabel*>(w);
                // Read from the file at each change of style. A path that cannot be loaded gives a
                // null pixmap, and the label shows no picture.
                QPixmap pm(Q(img->Picture()));
                pic->setPixmap(pm);
                pic->setScaledContents(img->Stretch());
                pic->setAlignment(img->Center() ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
            }
            break;
        // Other kinds of change have nothing to show on these widgets.
        default:
            break;
    }
}

}  // namespace orcev
