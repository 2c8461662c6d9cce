#pragma once
#include <QList>
#include <QString>
#include <QTimer>
#include <memory>

namespace testsupport {

// Answers every message box shown while it lives: the button named `preferred` when the box has
// one (e.g. "Yes" or "No"), otherwise OK (so an error box is always passed with OK, never
// Cancel). Records each box's caption, text and icon.
class BoxAnswerer {
public:
    struct Box {
        QString title, text;
        int icon = -1;
    };
    explicit BoxAnswerer(const QString &preferred = QStringLiteral("OK"));
    ~BoxAnswerer();
    const QList<Box> &boxes() const { return *boxes_; }
    QString texts() const;

private:
    std::shared_ptr<QList<Box>> boxes_;
    QTimer timer_;
};

} // namespace testsupport
