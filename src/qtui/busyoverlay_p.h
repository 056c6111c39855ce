#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

#include "forms/types.h"

namespace orcev {

// The busy animation: a dimmed cover over a window with a turning ring of
// dots and, for a captioned kind, a text under it. It covers its parent whole and
// follows its size. Its timer moves the ring; it keeps moving while a
// blocking call runs because the driver's local loop keeps serving timers
// and paints. It comes on the screen only once an event loop runs while it
// is started (a blocking call that lasts, a message): work that ends before
// neither shows it nor paints the window again under it.
class TBusyOverlay : public QWidget {
public:
    explicit TBusyOverlay(QWidget* over);

    void Start(TBusyKind kind, const QString& text);
    void Stop();
    int Step() const { return step_; }
    const QString& Text() const { return text_; }
    // Null while stopped.
    std::optional<TBusyKind> Kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
    QTimer appear_;  // shows the cover from the next turn of an event loop
    QString text_;
    std::optional<TBusyKind> kind_;
    int step_ = 0;
};

}  // namespace orcev
