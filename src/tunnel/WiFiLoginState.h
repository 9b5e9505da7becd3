#pragma once

// What the Wi-Fi sign-in card shows.
enum class WiFiLoginState {
    None, // nothing to do
    Needed, // the tunnel fails and the network wants a sign-in
    Waiting, // the tunnel is off for the sign-in and the network is being polled
    Paused, // the tunnel stays off for a sign-in that did not finish
};
