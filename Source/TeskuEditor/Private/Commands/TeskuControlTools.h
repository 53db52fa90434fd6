// The registrars of the editor's control tools, and the two look-ups the asset and material tools
// share. The editor module's control registration calls the registrars once at start-up.
#pragma once

#include "CoreMinimal.h"

class UObject;

/** list_actors, get_actor, spawn_static_mesh, set_transform, delete_actors, select, duplicate, attach,
 *  set_folder and set_visibility, then the level tools save_level, open_level and new_level. */
TESKUEDITOR_API void RegisterActorTools();
/** list_assets, save_assets, delete_assets and import_file. */
TESKUEDITOR_API void RegisterAssetTools();
/** list_material_slots, assign_material, set_material_params and create_material_instance. */
TESKUEDITOR_API void RegisterMaterialTools();
/** frame, look_at, set_view_mode, set_viewport, create_camera and render_image. */
TESKUEDITOR_API void RegisterViewportTools();
/** lighting_preset, play and stop. */
TESKUEDITOR_API void RegisterLightingTools();
/** model_create, model_edit, model_uv, uv_check, model_to_asset, model_info, set_sockets, list_sockets
 *  and make_level_instance. */
TESKUEDITOR_API void RegisterModellingTools();
/** ui_locate and ui_list. */
TESKUEDITOR_API void RegisterUiTools();

namespace TeskuCommands
{
	/** The project's content root for imported service assets, without a trailing "/"; "/Game/Tesku" when unset. */
	TESKUEDITOR_API FString GetTeskuContentRoot();
	/** The labels of the listed actors of the editor world that show the object as their mesh or as a material. */
	TESKUEDITOR_API TArray<FString> FindActorsShowingAsset(const UObject* Object);
}
