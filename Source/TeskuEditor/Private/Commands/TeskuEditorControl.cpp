// The registration of the editor's own agent tools.
#include "Commands/TeskuEditorControl.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"

namespace Tesku::Private::EditorControl
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	FTeskuCommandResult NotYet(const TSharedPtr<FJsonObject>&)
	{
		return MakeError(TeskuCommands::MakeError(TEXT("This tool is not available in this build."), TEXT("not_implemented")));
	}
}

void FTeskuEditorControl::Register()
{
	using namespace Tesku::Private::EditorControl;
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("viewport_screenshot"))))
	{
		return;
	}
	FTeskuCommandBuilder(TEXT("viewport_screenshot"))
		.Group(TEXT("unreal.viewport"))
		.Desc(TEXT("A PNG of the active level viewport as a data URL (and an MCP image). max_px bounds the longest side. name (optional) also saves it as Saved/Tesku/Renders/<name>.png, which share_render can then send to the chat."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("max_px"), FTeskuSchema::Integer(TEXT("longest side in pixels, default 1280"), 64, 4096)),
				Prop(TEXT("name"), FTeskuSchema::String(TEXT("also save to Saved/Tesku/Renders/<name>.png (letters, digits, space, _ . -)"))),
			},
			{}))
		.Handler(&NotYet)
		.Register();
	FTeskuCommandBuilder(TEXT("list_objects"))
		.Group(TEXT("unreal.actors"))
		.Desc(TEXT("Actors in the open level: label, path, class, static mesh asset, location (m), Tesku lineage when imported by Tesku."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("tesku_only"), FTeskuSchema::Bool(TEXT("only actors whose mesh came from Tesku"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("default 500"), 1, 5000)),
			},
			{}))
		.Handler(&NotYet)
		.Register();
	FTeskuCommandBuilder(TEXT("execute_python"))
		.Group(TEXT("unreal.python"))
		.Desc(TEXT("Run Python in the editor (Python Editor Script Plugin). mode: file (default, multi-statement), statement, or eval (returns the expression's value)."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("code"), FTeskuSchema::String(FString(), 1)),
				Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("file"), TEXT("statement"), TEXT("eval")}, FString())),
			},
			{TEXT("code")}))
		.Handler(&NotYet)
		.LocalOnly(true)
		.Register();
	FTeskuCommandBuilder(TEXT("execute_console_command"))
		.Group(TEXT("unreal.python"))
		.Desc(TEXT("Run an editor console command (e.g. 'stat fps', 'r.Nanite 1') and return what it logged."))
		.Params(FTeskuSchema::Object({Prop(TEXT("command"), FTeskuSchema::String(FString(), 1))}, {TEXT("command")}))
		.Handler(&NotYet)
		.LocalOnly(true)
		.Register();
}
