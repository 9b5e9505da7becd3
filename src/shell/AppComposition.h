#pragma once

#include "platform/LiveServices.h"
#include "platform/Settings.h"
#include "provider/LiveProvider.h"
#include "shell/AppLinks.h"

#include <memory>

class Browser;
class Clipboard;
class Funnel;
class TunnelModel;
struct ModelServices;

// The one place where the application's live objects are made and joined, in order: the
// platform's live services and the provider's, the user's settings, then (once this copy knows
// it is the one that runs) the tunnel model and what the shell needs of the models around it.
// Everything lives until the process ends.
class AppComposition
{
public:
    AppComposition();
    // The same under another identity (a demonstration's).
    explicit AppComposition(BuildInfo build);
    ~AppComposition();
    AppComposition(const AppComposition&) = delete;
    AppComposition& operator=(const AppComposition&) = delete;

    [[nodiscard]] LiveServices& live() { return m_live; }
    [[nodiscard]] Settings& settings() { return m_settings; }

    // Makes the tunnel model and its collaborators; called once.
    TunnelModel& makeModel();
    [[nodiscard]] TunnelModel& model() { return *m_model; }
    [[nodiscard]] AppLinks& links() { return *m_links; }
    // The desktop's browser and clipboard the model acts through; the pages use the same ones.
    // Both exist once the model is made.
    [[nodiscard]] Browser& browser();
    [[nodiscard]] Clipboard& clipboard();

private:
    LiveServices m_live;
    LiveProvider m_provider;
    Settings m_settings;
    std::unique_ptr<ModelServices> m_services;
    std::unique_ptr<TunnelModel> m_model;
    std::unique_ptr<AppLinks> m_links;
    // The usage counter, made by the launch's work (never in a demonstration).
    std::unique_ptr<Funnel> m_funnel;
};
