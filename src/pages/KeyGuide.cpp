/*
 * Drives the key guide as a script of timed callbacks on a TimedSequence, each of which edits the
 * single State through change(). change() copies the state, applies the edit and emits changed()
 * with the old state and a curve only when something differs, so views can tell which fields moved
 * and how to animate them. The script is built once in the constructor. play() restarts it or,
 * with reduced motion, jumps straight to the final picture, and cancel() only stops the sequence.
 */
#include "pages/KeyGuide.h"

#include "ui/TimedSequence.h"

namespace {

Motion::Curve travel()
{
    // The finger's move to a target, 650 ms, so it has arrived before the press at 700.
    return Motion::cubic(0.45, 0.05, 0.2, 1.0, 650);
}

Motion::Curve flight()
{
    // The chip's 800 ms flight: it starts at 7500 and ends at 8300, when the landing is scheduled.
    return Motion::cubic(0.5, 0.0, 0.2, 1.0, 800);
}

} // namespace

QString KeyGuide::space()
{
    return QStringLiteral("connect");
}

QString KeyGuide::demoKey()
{
    return QStringLiteral("HB3N TW6P JC4L MV7E");
}

const QList<KeyGuide::Instruction>& KeyGuide::steps()
{
    // Three entries, one per step, built on first use.
    static const QList<Instruction> steps {
        { QStringLiteral("Turn on API access"), QStringLiteral("At the top of Vultr's API page.") },
        { QStringLiteral("Turn on Any IPv4 and Any IPv6"), QStringLiteral("Both, or Vultr turns the app away.") },
        { QStringLiteral("Create an API key, then copy it"), QStringLiteral("Come back here and tap Paste.") },
    };
    return steps;
}

KeyGuide::KeyGuide(QObject* parent)
    : QObject(parent)
    , m_loop(new TimedSequence(this))
{
    // The script is added once here; play() and cancel() only start and stop it.
    script();
}

KeyGuide::~KeyGuide() = default;

void KeyGuide::change(const std::optional<Motion::Curve>& curve, const Edit& edit)
{
    // A no-op edit emits nothing; a ripple edit always differs because its id grows.
    const State before = m_state;
    edit(m_state);
    if (m_state != before) {
        Q_EMIT changed(before, curve);
    }
}

void KeyGuide::play(bool reduceMotion)
{
    // Stopping first means no scheduled step can later overwrite the still picture of the
    // reduced-motion case.
    cancel();
    if (reduceMotion) {
        // The still final picture; the finger, the chip and the key row stay as they are.
        change(std::nullopt, [](State& s) {
            s.step = 3;
            s.apiOn = s.v4On = s.v6On = s.modal = s.copied = true;
        });
        return;
    }
    m_loop->start();
}

void KeyGuide::cancel()
{
    // The state keeps whatever the last callback set.
    m_loop->stop();
}

bool KeyGuide::isPlaying() const
{
    return m_loop->isRunning();
}

void KeyGuide::tap(qint64 at, GuideSpot spot)
{
    // At `at` the finger travels to the spot; at +700 it presses and a new ripple starts, with the
    // id one above the last, or 1 for the first; at +830 it lets go. The ripple is never cleared,
    // so ids keep growing across cycles.
    m_loop->add(at, [this, spot] {
        change(travel(), [spot](State& s) {
            s.finger = spot;
            s.fingerShown = true;
        });
    });
    m_loop->add(at + 700, [this, spot] {
        change(Motion::easeOut(100), [](State& s) { s.pressed = true; });
        // The ripple change carries no curve, so the new ripple shows at once.
        change(std::nullopt, [spot](State& s) { s.ripple = Ripple { spot, s.ripple ? s.ripple->id + 1 : 1 }; });
    });
    m_loop->add(at + 830, [this] { change(Motion::easeOut(150), [](State& s) { s.pressed = false; }); });
}

void KeyGuide::script()
{
    // Times are milliseconds from the start of a cycle; each tap takes 1030 of them.
    m_loop->add(0, [this] {
        // Each cycle opens by easing back to step 1, with every switch off, the dialog down, the
        // finger hidden and the key row empty.
        change(Motion::easeInOut(400), [](State& s) {
            s.step = 1;
            s.apiOn = s.v4On = s.v6On = s.modal = s.copied = s.fingerShown = s.fieldFilled = false;
        });
        // A separate change with no curve: the chip and the finger's target snap back rather than
        // moving along the 400 ms curve, and the finger returns to its resting place.
        change(std::nullopt, [](State& s) {
            s.flying = false;
            s.flown = false;
            s.finger.reset();
        });
    });
    // The API switch is tapped at 500 and turns on at 1530, once the 1030 ms tap is done.
    tap(500, GuideSpot::api);
    m_loop->add(1530, [this] { change(Motion::easeOut(300), [](State& s) { s.apiOn = true; }); });
    // Step 2 shows as the v4 tap starts at 1830; v4 turns on at 2860, v6 is tapped at 3060 and
    // turns on at 4090.
    m_loop->add(1830, [this] { change(Motion::easeInOut(250), [](State& s) { s.step = 2; }); });
    tap(1830, GuideSpot::v4);
    m_loop->add(2860, [this] { change(Motion::easeOut(300), [](State& s) { s.v4On = true; }); });
    tap(3060, GuideSpot::v6);
    m_loop->add(4090, [this] { change(Motion::easeOut(300), [](State& s) { s.v6On = true; }); });
    // Step 3 and the create tap start together at 4390; the dialog springs up at 5420 and the copy
    // tap follows at 6020.
    m_loop->add(4390, [this] { change(Motion::easeInOut(250), [](State& s) { s.step = 3; }); });
    tap(4390, GuideSpot::create);
    m_loop->add(5420, [this] { change(Motion::spring(0.45, 0.78), [](State& s) { s.modal = true; }); });
    tap(6020, GuideSpot::copy);
    m_loop->add(7050, [this] { change(Motion::easeOut(250), [](State& s) { s.copied = true; }); });
    // The finger fades out and the chip appears at once at the dialog's key field; 50 ms later it
    // starts flying.
    m_loop->add(7450, [this] {
        change(Motion::easeOut(250), [](State& s) { s.fingerShown = false; });
        change(std::nullopt, [](State& s) { s.flying = true; });
    });
    m_loop->add(7500, [this] { change(flight(), [](State& s) { s.flown = true; }); });
    // Landing ends the flight and fills the key row; this is the last scheduled change, so the
    // picture stays still until the loop wraps.
    m_loop->add(8300, [this] {
        change(Motion::easeOut(300), [](State& s) {
            s.flying = false;
            s.fieldFilled = true;
        });
    });
    // The sequence repeats every `cycle` ms, longer than the last scheduled time of 8300.
    m_loop->setLoopPeriod(cycle);
}
