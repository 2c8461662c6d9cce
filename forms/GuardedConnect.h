#pragma once
#include "forms/ErrorBox.h"
#include <QObject>
#include <utility>

namespace forms {

// The one way an event reaches its handler: the handler runs inside guarded(), so an exception
// that leaves it is shown in the error box and never reaches Qt's event loop. Like a slot, the
// handler takes none or the first few of the signal's arguments.
//
//   connectGuarded(ui->btOK, &QPushButton::clicked, this, &TfrmAddDb::btOKClick);
//   connectGuarded(grid, &DBGrid::cellClicked, this, [this](int field) { DBGrid1CellClick(field); });
template <class Sender, class Signal, class Receiver, class Owner, class... Args>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, Receiver *receiver,
                                       void (Owner::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        guarded([&] { (receiver->*handler)(std::forward<Args>(args)...); });
    });
}

namespace detail {
template <class F, class Call> struct GuardedCall;
template <class F, class C, class R, class... Args> struct GuardedCall<F, R (C::*)(Args...) const> {
    static auto wrap(F f)
    {
        return [f = std::move(f)](Args... args) { guarded([&] { f(std::forward<Args>(args)...); }); };
    }
};
} // namespace detail

template <class Sender, class Signal, class F>
requires requires
{
    &F::operator();
}
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, const QObject *context, F f)
{
    return QObject::connect(sender, signal, context,
                            detail::GuardedCall<F, decltype(&F::operator())>::wrap(std::move(f)));
}

} // namespace forms
