// FTeskuEditorCommands: the registrars of the editor module's command groups, called once from the
// module's start-up.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuEditorCommands
{
	/** The library tools (group library). */
	static void RegisterLibrary();
	/** The generate tools (groups save_to, generate, queue, scene_images, session). */
	static void RegisterGenerate();
	/** sim_info, fetch_sim_info, get_surface_mapping and suggest_surface_mapping. */
	static void RegisterSimInfo();
	/** The texture tools (groups retexture, auto_pbr, scene_input). */
	static void RegisterTexture();
	/** The sim-ready polish tools and the relay tools. */
	static void RegisterSimReadyPolish();
	/** The scene tools (group scene_assets). */
	static void RegisterScenes();
	/** The blockout tools (group blockout). */
	static void RegisterBlockouts();
	/** list_history and list_style_presets. */
	static void RegisterHistory();
	/** parent_material_state, set_parent_material and copy_tesku_master. */
	static void RegisterParentMaterial();
	/** The batch tools. */
	static void RegisterBatches();
	/** find_local and reindex_tesku_assets. */
	static void RegisterSearch();
	/** list_looks, set_look, rename_look and delete_look. */
	static void RegisterLooks();
	/** The agent control tools (actors and levels, assets, materials, viewport, lighting, modelling,
	 *  the interface locate tools) and open_tesku_tab. A second call registers nothing. */
	static void RegisterControl();
};
