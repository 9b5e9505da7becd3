#pragma once

#include "pages/GuideSpot.h"
#include "ui/Motion.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class TimedSequence;

// The API-key guide's script and state: a ten-second loop that shows, on a mock of the
// provider's API page, how to switch on API access and the two address ranges, create a key, copy
// it and bring it to the set-up page. The state says what the mock page and the overlay show at
// each moment; every change comes with the curve the drawing moves along (none: it shows at
// once). The loop runs on the views' shared time source. Main thread only; it never touches the
// clipboard or a real key.
class KeyGuide : public QObject
{
    Q_OBJECT
public:
    // The last tap's ripple: where, and a number that grows by one with every tap.
    struct Ripple
    {
        GuideSpot spot;
        int id;
        friend bool operator==(const Ripple&, const Ripple&) = default;
    };

    struct State
    {
        // The numbered instruction shown, 1 to 3.
        int step = 1;
        bool apiOn = false;
        bool v4On = false;
        bool v6On = false;
        // The mock "Your new API key" dialog is up.
        bool modal = false;
        // Its button reads "Copied".
        bool copied = false;
        // What the finger points at; none: its resting place.
        std::optional<GuideSpot> finger;
        bool fingerShown = false;
        bool pressed = false;
        std::optional<Ripple> ripple;
        // The copied key travels as a chip towards the page's key row ...
        bool flying = false;
        // ... and has (or is moving towards) its landing place.
        bool flown = false;
        // The key has landed: the page's key row may show the masked demo key.
        bool fieldFilled = false;

        friend bool operator==(const State&, const State&) = default;
    };

    struct Instruction
    {
        QString title;
        QString detail;
    };

    // The coordinate space the spots are measured in.
    static QString space();
    // The display-only key of the mock dialog and the flying chip; never a working key.
    static QString demoKey();
    // The instructions for steps 1 to 3.
    static const QList<Instruction>& steps();
    // One cycle of the loop, in milliseconds.
    static constexpr qint64 cycle = 10900;

    explicit KeyGuide(QObject* parent = nullptr);
    ~KeyGuide() override;

    [[nodiscard]] const State& state() const { return m_state; }

    // Starts the loop from its first step; with reduced motion shows the still final picture at
    // once instead. A loop already running starts over.
    void play(bool reduceMotion);
    // Stops the loop; the state stays as it is.
    void cancel();
    [[nodiscard]] bool isPlaying() const;

Q_SIGNALS:
    // The state changed from `before`; `curve` is the transaction the change moves along, none
    // for a change that shows at once.
    void changed(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve);

private:
    using Edit = std::function<void(State&)>;
    void change(const std::optional<Motion::Curve>& curve, const Edit& edit);
    void script();
    // Adds the 1.03 s of a tap at `spot` starting `at` milliseconds into the cycle.
    void tap(qint64 at, GuideSpot spot);

    State m_state;
    TimedSequence* m_loop;
};
