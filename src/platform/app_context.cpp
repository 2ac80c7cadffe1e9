/*
 * Pairs the default description with a view of the caller's asset table.
 */
#include "platform/app_context.h"

namespace brindlemar {

AppContext build_app_context(AssetSet assets) {
  AppContext context;
  context.assets = assets;
  return context;
}

}  // namespace brindlemar
