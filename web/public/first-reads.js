// The page's first questions to the back end, asked as the document starts, before the page's
// script is fetched and parsed: the back end answers them meanwhile, and the first reading of the
// security state takes these answers (src/bridge/security.ts) instead of asking again. A page
// without the bridge asks nothing here.
(function () {
  "use strict";
  var bridge = window.__BRINDLEMAR__;
  if (!bridge) return;
  function read(cmd) {
    var answer = bridge.invoke(cmd, {});
    // A failure is reported to the reading that takes it, not as an unhandled rejection before.
    answer.catch(function () {});
    return answer;
  }
  window.__BRINDLEMAR_FIRST_READS__ = {
    lockState: read("get_lock_state"),
    appLockEnabled: read("get_app_lock_enabled"),
    inactivityTimeout: read("get_inactivity_timeout"),
  };
})();
