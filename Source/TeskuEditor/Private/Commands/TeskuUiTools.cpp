// ui_locate and ui_list: where the plug-in's tagged controls are in the open windows.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"

namespace Tesku::Private::UiTools
{
	const TCHAR* const Group = TEXT("unreal.editor");

	FTeskuCommandResult NotYet(const TSharedPtr<FJsonObject>&)
	{
		return MakeError(TeskuCommands::MakeError(TEXT("The interface locate tools are not available in this build."), TEXT("not_implemented")));
	}
}

void RegisterUiTools()
{
	using namespace Tesku::Private::UiTools;
	FTeskuCommandBuilder(TEXT("ui_locate"))
		.Group(Group)
		.Desc(TEXT("Where a Tesku tab control is on screen, by its UI id (\"Create.GenerateImage\", \"Tab.Library\", \"Batches.Approve.<item_id>\"; the panels' UiActions and UiInputs keys). x, y, width and height are its rect at the last paint in screen pixels (physical when physical_pixels); visible is false when it, an ancestor or its window is hidden, collapsed or minimised, or a scroll box clips its middle; enabled covers its ancestors. found is false (not an error) when no open window holds it, e.g. the Tesku tab is closed or in the background."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("id")), FTeskuSchema::String(TEXT("UI id without the Tesku. prefix"), 1, 200))}, {TEXT("id")}))
		.Handler(&NotYet)
		.LocalOnly(true)
		.Register();
	FTeskuCommandBuilder(TEXT("ui_list"))
		.Group(Group)
		.Desc(TEXT("Every Tesku tab control in the open windows whose UI id starts with prefix (all when omitted), in tree order, each with ui_locate's id, x, y, width, height, visible, enabled and window. Collapsed sections and hidden rows are listed too, with visible false."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("prefix")), FTeskuSchema::String(TEXT("e.g. \"Create.\" or \"Batches.Approve.\""), -1, 200))}, {}))
		.Handler(&NotYet)
		.LocalOnly(true)
		.Register();
}
