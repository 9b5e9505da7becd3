#pragma once

#include <QCoroTask>
#include <QString>

// The desktop's notifications, as the application posts them.
class Notifier
{
public:
    virtual ~Notifier() = default;

    // Shows one notification at once. A later one with the same `id` takes the place of an
    // earlier one. Never fails: a desktop that shows no notifications simply shows nothing.
    virtual QCoro::Task<> postNow(QString id, QString title, QString body) = 0;
};
