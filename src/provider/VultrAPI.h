#pragma once

#include "platform/CancelToken.h"
#include "provider/NewInstance.h"
#include "provider/VultrInstance.h"
#include "provider/VultrPlan.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

// The provider operations the server builder needs. Every operation throws a VultrError, or
// Cancelled once `token` is cancelled (never a VultrError then).
class VultrAPI
{
public:
    virtual ~VultrAPI() = default;

    // Succeeds when the provider accepts the API key.
    virtual QCoro::Task<> checkKey(CancelToken token) = 0;
    virtual QCoro::Task<QList<VultrPlan>> plans(CancelToken token) = 0;
    // The operating-system image the server is built on.
    virtual QCoro::Task<qint64> ubuntuOSID(CancelToken token) = 0;
    // The plan identifiers that can be created in `region` now.
    virtual QCoro::Task<QStringList> availablePlans(QString region, CancelToken token) = 0;
    // The provider's identifier of the SSH key `publicKey`, added under `name` when missing.
    virtual QCoro::Task<QString> ensureSSHKey(QString name, QString publicKey, CancelToken token) = 0;
    // The new instance's identifier.
    virtual QCoro::Task<QString> createInstance(NewInstance instance, CancelToken token) = 0;
    virtual QCoro::Task<VultrInstance> instance(QString id, CancelToken token) = 0;
    // The identifiers of every instance carrying `tag`, in the provider's order.
    virtual QCoro::Task<QStringList> instances(QString tag, CancelToken token) = 0;
    // An instance that is already gone counts as deleted.
    virtual QCoro::Task<> deleteInstance(QString id, CancelToken token) = 0;
};
