// make_level_instance: placed actors moved into a kit level of their own under the content root's
// Kits folder, with one Level Instance or Packed Level Actor put back in their place.
#include "Modelling/TeskuModellingToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "GameFramework/Actor.h"
#include "LevelInstance/LevelInstanceInterface.h"
#include "LevelInstance/LevelInstanceSubsystem.h"
#include "Misc/PackageName.h"
#include "Modelling/TeskuModelling.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// Checks everything it can before CreateLevelInstanceFrom, the one call that changes the level, so
// a refused request leaves the actors where they were.
FTeskuCommandResult TeskuModellingTools::MakeLevelInstance(const TSharedPtr<FJsonObject>& Params)
{
	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	// The name becomes the last part of a package path, so it may not bring in separators of its
	// own.
	if (!TeskuCommands::IsSafeName(Name)) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("name must be letters, digits, '_' or '-'."))); }
	// The kit path depends only on the settings: it is checked before any actor is looked up or moved.
	const FString KitPath = TeskuCommands::GetTeskuContentRoot() + TEXT("/Kits/") + Name;
	if (!TeskuModelling::IsWritablePackage(KitPath))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(
			TEXT("%s is not a content path like /Game/Tesku/Kits/Chairs; set the content root to a folder under /Game."), *KitPath)));
	}

	// One error from resolving the actors ends the request; no level is made from a partial list.
	TValueOrError<TArray<AActor*>, FTeskuError> Actors = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Actors.HasError()) { return MakeError(MoveTemp(Actors.GetError())); }
	ULevelInstanceSubsystem* LevelInstances = ULevelInstanceSubsystem::Get(TeskuCommands::GetEditorWorld());
	if (!LevelInstances) { return MakeError(TeskuCommands::MakeError(TEXT("Level Instances are not available in this level."), TEXT("unavailable"))); }
	FText Reason;
	// The engine's own reason is passed on, so the caller learns why these actors are refused.
	if (!LevelInstances->CanCreateLevelInstanceFrom(Actors.GetValue(), &Reason))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("These actors cannot become a Level Instance: %s"), *Reason.ToString()), TEXT("not_allowed")));
	}
	// Both tests are needed: FindPackage sees a package in memory that may never have been saved,
	// DoesPackageExist one on disk that is not loaded.
	if (FindPackage(nullptr, *KitPath) || FPackageName::DoesPackageExist(KitPath))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s already exists."), *KitPath), TEXT("exists")));
	}

	// Packed unless the caller says otherwise.
	const bool bPacked = FTeskuParams::Bool(Params, TEXT("packed"), true);
	FNewLevelInstanceParams Creation;
	Creation.Type = bPacked ? ELevelInstanceCreationType::PackedLevelActor : ELevelInstanceCreationType::LevelInstance;
	Creation.LevelPackageName = KitPath;
	// The request comes from a tool call, so no dialog may stop it to wait for a user.
	Creation.HideCreationDialog();
	Creation.PivotActor = nullptr;
	Creation.TemplateWorld = nullptr;
	// The subsystem returns an interface pointer, so the cast crosses over to the actor that
	// implements it. A null result stays null and meets the check below.
	AActor* Placed = dynamic_cast<AActor*>(LevelInstances->CreateLevelInstanceFrom(Actors.GetValue(), Creation));
	if (!Placed) { return MakeError(TeskuCommands::MakeError(TEXT("The Level Instance could not be created (see the log)."), TEXT("create_failed"))); }

	// The answer describes the new actor, not the ones passed in, which now belong to the kit
	// level.
	TSharedPtr<FJsonObject> Result = TeskuCommands::ActorToJson(*Placed);
	Result->SetStringField(TEXT("units"), TEXT("m"));
	Result->SetStringField(TEXT("level_path"), KitPath);
	Result->SetBoolField(TEXT("packed"), bPacked);
	return MakeValue(Result);
}
