// The process-wide export-reveal switch: false at start, never stored. Set by the command
// `set_export_reveal`; each file export reads it once when it starts.
#pragma once

namespace brindlemar {

bool export_reveal();
void set_export_reveal_switch(bool reveal);

}  // namespace brindlemar
