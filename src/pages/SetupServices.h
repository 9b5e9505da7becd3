#pragma once

class Browser;
class Clipboard;
class Clock;
struct BuildInfo;

// What the set-up page reaches outside itself: the clipboard it pastes from and copies details
// to, the browser that opens the provider's pages, the build whose addresses those are, and the
// clock the building screen's figures are worked out on. Each must outlive the page; the
// clipboard must also outlive the builder, since a copy of the build details started on the page
// finishes after the page has gone.
struct SetupServices
{
    Clipboard* clipboard = nullptr;
    Browser* browser = nullptr;
    const BuildInfo* build = nullptr;
    Clock* clock = nullptr;
};
