#pragma once

#include <QMap>
#include <QRectF>

// The places the API-key guide points at: the mock provider page's switches, buttons and key
// field, and the set-up page's real key row where the flying key lands.
enum class GuideSpot {
    // The power switch of the "My Org" row (API access).
    api,
    // The power switch of the "Any IPv4" row.
    v4,
    // The power switch of the "Any IPv6" row.
    v6,
    // The "Create API Key ＋" button.
    create,
    // The mock dialog's "Copy" button.
    copy,
    // The mock dialog's key field, where the flying key starts.
    key,
    // The set-up page's key row, where the flying key lands.
    field,
};

// Where each guide target lies, in the connect screen's own coordinates (origin at its top-left
// corner, y growing downwards). A spot not measured yet is absent.
using GuideSpotMap = QMap<GuideSpot, QRectF>;
