#pragma once

#include <functional>

class Browser;
class InterviewModel;
class MacHandoffFlow;
class ServerBuilder;
class TunnelModel;
class Updates;
struct BuildInfo;

// What the panel's pages show and act on. Every model lives as long as the application and must
// outlive the pages; the updater may be left out (a build without updates), nothing else may.
struct PanelModels
{
    TunnelModel* tunnel = nullptr;
    ServerBuilder* builder = nullptr;
    MacHandoffFlow* handoff = nullptr;
    InterviewModel* interview = nullptr;
    Updates* updates = nullptr;
    // Lets the user pick a server profile to install; when unset, the tunnel model's own import
    // (TunnelModel::importProfile) runs.
    std::function<void()> importProfile;
    // Where help pages open, and the build whose help address they use.
    Browser* browser = nullptr;
    const BuildInfo* build = nullptr;
};
