#pragma once

#include <QWidget>

#include <functional>

// The line under the status row after the server was replaced by a new one: the iPhone still
// holds the old address, so the notice offers the code again ("Show Code") or goes away (×).
class ReplacedNotice : public QWidget
{
    Q_OBJECT
public:
    static const QString text;

    ReplacedNotice(std::function<void()> show, std::function<void()> dismiss, QWidget* parent = nullptr);
};
