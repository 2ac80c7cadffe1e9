/*
 * Supplies the script that joins the page to the host, and decides whether an address belongs to
 * an allowed origin. In the script, invoke parses the text that invokeText resolves with;
 * invokeText serializes the call, posts it and sorts the reply by its first character, and the
 * link handler goes through invoke too. The origin check stands apart: origin_allowed reduces an
 * address with origin_of and looks the result up in the caller's list.
 */
#include "platform/page_bridge.h"

#include <algorithm>

#include "models/json_text.h"

namespace brindlemar {

namespace {

// Everything the page could replace later is captured before any page script runs.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brindlemarHost;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify, parse = JSON.parse;
  var PromiseCtor = Promise, StringCtor = String, EventCtor = CustomEvent;
  var dispatch = window.dispatchEvent.bind(window), warn = console.warn.bind(console);
  // Resolves with the value's JSON text as the back end wrote it; rejects with the error.
  function invokeText(cmd, args) {
    var request;
    try {
      request = stringify({ cmd: StringCtor(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return PromiseCtor.reject("the arguments cannot be sent: " + StringCtor(e && e.message || e));
    }
    // A reply is the value's JSON text, or "!" and the error's, or "?", a warning's, a line feed
    // and the value's: the change is stored, but the disk did not confirm it.
    return post(request).then(function (text) {
      if (text.charAt(0) === "!") throw parse(text.slice(1));
      if (text.charAt(0) === "?") {
        var end = text.indexOf("\n");
        var warning = parse(text.slice(1, end));
        warn(warning);
        dispatch(new EventCtor("brindlemar-storage-warning", { detail: warning }));
        return text.slice(end + 1);
      }
      return text;
    }, function (e) {
      throw StringCtor(e && e.message || e);
    });
  }
  function invoke(cmd, args) {
    return invokeText(cmd, args).then(parse);
  }
  Object.defineProperty(window, "__BRINDLEMAR__", {
    value: Object.freeze({ invoke: invoke, invokeText: invokeText }),
    writable: false, configurable: false, enumerable: false
  });
  var linkPattern = /^(https?:\/\/|mailto:|tel:)/;
  window.addEventListener("click", function (event) {
    var target = event.target;
    if (!(target instanceof Element)) return;
    var link = target.closest("a");
    if (!link || link.target !== "_blank" || !linkPattern.test(link.href)) return;
    event.preventDefault();
    invoke("plugin:shell|open", { path: link.href }).catch(function (e) {
      console.error("Failed to open link:", e);
    });
  });
})();
)JS";

}  // namespace

// The view covers a string literal, so it stays valid for the whole run. Where the page has no
// brindlemarHost handler, the script returns early and defines neither the global nor the link
// handler.
std::string_view page_bridge_script() { return kScript; }

std::string_view origin_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto host_start = scheme_end + 3;
  // An address that ends with its host has none of these characters; the search then gives npos
  // and substr takes the rest.
  const auto host_end = uri.find_first_of("/?#", host_start);
  const auto origin = uri.substr(0, host_end);
  // No user information: "app://localhost@evil" must not pass as app://localhost.
  if (origin.find('@', host_start) != std::string_view::npos || origin.size() == host_start) return {};
  return origin;
}

// The comparison is byte for byte, so another port or letter case is another origin. The empty
// test comes first so that an empty list entry cannot admit an address without an origin.
bool origin_allowed(std::string_view uri, std::span<const std::string_view> allowed) {
  const auto origin = origin_of(uri);
  return !origin.empty() && std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

}  // namespace brindlemar
