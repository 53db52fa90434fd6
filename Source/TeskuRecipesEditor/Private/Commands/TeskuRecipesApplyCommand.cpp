// recipes_apply: finds the profile and every target before anything in the level changes, then
// gives each actor its recipes.
#include "Commands/TeskuParams.h"
#include "Commands/TeskuRecipeApply.h"
#include "Commands/TeskuRecipeCommands.h"
#include "Commands/TeskuRecipeLookups.h"
#include "Content/TeskuRecipeContentCommand.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"

namespace TeskuRecipes
{
	namespace
	{
		FString NoProfileWarning()
		{
			return FString::Printf(TEXT("No impact profile: build the recipe content with %s or set one in Project Settings > Plugins > Tesku Recipes."),
				TeskuRecipeContent::BuildCommand());
		}
	}

	FTeskuCommandResult HandleRecipesApply(const TSharedPtr<FJsonObject>& Params)
	{
		UWorld* const World = GetEditorWorld();
		if (!World)
		{
			return MakeError(FTeskuError::Service(TEXT("No editor world."), TEXT("no_world")));
		}

		TValueOrError<UTeskuImpactProfile*, FTeskuError> Profile = ReadProfileParam(Params);
		if (Profile.HasError())
		{
			return MakeError(Profile.StealError());
		}

		FTeskuRecipeApplyOptions Options;
		Options.Components = FTeskuParams::Strings(Params, TEXT("components"));
		// An empty list is the only sign for choosing by actor, so the flag is derived here and
		// never read from the parameters.
		Options.bAutoChoose = Options.Components.IsEmpty();
		Options.bSimulate = FTeskuParams::Bool(Params, TEXT("simulate"), true);
		Options.Pieces = FTeskuParams::Int(Params, TEXT("pieces"), 12);
		Options.Profile = Profile.GetValue();

		TArray<AActor*> Actors;
		for (const FString& Target : FTeskuParams::Strings(Params, TEXT("targets")))
		{
			FString Message;
			AActor* const Actor = FindLevelActor(World, Target, Message);
			// One unknown or ambiguous target ends the command for all of them, while the level is
			// still unchanged.
			if (!Actor)
			{
				return MakeError(NotFoundError(Message));
			}
			// The same actor can be named by label and by path; it is handled once and gets one
			// entry.
			Actors.AddUnique(Actor);
		}

		TArray<FString> Warnings;
		TArray<TSharedPtr<FJsonValue>> Entries;
		// All actors add to the same warnings list, so those texts carry the actor's label.
		for (AActor* const Actor : Actors)
		{
			Entries.Add(MakeShared<FJsonValueObject>(ApplyRecipes(Actor, Options, Warnings)));
		}

		// Reports the profile that ResolveProfile answers, which can be one the caller did not
		// pass. Checked once after the loop, so a missing profile gives one warning and not one
		// per actor. The recipes are added either way.
		const UTeskuImpactProfile* const InForce = UTeskuImpactLibrary::ResolveProfile(Options.Profile);
		if (!InForce)
		{
			Warnings.Add(NoProfileWarning());
		}

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("actors"), Entries);
		Result->SetStringField(TEXT("profile"), InForce ? InForce->GetPathName() : FString());
		Result->SetArrayField(TEXT("warnings"), ToJsonStrings(Warnings));
		return MakeValue(Result);
	}
}
