// The registrar of the modelling command group ("unreal.modelling").
#pragma once

#include "CoreMinimal.h"

namespace TeskuModelling
{
	/**
	 * Registers model_create and model_edit, then what RegisterUvTools registers (model_uv and
	 * uv_check), then model_to_asset, model_info, set_sockets, list_sockets and make_level_instance;
	 * without checking for an earlier registration.
	 */
	TESKUEDITOR_API void RegisterModellingTools(TFunctionRef<void()> RegisterUvTools);
}
