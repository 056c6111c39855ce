#pragma once

#include <QTimer>
#include <QWidget>

namespace orcev {

// The busy animation: a dimmed cover over a window with a turning ring of
// dots and, for kind 6, a text under it. It covers its parent whole and
// follows its size. Its timer moves the ring; it keeps moving while a
// blocking call runs because the driver's local loop keeps serving timers
// and paints.
class TBusyOverlay : public QWidget {
public:
    explicit TBusyOverlay(QWidget* over);

    void Start(int kind, const QString& text);
    void Stop();
    int Step() const { return step_; }
    const QString& Text() const { return text_; }
    int Kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
    QString text_;
    int kind_ = 0;
    int step_ = 0;
};

}  // namespace orcev
