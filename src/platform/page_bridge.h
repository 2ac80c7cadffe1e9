// What the window adds to the page: the document-start script that defines the bridge global and
// the link handler, the content-security policy served with every asset, and the origin check
// every request and navigation passes. Plain data and functions; no GTK here.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brindlemar {

// The script message handler's name, as the injected script posts to it.
inline constexpr std::string_view kBridgeHandlerName = "brindlemarHost";

// Defines the frozen global `__BRINDLEMAR__` with `invoke(cmd, args)`: a Promise of the decoded
// reply that rejects with the error text as a plain string, and `invokeText(cmd, args)`: the
// same with the reply's JSON text undecoded. A success that carries a warning (a change stored but
// not confirmed by the disk) resolves as any other and sends the window the event
// "brindlemar-storage-warning" with the warning's text as its detail. Also installs the link handler:
// a click on a link with target "_blank" whose address begins with http://, https://, mailto:
// or tel: is passed to "plugin:shell|open" and the page does not navigate.
std::string_view page_bridge_script();

// Only the application's own scripts and styles; no inline script, no foreign origin.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The origin ("scheme://host[:port]") of an absolute address; empty when it has none.
std::string_view origin_of(std::string_view uri);

// True when the address's origin is exactly one of the allowed origins.
bool origin_allowed(std::string_view uri, std::span<const std::string_view> allowed);

}  // namespace brindlemar
