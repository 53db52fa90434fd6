// The sim_ready command groups: each registers its commands once, in their listed order.
#include "Commands/TeskuCommandRegistry.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "TeskuEditorCommands.h"

void FTeskuEditorCommands::RegisterSimInfo()
{
	// sim_info stands for the whole group: once it is in the registry, a repeated call returns
	// before either registrar runs again.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("sim_info")))) { return; }
	TeskuSimReadyTools::RegisterSimInfoCommands();
	TeskuSimReadyTools::RegisterSurfaceMappingCommands();
}

void FTeskuEditorCommands::RegisterSimReadyPolish()
{
	// Tests apply_sim_ready alone, which the first registrar below adds; the other four are
	// skipped along with it.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("apply_sim_ready")))) { return; }
	TeskuSimReadyTools::RegisterApplySimReady();
	TeskuSimReadyTools::RegisterValidate();
	TeskuSimReadyTools::RegisterPcgTable();
	TeskuSimReadyTools::RegisterDataLayer();
	TeskuSimReadyTools::RegisterRelay();
}
