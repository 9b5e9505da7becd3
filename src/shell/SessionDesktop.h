#pragma once

#include "shell/MoveToApplications.h"

// The desktop as the move to Applications meets it on a freedesktop session: programs started
// as new processes, the freedesktop trash, the file manager over D-Bus (the folder opened when
// none answers), and other copies asked to quit over the single-instance service.
class SessionDesktop : public MoveToApplications::Desktop
{
public:
    explicit SessionDesktop(QString applicationId);

    void activate() override;
    bool launch(const QString& bundle) override;
    void reveal(const QString& path) override;
    void openFolder(const QString& folder) override;
    void quitOtherCopies() override;
    bool trash(const QString& path) override;

private:
    QString m_applicationId;
};
