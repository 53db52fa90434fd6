// The viewport, lighting and modelling tools. Those whose work is not in this build yet are
// registered under their names, groups and parameters so agents see the whole control set; each
// answers "not_implemented" and changes nothing.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Commands/TeskuLightingTools.h"
#include "Commands/TeskuViewportTools.h"
#include "Modelling/TeskuModellingTools.h"
#include "Modelling/TeskuUvTools.h"

namespace Tesku::Private::SceneTools
{
	using FProps = TArray<FTeskuSchemaProperty>;

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	TSharedPtr<FJsonObject> Text(const TCHAR* Desc = TEXT("")) { return FTeskuSchema::String(Desc); }
	TSharedPtr<FJsonObject> Number(const TCHAR* Desc = TEXT("")) { return FTeskuSchema::Number(Desc); }
	TSharedPtr<FJsonObject> Flag(const TCHAR* Desc = TEXT("")) { return FTeskuSchema::Bool(Desc); }
	TSharedPtr<FJsonObject> Point(const TCHAR* Desc) { return TeskuCommands::Vector3Schema(Desc); }

	void Add(const TCHAR* Group, const TCHAR* Name, const TCHAR* Desc, const FProps& Props)
	{
		// Options beyond the listed ones are let through, so a call reaches the honest answer below
		// instead of a schema refusal.
		TSharedPtr<FJsonObject> Schema = FTeskuSchema::Object(Props, {});
		Schema->SetBoolField(TEXT("additionalProperties"), true);
		const FString ToolName = Name;
		FTeskuCommandBuilder(Name)
			.Group(Group)
			.Desc(Desc)
			.Params(Schema)
			.Handler([ToolName](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
			{
				return MakeError(TeskuCommands::MakeError(
					FString::Printf(TEXT("%s is not available in this build of the editor tools."), *ToolName), TEXT("not_implemented")));
			})
			.Register();
	}
}

void RegisterViewportTools()
{
	TeskuViewportTools::RegisterAimingTools();
	TeskuViewportTools::RegisterCameraTools();
	TeskuViewportTools::RegisterRenderTools();
}

void RegisterLightingTools()
{
	TeskuLightingTools::RegisterLightingPreset();
	TeskuLightingTools::RegisterPlayTools();
}

void RegisterModellingTools()
{
	TeskuModelling::RegisterModellingTools(&TeskuUvTools::RegisterUvTools);
}
