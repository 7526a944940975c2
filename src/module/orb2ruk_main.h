/// Start-up, registration and teardown of the component: the one exported
/// function and what it hands to the host.
#pragma once

#include "runtime/services.h"

namespace NComponent {

extern "C" __attribute__((visibility("default"))) bool InitComponent(
    TRegisterParams* reg, const TPlatformServices* services);

/// Binds the component function of that Lua name into the state; false for a
/// name that is not one of ours.
bool registerLuaFunction(lua_State* L, const char* name);

/// Releases the component object; always false.
bool releaseComponent();

}  // namespace NComponent
