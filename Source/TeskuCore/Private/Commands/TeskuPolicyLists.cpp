// The two fixed name sets of the remote-scope policy. They are disjoint: a command is either one
// the relay may run, one it never may, or (not listed) one it may not run either.
#include "Commands/TeskuPolicy.h"

namespace
{
	// FName compares without regard to case, so lookups in these sets ignore it too. A name listed
	// twice is stored once.
	TSet<FName> MakeNameSet(std::initializer_list<const TCHAR*> Names)
	{
		TSet<FName> Set;
		for (const TCHAR* Name : Names)
		{
			Set.Add(FName(Name));
		}
		return Set;
	}
}

// The allowlist that CheckRemote consults first, through IsRemoteAllowed. A new command stays
// closed to the relay until it is entered here. Being listed opens only that first gate:
// viewport_screenshot, for example, still has its names checked, and batch_control is still held
// to pause and cancel.
const TSet<FName>& FTeskuPolicy::RemoteCommands()
{
	// Built on the first call and kept for the life of the process, so the returned reference
	// stays valid. The rules for single commands match these same names as literals, so renaming a
	// command here means renaming it there, or its extra checks no longer apply.
	static const TSet<FName> Names = MakeNameSet({
		TEXT("get_state"), TEXT("get_configuration"), TEXT("list_objects"), TEXT("sim_info"), TEXT("fetch_sim_info"),
		TEXT("describe_settings"), TEXT("get_settings"), TEXT("set_settings"), TEXT("check_update"), TEXT("refresh_credits"),
		TEXT("refresh_pricing"), TEXT("library_state"), TEXT("sync_projects"), TEXT("open_project"), TEXT("search_library"),
		TEXT("refresh_project_assets"), TEXT("refresh_library"), TEXT("load_more_assets"), TEXT("select_assets"), TEXT("import_assets"),
		TEXT("find_in_library"), TEXT("get_asset_info"), TEXT("list_tesku_assets"), TEXT("get_surface_mapping"), TEXT("find_local"),
		TEXT("reindex_tesku_assets"), TEXT("asset_card"), TEXT("set_favourite"), TEXT("list_favourites"), TEXT("list_updates"),
		TEXT("update_assets"), TEXT("parent_material_state"), TEXT("set_parent_material"), TEXT("copy_tesku_master"), TEXT("list_collections"),
		TEXT("create_collection"), TEXT("add_to_collection"), TEXT("remove_from_collection"), TEXT("rename_collection"), TEXT("delete_collection"),
		TEXT("list_looks"), TEXT("set_look"), TEXT("rename_look"), TEXT("delete_look"), TEXT("mint_status"),
		TEXT("import_scene_asset"), TEXT("pbr_state"), TEXT("pbr_add"), TEXT("pbr_remove"), TEXT("pbr_clear"),
		TEXT("pbr_reset"), TEXT("pbr_generate"), TEXT("library_material"), TEXT("retexture_state"), TEXT("retexture"),
		TEXT("assembly_state"), TEXT("group_as_asset"), TEXT("prepare_assembly"), TEXT("reset_look"), TEXT("scene_image_options"),
		TEXT("scene_image_result"), TEXT("generate_state"), TEXT("viewport_screenshot"), TEXT("capture_reference"), TEXT("image_material"),
		TEXT("render_image"), TEXT("share_render"), TEXT("apply_sim_ready"), TEXT("validate_tesku_assets"), TEXT("export_pcg_table"),
		TEXT("make_level_instance"), TEXT("assign_data_layer"), TEXT("recipes_apply"), TEXT("recipes_demo"), TEXT("make_breakable"),
		TEXT("relay_state"), TEXT("list_actors"), TEXT("get_actor"), TEXT("spawn_static_mesh"), TEXT("set_transform"),
		TEXT("delete_actors"), TEXT("select"), TEXT("duplicate"), TEXT("attach"), TEXT("set_folder"),
		TEXT("set_visibility"), TEXT("save_level"), TEXT("new_level"), TEXT("list_assets"), TEXT("save_assets"),
		TEXT("delete_assets"), TEXT("list_material_slots"), TEXT("assign_material"), TEXT("set_material_params"), TEXT("create_material_instance"),
		TEXT("frame"), TEXT("look_at"), TEXT("set_view_mode"), TEXT("set_viewport"), TEXT("create_camera"),
		TEXT("lighting_preset"), TEXT("play"), TEXT("stop"), TEXT("model_create"), TEXT("model_edit"),
		TEXT("model_uv"), TEXT("uv_check"), TEXT("model_to_asset"), TEXT("model_info"), TEXT("set_sockets"),
		TEXT("list_sockets"), TEXT("list_jobs"), TEXT("list_failures"), TEXT("get_job"), TEXT("wait_job"),
		TEXT("cancel_job"), TEXT("batch_status"), TEXT("batch_wait"), TEXT("batch_list"), TEXT("batch_item"),
		TEXT("batch_items"), TEXT("batch_control"), TEXT("queue_list"), TEXT("queue_remove"),
	});
	return Names;
}

// CheckRemote does not read this set; it refuses whatever is missing from RemoteCommands. Taking a
// name out of here therefore does not open it to the relay. Nothing in the code enforces that the
// two sets stay apart, so a command moved from one to the other must be deleted from its old list.
const TSet<FName>& FTeskuPolicy::LocalOnlyCommands()
{
	static const TSet<FName> Names = MakeNameSet({
		TEXT("configure"), TEXT("shutdown"), TEXT("execute_python"), TEXT("execute_console_command"), TEXT("open_level"),
		TEXT("import_file"), TEXT("upload_image"), TEXT("generate_image"), TEXT("choose_image"), TEXT("create_3d_asset"),
		TEXT("queue_resume"), TEXT("generate_scene_image"), TEXT("edit_scene_image"), TEXT("scene_reference"), TEXT("scene_mesh"),
		TEXT("batch_submit"), TEXT("batch_review"), TEXT("save_to_state"), TEXT("list_studio_projects"), TEXT("set_save_project"),
		TEXT("create_studio_project"), TEXT("open_tesku_tab"), TEXT("ui_locate"), TEXT("ui_list"), TEXT("relay_connect"),
		TEXT("relay_disconnect"),
	});
	return Names;
}

// False does not mean that the relay may run the command: one found in neither set gives false
// here and false from IsRemoteAllowed.
bool FTeskuPolicy::IsLocalOnly(FName Command)
{
	return LocalOnlyCommands().Contains(Command);
}

// An unknown or misspelled name is simply not in the set, so it is refused by default.
bool FTeskuPolicy::IsRemoteAllowed(FName Command)
{
	return RemoteCommands().Contains(Command);
}
