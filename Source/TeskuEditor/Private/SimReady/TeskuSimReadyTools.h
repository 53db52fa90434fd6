// The registrars of the sim-ready command files, called in order by the editor's command groups.
#pragma once

#include "CoreMinimal.h"

namespace TeskuSimReadyTools
{
	/** sim_info, then fetch_sim_info. */
	void RegisterSimInfoCommands();
	/** get_surface_mapping, then suggest_surface_mapping. */
	void RegisterSurfaceMappingCommands();
	/** apply_sim_ready. */
	void RegisterApplySimReady();
	/** validate_tesku_assets. */
	void RegisterValidate();
	/** export_pcg_table. */
	void RegisterPcgTable();
	/** assign_data_layer. */
	void RegisterDataLayer();
	/** relay_state, relay_connect, relay_disconnect, share_render, the "relay" state block and the start and stop hooks. */
	void RegisterRelay();
}
