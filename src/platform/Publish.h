#pragma once

#include <QObject>

#include <utility>

// The one way a model publishes a value to its views: assign, and only when that changed the
// value, emit the value's own signal and then the model's changed(). A view that redraws
// everything listens to changed(); one that follows a single value listens to its signal. Both
// fire after the new value is in place, so a slot that reads the model sees it; an assignment of
// the same value stays silent.
//
// Every model with published state does it through here, in the setter of each value:
//
//     class BuildModel : public QObject
//     {
//         Q_OBJECT
//     public:
//         [[nodiscard]] bool busy() const { return m_busy; }
//         void setBusy(bool busy) { publish(this, m_busy, busy, &BuildModel::busyChanged); }
//     Q_SIGNALS:
//         void changed(); // any published value changed
//         void busyChanged();
//     private:
//         bool m_busy = false;
//     };
//
// Every value a view shows is published this way, including those only the model's own loops
// write (a connection's start time, a progress figure); a value no view reads may stay a plain
// field. Returns whether the value changed, for a setter with a side effect of its own.
template <typename Model, typename T, typename U>
bool publish(Model* model, T& field, U&& value, void (Model::*signal)())
{
    if (field == value) {
        return false;
    }
    field = std::forward<U>(value);
    Q_EMIT(model->*signal)();
    Q_EMIT model->changed();
    return true;
}
