/*
 * Draws a dimmed cover with a turning ring of dots over a parent widget while work goes on. Start
 * stores what to show, fits the cover to the parent and arms two timers: a repeating one that
 * advances step_ and asks for a repaint, and a single-shot one that raises and shows the widget.
 * Stop cancels both before it hides the cover and clears the state. Painting reads step_ and text_
 * and changes neither.
 */
#include "qtui/busyoverlay_p.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orcev {

namespace {
constexpr int kDots = 12;
}

TBusyOverlay::TBusyOverlay(QWidget* over) : QWidget(over) {
    setObjectName("orcevBusy");
    setAttribute(Qt::WA_NoSystemBackground);
    // Clicks on the cover go nowhere: the window under it waits.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Twelve steps of 80 ms make one full turn in 960 ms.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kDots;
        // How far the ring has turned, for anyone checking that it moves.
        setProperty("ticks", property("ticks").toInt() + 1);
        update();
    });
    appear_.setSingleShot(true);
    appear_.setInterval(0);
    connect(&appear_, &QTimer::timeout, this, [this] {
        // Stop empties kind_, so a timeout that finds it empty leaves the cover hidden.
        if (!kind_)
            return;
        // Siblings created after the cover would otherwise lie on top of it.
        raise();
        show();
    });
    if (over)
        over->installEventFilter(this);
}

void TBusyOverlay::Start(TBusyKind kind, const QString& text) {
    kind_ = kind;
    text_ = kind == TBusyKind::bkCaptioned ? text : QString();
    // What it shows, for anyone checking (a property set tells the whole
    // application of the change: only when it changes).
    if (property("kind").toInt() != static_cast<int>(kind))
        setProperty("kind", static_cast<int>(kind));
    if (property("text").toString() != text_)
        setProperty("text", text_);
    // The event filter follows the parent's size only while the cover is visible, so a resize that
    // came while it was hidden is caught up here.
    if (QWidget* p = parentWidget())
        setGeometry(p->rect());
    timer_.start();
    if (isVisible())
        update();
    else
        appear_.start();
}

void TBusyOverlay::Stop() {
    timer_.stop();
    appear_.stop();
    if (isVisible())
        hide();
    kind_.reset();
    text_.clear();
}

bool TBusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    // The parent must still handle its own events, so nothing is swallowed.
    return false;
}

void TBusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 50));

    const QFont font = this->font();
    const QFontMetrics fm(font);
    const int ring = 44;
    const int textWidth = text_.isEmpty() ? 0 : fm.horizontalAdvance(text_);
    // Without a text the box is 84 by 80 pixels; a text 200 pixels wide makes it 240 wide.
    const int boxW = std::max(ring + 40, textWidth + 40);
    const int boxH = ring + 36 + (text_.isEmpty() ? 0 : fm.height() + 10);
    QRect box((width() - boxW) / 2, (height() - boxH) / 2, boxW, boxH);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(path);

    const QPointF centre(box.center().x(), box.top() + 18 + ring / 2.0);
    const QColor dot = palette().color(QPalette::Highlight);
    for (int i = 0; i < kDots; ++i) {
        // The dot at the head is the darkest; the tail fades out.
        int age = (step_ - i + kDots) % kDots;
        QColor c = dot;
        // With step_ at 3, dot 3 has age 0 and is opaque, dot 2 has alpha 11/12 and dot 4, with
        // age 11, has 1/12.
        c.setAlphaF(1.0 - age / double(kDots));
        // The quarter turn taken off puts dot 0 at the top; y grows downwards, so the dots run
        // clockwise and dot 3 is at the right.
        double angle = 2 * M_PI * i / kDots - M_PI / 2;
        QPointF at(centre.x() + std::cos(angle) * ring / 2.0,
                   centre.y() + std::sin(angle) * ring / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(at, 4.0, 4.0);
    }
    if (!text_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        QRect textRect(box.left(), int(centre.y() + ring / 2.0 + 10), box.width(), fm.height());
        p.drawText(textRect, Qt::AlignCenter, text_);
    }
}

}  // namespace orcev
