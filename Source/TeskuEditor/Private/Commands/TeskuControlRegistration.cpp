// The one registration point of the control tool set, and open_tesku_tab.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuOpenTabTool.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"

namespace Tesku::Private::ControlRegistration
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	TSharedPtr<FJsonObject> OpenTabSchema()
	{
		// Width and height share this range. x and y have none, since a screen to the left of or
		// above the main one has negative coordinates.
		const double MinSide = 200.0;
		const double MaxSide = 20000.0;
		return FTeskuSchema::Object(
			{
				Prop(TEXT("x"), FTeskuSchema::Number(TEXT("Window left, screen pixels"))),
				Prop(TEXT("y"), FTeskuSchema::Number(TEXT("Window top, screen pixels"))),
				Prop(TEXT("width"), FTeskuSchema::Number(TEXT("Window width, screen pixels"), MinSide, MaxSide)),
				Prop(TEXT("height"), FTeskuSchema::Number(TEXT("Window height, screen pixels"), MinSide, MaxSide)),
				Prop(TEXT("tab"), FTeskuSchema::Enum({TEXT("Library"), TEXT("Create"), TEXT("Retexture"), TEXT("Jobs")}, FString())),
				Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("retexture"), TEXT("autopbr")}, TEXT("Retexture's mode"))),
				Prop(TEXT("show_in_project"), FTeskuSchema::String(TEXT("Library > In this project, searched for this text"))),
				Prop(TEXT("connection"), FTeskuSchema::Bool(TEXT("Open (true) or close the agent connection details"))),
				Prop(TEXT("sim_info"), FTeskuSchema::Bool(TEXT("Open the Tesku Sim Info tab (the selected asset's sim-ready data); with x, y, width and height, that tab's window is placed instead"))),
				Prop(TEXT("library_view"), FTeskuSchema::Enum({TEXT("tesku"), TEXT("project")}, TEXT("Library's view: the Tesku library, or In this project"))),
				Prop(TEXT("tile_scale"), FTeskuSchema::Number(TEXT("Library thumbnail size, 1 = default"), 0.6, 2.0)),
			},
			{});
	}
}

void FTeskuEditorCommands::RegisterControl()
{
	using namespace Tesku::Private::ControlRegistration;
	// The first tool of the set stands for all of it: a second call must not register twice.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("list_actors"))))
	{
		// The guard rests on the name list_actors alone. If the tool were renamed where it is
		// registered but not here, a second call would run through and register the whole set
		// again.
		return;
	}
	// Taken before the first registration below, because the difference to the later list is what
	// tells this set's tools from those already in the registry.
	const TArray<FName> Before = FTeskuCommandRegistry::Get().Names();
	RegisterActorTools();
	RegisterAssetTools();
	RegisterMaterialTools();
	RegisterViewportTools();
	RegisterLightingTools();
	RegisterModellingTools();
	RegisterUiTools();
	// One rule for the whole set: a name an agent gives lands in the level, the Outliner and
	// every later listing, so none may be longer than a label can be.
	TArray<FName> Added = FTeskuCommandRegistry::Get().Names();
	// With "a" registered before and "a", "list_actors" afterwards, only "list_actors" stays.
	// Tools registered earlier by others keep their schemas as they are.
	Added.RemoveAll([&Before](const FName& Name) { return Before.Contains(Name); });
	// This has to come after the Register calls above, as it changes the schemas of commands that
	// already exist. open_tesku_tab is registered later and so is not in Added; a new tool that
	// takes names belongs above the point where Added is filled, or its names get no limit from
	// here.
	TeskuCommands::BoundNameParams(Added);
	FTeskuCommandBuilder(TEXT("open_tesku_tab"))
		.Group(TEXT("unreal.editor"))
		.Desc(TEXT("Open (or focus) the Tesku tab in the editor, the same as the toolbar button or the Tesku.OpenTab console command. With x, y, width and height (screen pixels) a floating Tesku tab window is moved and sized there. tab brings Library, Create, Retexture or Jobs to the front (mode autopbr: Retexture's Add PBR maps); show_in_project searches Library > In this project; connection opens or closes the agent connection details; library_view picks Library's view (tesku or project); tile_scale sizes the Library thumbnails (0.6 to 2)."))
		.Params(OpenTabSchema())
		.Handler(&TeskuOpenTabTool::OpenTeskuTab)
		.LocalOnly(true)
		.Register();
}
