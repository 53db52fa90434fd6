/*
 * Forwards level editing requests to GEditor and UEditorLoadingAndSavingUtils, holding no state of
 * its own. Play and simulate share RequestPlay and differ only in the world type they pass. The
 * methods that use GEditor test it first, so without an editor they do nothing, or return false or
 * null. The level methods reduce the utilities' results to a bool.
 */
#include "LevelEditorSubsystem.h"

#include "Editor.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/Level.h"
#include "Engine/World.h"

IMPLEMENT_CLASS(ULevelEditorSubsystem)

namespace Tesku::Private::LevelEditorSubsystem
{
	void RequestPlay(EPlaySessionWorldType WorldType)
	{
		if (!GEditor) { return; }
		FRequestPlaySessionParams Params;
		Params.WorldType = WorldType;
		GEditor->RequestPlaySession(Params);
	}
}

void ULevelEditorSubsystem::EditorRequestBeginPlay()
{
	Tesku::Private::LevelEditorSubsystem::RequestPlay(EPlaySessionWorldType::PlayInEditor);
}

void ULevelEditorSubsystem::EditorPlaySimulate()
{
	Tesku::Private::LevelEditorSubsystem::RequestPlay(EPlaySessionWorldType::SimulateInEditor);
}

void ULevelEditorSubsystem::EditorRequestEndPlay()
{
	if (GEditor) { GEditor->RequestEndPlayMap(); }
}

bool ULevelEditorSubsystem::IsInPlayInEditor() const
{
	// PlayWorld alone is not enough: a session with bIsSimulatingInEditor set gives false.
	return GEditor && GEditor->PlayWorld && !GEditor->bIsSimulatingInEditor;
}

ULevel* ULevelEditorSubsystem::GetCurrentLevel()
{
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	return World ? World->GetCurrentLevel() : nullptr;
}

bool ULevelEditorSubsystem::NewLevel(const FString& AssetPath, bool)
{
	UWorld* World = UEditorLoadingAndSavingUtils::NewBlankMap(false);
	// False means either that no map was made or that saving failed; in the second case the new
	// map already exists, unsaved at AssetPath.
	return World && UEditorLoadingAndSavingUtils::SaveMap(World, AssetPath);
}

bool ULevelEditorSubsystem::NewLevelFromTemplate(const FString& AssetPath, const FString& TemplateAssetPath)
{
	UWorld* World = UEditorLoadingAndSavingUtils::NewMapFromTemplate(TemplateAssetPath, false);
	// As in NewLevel, the save is tried only once the template has produced a world.
	return World && UEditorLoadingAndSavingUtils::SaveMap(World, AssetPath);
}

bool ULevelEditorSubsystem::LoadLevel(const FString& AssetPath)
{
	return UEditorLoadingAndSavingUtils::LoadMap(AssetPath) != nullptr;
}

bool ULevelEditorSubsystem::SaveCurrentLevel()
{
	return UEditorLoadingAndSavingUtils::SaveCurrentLevel();
}

bool ULevelEditorSubsystem::SaveAllDirtyLevels()
{
	// The flags select map packages and leave out content packages.
	return UEditorLoadingAndSavingUtils::SaveDirtyPackages(true, false);
}

void ULevelEditorSubsystem::EditorInvalidateViewports()
{
	if (GEditor) { GEditor->RedrawLevelEditingViewports(true); }
}
